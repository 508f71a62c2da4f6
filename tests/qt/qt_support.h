// What the backend's tests share: hooks that record instead of running or exiting, a Form1 window
// fixture, and a way to answer the message box a handler opens.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "qt/ending.h"
#include "qt/form_window.h"
#include "qt/services.h"

namespace qttest {

// Thrown by the recording exit hook so that nothing after the program's end runs.
struct Exited {
  int status;
};

struct Launch {
  std::string program;
  std::vector<std::string> args;
  bool operator==(const Launch&) const = default;
};

// A run of a program that finished with that exit status, having said `said` on its standard
// error, as the system hook reports it.
inline platform::CommandRun Finished(unsigned long status, std::string said = "") {
  platform::CommandRun run;
  run.started = run.finished = true;
  run.status = status;
  run.said = std::move(said);
  return run;
}

struct Recorder {
  std::vector<Launch> launches;
  std::vector<int> exits;
  bool launchFails = false;
  // How each run ends: as on a seat that goes down, unless a test says otherwise.
  platform::CommandRun result = Finished(0);
  // After status 0 the session ends, unless it stays up.
  bool sessionStays = false;
  std::vector<int> waits;              // the bound of each wait for the session's end
  std::vector<bool> sessionEnds;       // each switch of the session's end ending the process
  std::vector<qt::Inhibitor> holders;  // what logind lists
  int inhibitorAsks = 0;

  qt::EndHooks EndHooks() {
    return {[this](const std::string& program, const std::vector<std::string>& args,
                   int) -> platform::CommandRun {
              launches.push_back({program, args});
              if (launchFails) return {};
              return result;
            },
            [this](int status) {
              exits.push_back(status);
              throw Exited{status};
            },
            [this](bool on) { sessionEnds.push_back(on); },
            [this](int boundMs) {
              waits.push_back(boundMs);
              return !sessionStays;
            },
            [this](int) {
              ++inhibitorAsks;
              return holders;
            }};
  }
};

// What a message box showed, and the answer it was given.
struct BoxSeen {
  bool shown = false;
  QString title;
  QString text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QMessageBox::StandardButtons buttons;
  // Set by a test that expects no box: the watch stops instead of acting on a later test's box.
  bool stopped = false;
};

// Watches for the next modal message box and acts on it (clicks a button, presses a key). Waits up
// to a generous time; a box that never comes leaves `shown` false.
inline std::shared_ptr<BoxSeen> OnNextBox(std::function<void(QMessageBox&)> act) {
  auto seen = std::make_shared<BoxSeen>();
  auto* poll = new QTimer;
  auto started = std::make_shared<QElapsedTimer>();
  started->start();
  QObject::connect(poll, &QTimer::timeout, poll, [poll, seen, started, act = std::move(act)] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (seen->stopped) {
      poll->stop();
      poll->deleteLater();
    } else if (box && box->isVisible()) {
      poll->stop();
      poll->deleteLater();
      seen->shown = true;
      seen->title = box->windowTitle();
      seen->text = box->text();
      seen->icon = box->icon();
      seen->buttons = box->standardButtons();
      act(*box);
    } else if (started->elapsed() > 20000) {
      poll->stop();
      poll->deleteLater();
    }
  });
  poll->start(5);
  return seen;
}

inline std::shared_ptr<BoxSeen> AnswerNextBox(QMessageBox::StandardButton answer) {
  return OnNextBox([answer](QMessageBox& box) {
    QAbstractButton* button = box.button(answer);
    ASSERT_NE(button, nullptr) << "the box has no such button";
    button->click();
  });
}

// Waits, handling events, until `done` holds or a generous time is up.
// A file of resources/ as Qt's own image reader has it: what the compiled-in artwork must match.
inline QImage SourceArtwork(const char* file) {
  return QImage(QStringLiteral(WAKTORIA_RESOURCES "/") + QLatin1String(file));
}

inline bool WaitFor(const std::function<bool()>& done, int timeoutMs = 20000) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > timeoutMs) return false;
    QTest::qWait(5);
  }
  return true;
}

// A loaded Form1 window that records instead of reaching outside the process.
class FormFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    form = std::make_unique<qt::FormWindow>(recorder.EndHooks());
    form->Load();
    // The program makes these once its first frame is shown; the tests take every widget at once.
    form->MakeUnseenControls();
  }

  void Show() {
    form->ShowAtStoredPlace();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    // Made now if the first frame has not made them yet: not from inside a later test's box.
    form->MakeUnseenControls();
  }

  template <class W = QWidget>
  W* Widget(form1::ControlId id) {
    auto* w = dynamic_cast<W*>(form->widget(id));
    EXPECT_NE(w, nullptr);
    return w;
  }

  form1::Form1& Form1() { return form->form(); }

  Recorder recorder;
  std::unique_ptr<qt::FormWindow> form;
};

}  // namespace qttest
