// The Qt services: message boxes with the run time's buttons and answers, and the end command
// carried out by absolute path, with every other command line refused.
#include <pthread.h>
#include <signal.h>

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTextOption>
#include <QTimer>
#include <cerrno>
#include <cstdlib>

#include "platform/runtime.h"
#include "qt_support.h"

namespace qttest {
namespace {

using qt::LinuxArgvFor;

// Records what the services ask of their window.
struct FakeWindow : qt::ServedWindow {
  std::vector<platform::Colour> keys;
  QWidget* BoxOwner() override { return nullptr; }
  void MakeColourSeeThrough(platform::Colour key) override { keys.push_back(key); }
};

class Services : public ::testing::Test {
 protected:
  Recorder recorder;
  FakeWindow window;
  qt::Services services{window};
  qt::Ending ending{recorder.EndHooks(), window};
};

TEST(EndCommand, BothFormsAreTheImmediatePowerOffByAbsolutePath) {
  for (platform::PowerOff form : {platform::PowerOff::Asked, platform::PowerOff::Forced}) {
    EXPECT_EQ(LinuxArgvFor(form), (std::vector<std::string>{"/sbin/shutdown", "-h", "now"}));
  }
}

// Ended by a signal, or not ended within the bound, as the system hook reports it.
platform::CommandRun Killed() {
  // The status stays 0, the value of a success, so a reader that looked at the status before the
  // signal flag would wrongly report that the shutdown began.
  platform::CommandRun run = Finished(0);
  run.signalled = true;
  return run;
}
platform::CommandRun Unfinished() {
  // Status 0 is kept here too: only `finished` tells this run apart from a successful one.
  platform::CommandRun run = Finished(0);
  run.finished = false;
  return run;
}

// The words an operator reads of each answer a Linux seat gives.
TEST_F(Services, TheEndCommandRunsByAbsolutePathAndItsAnswerIsRead) {
  using Kind = platform::EndAnswer::Kind;
  // `result` is what the hook will report; `kind` and `why` are what must be read from it. `why`
  // is compared in full: the newline that ends the program's words is dropped, while quotes inside
  // them stay.
  struct Case {
    const char* what;
    platform::CommandRun result;
    Kind kind;
    std::string why;
  } cases[] = {
      {"logind takes the machine down", Finished(0), Kind::Began, ""},
      {"polkit refuses", Finished(1, "Failed to power off system via logind: Access denied\n"),
       Kind::Failed,
       "\"/sbin/shutdown -h now\" ended with status 1: Failed to power off system via logind: "
       "Access denied"},
      {"an inhibitor holds it",
       Finished(1, "Operation inhibited by \"backup\" (PID 42 \"backup\", user root).\n"),
       Kind::Failed,
       "\"/sbin/shutdown -h now\" ended with status 1: Operation inhibited by \"backup\" (PID 42 "
       "\"backup\", user root)."},
      {"silent failure", Finished(3), Kind::Failed,
       "\"/sbin/shutdown -h now\" ended with status 3"},
      {"killed", Killed(), Kind::Failed, "\"/sbin/shutdown -h now\" was ended by a signal"},
      {"no answer", Unfinished(), Kind::Failed,
       "\"/sbin/shutdown -h now\" did not finish within 30 s."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Cleared for each case, since the recorder outlives the loop and the size check below expects
    // exactly one launch.
    recorder.launches.clear();
    // The run hook reads `result` when it is called, not when the hooks were made, so setting it
    // now reaches the `ending` built with the fixture.
    recorder.result = c.result;
    // The recording hook ignores the bound, so the 30000 ms are never waited for, even in the case
    // without an answer.
    const platform::EndAnswer answer =
        platform::AnswerOf(ending.RunEndCommand(platform::PowerOff::Asked, 30000));
    ASSERT_EQ(recorder.launches.size(), 1u);
    EXPECT_EQ(recorder.launches[0], (Launch{"/sbin/shutdown", {"-h", "now"}}));
    EXPECT_EQ(answer.kind, c.kind);
    EXPECT_EQ(answer.why, c.why);
  }
}

// After a refusal logind is asked which programs hold the shutdown back, and the answer names
// them as systemd does; after any other answer it is not asked.
TEST_F(Services, ARefusalNamesWhatHoldsTheShutdownBack) {
  using qt::Inhibitor;
  const std::string polkit = "Call to PowerOff failed: Interactive authentication required.\n";
  const std::string head = "\"/sbin/shutdown -h now\" ended with status 1: ";
  struct Case {
    const char* what;
    platform::CommandRun result;
    std::vector<Inhibitor> holders;
    int asks;
    std::string why;
  } cases[] = {
      {"refused, nothing held",
       Finished(1, polkit),
       {},
       1,
       head + polkit.substr(0, polkit.size() - 1)},
      {"refused, a block inhibitor of root's",
       Finished(1, polkit),
       {{"backup", "Nightly backup", 42, "sleep", "root"}},
       1,
       head + polkit +
           "Operation inhibited by \"backup\" (PID 42 \"sleep\", user root), reason is "
           "\"Nightly backup\"."},
      {"refused silently, two holders, one with no readable process",
       Finished(1),
       {{"a", "x", 7, "", "1000"}, {"b", "y", 8, "b", "root"}},
       1,
       head + "Operation inhibited by \"a\" (PID 7, user 1000), reason is \"x\".\n"
              "Operation inhibited by \"b\" (PID 8 \"b\", user root), reason is \"y\"."},
      // Another program's words: one line each, cut, so that they cannot fake a line of their own.
      {"a holder's words on one line, cut",
       Finished(1),
       {{"evil\nOperation inhibited by \"nobody\"", std::string(200, 'w'), 9, "e", "root"}},
       1,
       head +
           "Operation inhibited by \"evil Operation inhibited...\" (PID 9 \"e\", user root), "
           "reason is \"" +
           std::string(12, 'w') + "..."},
      {"began", Finished(0), {{"backup", "x", 42, "sleep", "root"}}, 0, ""},
      {"killed",
       Killed(),
       {{"backup", "x", 42, "sleep", "root"}},
       0,
       "\"/sbin/shutdown -h now\" was ended by a signal"},
      {"no answer",
       Unfinished(),
       {{"backup", "x", 42, "sleep", "root"}},
       0,
       "\"/sbin/shutdown -h now\" did not finish within 30 s."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    recorder.result = c.result;
    recorder.holders = c.holders;
    recorder.inhibitorAsks = 0;
    const platform::EndAnswer answer =
        platform::AnswerOf(ending.RunEndCommand(platform::PowerOff::Asked, 30000));
    EXPECT_EQ(recorder.inhibitorAsks, c.asks);
    EXPECT_EQ(answer.why, c.why);
  }
}

// From the command's start the session's end ends the process (systemd may end the session before
// the command's answer is read); a failed command, or a session that stays up, puts that back.
TEST_F(Services, TheSessionsEndEndsTheProcessOnlyWhileTheShutdownIsUnderWay) {
  recorder.result = Finished(1);
  ending.RunEndCommand(platform::PowerOff::Asked, 30000);
  EXPECT_EQ(recorder.sessionEnds, (std::vector<bool>{true, false}));

  recorder.sessionEnds.clear();
  recorder.result = Finished(0);
  recorder.sessionStays = true;
  ending.RunEndCommand(platform::PowerOff::Asked, 30000);
  EXPECT_EQ(recorder.sessionEnds, std::vector<bool>{true});
  EXPECT_EQ(ending.AwaitSessionEnd(platform::kSessionBoundMs, true), platform::SessionEnd::Unended);
  EXPECT_EQ(recorder.waits, std::vector<int>{platform::kSessionBoundMs});
  EXPECT_EQ(recorder.sessionEnds, (std::vector<bool>{true, false}));
  EXPECT_FALSE(ending.HasForcedForm()) << "the forced form is the same command";
}

// The real hooks: while on, SIGTERM, SIGHUP and Qt's exit at a lost display end the process with
// status 0; off, each does what it did before.
TEST(SystemHooksDeathTest, TheSessionsEndEndsTheProcessWithStatusZero) {
  const qt::EndHooks hooks = qt::SystemHooks();
  const std::function<void()> exitsAsQtDoes = [] { std::exit(1); };  // the X server gone
  auto raising = [](int signal) { return [signal] { ::raise(signal); }; };
  struct Case {
    const char* what;
    std::function<void()> end;
    bool blocked;  // the signal was blocked before, as a toolkit's thread may have it
    bool on;       // still on when it comes
    std::function<bool(int)> expected;
  };
  const Case cases[] = {
      {"SIGTERM", raising(SIGTERM), false, true, ::testing::ExitedWithCode(0)},
      {"SIGHUP", raising(SIGHUP), false, true, ::testing::ExitedWithCode(0)},
      {"SIGTERM blocked before", raising(SIGTERM), true, true, ::testing::ExitedWithCode(0)},
      {"the display gone", exitsAsQtDoes, false, true, ::testing::ExitedWithCode(0)},
      {"SIGTERM, off again", raising(SIGTERM), false, false, ::testing::KilledBySignal(SIGTERM)},
      {"SIGHUP, off again", raising(SIGHUP), false, false, ::testing::KilledBySignal(SIGHUP)},
      {"the display gone, off again", exitsAsQtDoes, false, false, ::testing::ExitedWithCode(1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EXIT(
        {
          if (c.blocked) {
            sigset_t set;
            sigemptyset(&set);
            sigaddset(&set, SIGTERM);
            pthread_sigmask(SIG_BLOCK, &set, nullptr);
          }
          hooks.endWithSession(true);
          if (!c.on) hooks.endWithSession(false);
          c.end();
          std::_Exit(3);
        },
        c.expected, "");
  }
}

TEST(SystemHooks, TheWaitForTheSessionsEndKeepsTheEventsGoingAndEndsAtItsBound) {
  const qt::EndHooks hooks = qt::SystemHooks();
  bool ticked = false;
  QTimer::singleShot(20, [&ticked] { ticked = true; });
  EXPECT_FALSE(hooks.awaitSessionEnd(200)) << "the session did not end";
  EXPECT_TRUE(ticked) << "a timer of the window's fired during the wait";
}

TEST_F(Services, AnEndCommandThatCannotStartIsARunTimeError) {
  // The hook still records the launch but returns a default `CommandRun` in place of `result`.
  recorder.launchFails = true;
  try {
    platform::AnswerOf(ending.RunEndCommand(platform::PowerOff::Asked, 30000));
    // Reached only when nothing was thrown; without it a missing error would let the test pass.
    ADD_FAILURE() << "no error";
  } catch (const platform::RuntimeError& err) {
    EXPECT_EQ(err.number(), platform::kErrFileNotFound.number);
    EXPECT_EQ(platform::RuntimeErrorMessage(err), "Run-time error '53':\n\nFile not found");
  }
}

// The exit hook notes the status and then throws `Exited`, which stands in for the process ending.
// That is why `End` can be called twice here and both statuses checked.
TEST_F(Services, EndEndsWithTheStatusGiven) {
  EXPECT_THROW(ending.End(0), Exited);
  EXPECT_THROW(ending.End(1), Exited);
  EXPECT_EQ(recorder.exits, (std::vector<int>{0, 1}));
}

TEST_F(Services, AFailedEndIsReportedInACriticalBox) {
  // The watch is set before the box opens, because its timer has to fire while the box is up; the
  // answer is read straight after `ShowReport` returns.
  auto seen = AnswerNextBox(QMessageBox::Ok);
  ending.ShowReport(platform::EndFailureMessage("why"));
  ASSERT_TRUE(seen->shown);
  EXPECT_EQ(seen->title, "Waktoria");
  EXPECT_EQ(seen->text, "The computer was not shut down at the end of the period.\n\nwhy");
  EXPECT_EQ(seen->icon, QMessageBox::Critical);
}

// Where a failure box's text did not fit it, in words; empty when it all shows on the screen.
QString Unfitting(QMessageBox& box) {
  QLabel* text = nullptr;
  for (QLabel* label : box.findChildren<QLabel*>()) {
    if (!label->text().isEmpty() && label->isVisible()) text = label;
  }
  if (!text) return QStringLiteral("no text");
  QStringList faults;
  const QRect screen = box.screen()->availableGeometry();
  const QRect frame = box.frameGeometry();
  if (frame.width() > screen.width() || frame.height() > screen.height()) {
    faults << QStringLiteral("the box is %1x%2 on a %3x%4 screen")
                  .arg(frame.width())
                  .arg(frame.height())
                  .arg(screen.width())
                  .arg(screen.height());
  }
  if (!box.rect().contains(text->geometry())) faults << QStringLiteral("the text leaves the box");
  const int height = text->heightForWidth(text->width());
  if (text->height() < height)
    faults
        << QStringLiteral("the text is %1 px tall, its lines %2").arg(text->height()).arg(height);
  // A word wider than the text wraps to nothing: it is clipped at the edge.
  const QStringList words =
      text->text().split(QRegularExpression(QStringLiteral("[\\s\\x{200B}]")));
  for (const QString& word : words) {
    const int width = text->fontMetrics().horizontalAdvance(word);
    if (width > text->contentsRect().width())
      faults << QStringLiteral("a word of %1 px in %2 px").arg(width).arg(text->width());
  }
  return faults.join(QStringLiteral("; "));
}

// However the end command's words run, the box that quotes them is as tall as its wrapped text
// and within the screen, and no word of it runs past the box's edge: a cut line's "..." shows.
TEST_F(Services, AFailureBoxShowsAllOfItsQuotedText) {
  auto quoting = [](std::string said) {
    platform::CommandRun run = Finished(1, std::move(said));
    run.command = "/sbin/shutdown -h now";
    return platform::EndFailureMessage(platform::AnswerOf(run).why);
  };
  auto repeated = [](std::string_view what, int times, std::string_view between = "") {
    std::string out;
    for (int i = 0; i < times; ++i) out += std::string(what) + std::string(between);
    return out;
  };
  const std::string wrapping = repeated("Access denied", 7, " ");
  const std::string unbroken = std::string(150, 'x');
  const std::string widest = std::string(150, 'W');
  struct Case {
    const char* what;
    std::string message;
  } cases[] = {
      {"one line", quoting("Failed to power off system via logind: Access denied\n")},
      {"a line that wraps, last", quoting("first\n" + wrapping)},
      {"lines that wrap", quoting(repeated(wrapping, 12, "\n"))},
      {"a line cut in a word", quoting(unbroken)},
      {"the widest letters cut", quoting(widest)},
      {"lines of the widest letters", quoting(repeated(widest, 10000, "\n"))},
      {"wide characters cut", quoting(repeated("\xE6\xBC\xA2", 60))},
      {"lines of the widest character", quoting(repeated(repeated("\xEF\xB7\xBD", 40), 20, "\n"))},
      {"a line broken anywhere, then the last", quoting(widest + "\nthe last line")},
      {"lone CRs", quoting(repeated(widest, 200, "\r"))},
      {"LINE SEPARATORs", quoting(repeated(wrapping, 200, "\xE2\x80\xA8"))},
      {"a right-to-left override", quoting("\xE2\x80\xAE" + repeated("KO nwodtuhs", 20, " "))},
      {"bytes that are not UTF-8", quoting(repeated("\xFF\xFE", 200))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QString unfitting = QStringLiteral("no box");
    auto seen = OnNextBox([&unfitting](QMessageBox& box) {
      unfitting = Unfitting(box);
      box.button(QMessageBox::Ok)->click();
    });
    ending.ShowReport(c.message);
    ASSERT_TRUE(seen->shown);
    EXPECT_EQ(unfitting.toStdString(), "");
  }
}

TEST_F(Services, SeeThroughPassesTheKeyOn) {
  services.MakeColourSeeThrough(platform::Bgr(0xFFFF00));
  EXPECT_EQ(window.keys, std::vector<platform::Colour>{platform::Bgr(0xFFFF00)});
}

TEST_F(Services, TheQuestionAndTheWarningShowTheirButtonsAndAnswers) {
  struct Case {
    const char* what;
    bool question;
    std::function<void(QMessageBox&)> act;
    // Not looked at for a warning, whose cases carry false as filler.
    bool yes;  // what a question answers
  };
  auto click = [](QMessageBox::StandardButton b) {
    return [b](QMessageBox& box) { box.button(b)->click(); };
  };
  // The key goes to the box itself, not to a button, so the box's own default and escape handling
  // picks the answer.
  auto key = [](Qt::Key k) { return [k](QMessageBox& box) { QTest::keyClick(&box, k); }; };
  const Case cases[] = {
      {"Yes", true, click(QMessageBox::Yes), true},
      {"No", true, click(QMessageBox::No), false},
      {"Escape is No", true, key(Qt::Key_Escape), false},
      {"Return is Yes", true, key(Qt::Key_Return), true},
      {"OK", false, click(QMessageBox::Ok), false},
      {"Escape closes the warning", false, key(Qt::Key_Escape), false},
  };
  const std::string prompt = "Silahkan isi Biling anda sebelum tekan Mulai : Jam , Menit ";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A watch ends after one box, so each case needs its own.
    auto seen = OnNextBox(c.act);
    if (c.question) {
      EXPECT_EQ(services.Confirm(prompt, "System Message"), c.yes);
    } else {
      services.Warn(prompt, "System Message");
    }
    ASSERT_TRUE(seen->shown);
    EXPECT_EQ(seen->title, "System Message");
    EXPECT_EQ(seen->text, QString::fromStdString(prompt)) << "exact, with its trailing space";
    EXPECT_EQ(seen->buttons, c.question ? QMessageBox::Yes | QMessageBox::No
                                        : QMessageBox::StandardButtons(QMessageBox::Ok));
    EXPECT_EQ(seen->icon, c.question ? QMessageBox::NoIcon : QMessageBox::Warning);
  }
}

TEST_F(Services, AMessageBoxShowsItsTextAsPlainText) {
  // Starts as a value other than the expected one, so a box that was never looked at cannot pass.
  Qt::TextFormat format = Qt::RichText;
  auto seen = OnNextBox([&format](QMessageBox& box) {
    // Read while the box is open, as `BoxSeen` does not keep the text format.
    format = box.textFormat();
    box.button(QMessageBox::Ok)->click();
  });
  services.Warn("<b>not bold</b>", "t");
  ASSERT_TRUE(seen->shown);
  EXPECT_EQ(format, Qt::PlainText);
}

// `size` bytes of `pattern` repeated without end, from byte `from` on.
std::string Cycled(std::string_view pattern, std::size_t from, std::size_t size) {
  std::string out;
  for (std::size_t i = from; out.size() < size; ++i) out += pattern[i % pattern.size()];
  return out;
}

TEST(SystemHooks, RunWaitsForTheProgramAndReadsItsAnswer) {
  const qt::EndHooks hooks = qt::SystemHooks();
  struct Case {
    const char* what;
    std::vector<std::string> args;
    bool finished;
    bool signalled;
    unsigned long status;
    std::string said;
    std::size_t leftOut = 0;
  } cases[] = {
      {"success", {"-c", "exit 0"}, true, false, 0, ""},
      {"a refusal with its words",
       {"-c", "echo 'Access denied' >&2; echo out; exit 1"},
       true,
       false,
       1,
       "Access denied\n"},
      {"a signal", {"-c", "kill -9 $$"}, true, true, 0, ""},
      {"no answer within the bound", {"-c", "sleep 5"}, false, false, 0, ""},
      // Read while it runs: a full pipe would hold the command up until the bound.
      // Of which only the first and the last part are kept.
      {"a refusal that says a mebibyte",
       {"-c", "head -c 1048576 /dev/zero | tr '\\0' x >&2; exit 1"},
       true,
       false,
       1,
       std::string(2 * platform::kKeptOutputBytes, 'x'),
       1048576 - 2 * platform::kKeptOutputBytes},
      {"a refusal that says 32 MiB of lines",
       {"-c", "yes 'Access denied' | head -c 33554432 >&2; exit 1"},
       true,
       false,
       1,
       Cycled("Access denied\n", 0, platform::kKeptOutputBytes) +
           Cycled("Access denied\n", 33554432 - platform::kKeptOutputBytes,
                  platform::kKeptOutputBytes),
       33554432 - 2 * platform::kKeptOutputBytes},
      // Its end is the answer, not the end of its standard error.
      {"a child of its own that keeps its standard error",
       {"-c", "sleep 3 & echo bye >&2; exit 0"},
       true,
       false,
       0,
       "bye\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const platform::CommandRun r = hooks.run("/bin/sh", c.args, 500);
    EXPECT_TRUE(r.started);
    EXPECT_EQ(r.finished, c.finished);
    EXPECT_EQ(r.signalled, c.signalled);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.said, c.said);
    EXPECT_EQ(r.saidLeftOut, c.leftOut);
  }
  EXPECT_FALSE(hooks.run("/nonexistent/waktoria-test-program", {"-h", "now"}, 500).started);
}

TEST(SystemHooks, RunKeepsTheEventsGoingAndEndsWhatOutlastsTheBound) {
  const qt::EndHooks hooks = qt::SystemHooks();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string pidFile = dir.filePath(QStringLiteral("pid")).toStdString();
  bool ticked = false;
  QTimer::singleShot(50, [&ticked] { ticked = true; });
  const platform::CommandRun r =
      hooks.run("/bin/sh", {"-c", "echo $$ > '" + pidFile + "'; exec sleep 5"}, 400);
  EXPECT_TRUE(ticked) << "a timer of the window's fired during the wait";
  EXPECT_TRUE(r.started);
  EXPECT_FALSE(r.finished);
  QFile file(QString::fromStdString(pidFile));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const pid_t pid = static_cast<pid_t>(file.readAll().trimmed().toInt());
  ASSERT_GT(pid, 0);
  // Ended and reaped: not even a zombie of it is left.
  EXPECT_EQ(::kill(pid, 0), -1);
  EXPECT_EQ(errno, ESRCH);
}

// A command that writes as fast as it can until it is ended: the reading holds neither the
// window's events nor the bound up.
TEST(SystemHooks, ACommandThatWritesWithoutPauseIsEndedAtTheBound) {
  const qt::EndHooks hooks = qt::SystemHooks();
  int ticks = 0;
  QTimer tick;
  QObject::connect(&tick, &QTimer::timeout, [&ticks] { ++ticks; });
  tick.start(20);
  QElapsedTimer took;
  took.start();
  const platform::CommandRun r = hooks.run("/bin/sh", {"-c", "exec yes 'Access denied' >&2"}, 600);
  EXPECT_LT(took.elapsed(), 10000) << "the wait ended, if not at once at its bound";
  EXPECT_GE(ticks, 3) << "a timer of the window's fired during the wait";
  EXPECT_TRUE(r.started);
  EXPECT_FALSE(r.finished);
}

}  // namespace
}  // namespace qttest
