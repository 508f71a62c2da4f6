// The Qt services: message boxes with the run time's buttons and answers, and the end command
// carried out by absolute path, with every other command line refused.
#include <QPushButton>

#include "qt_support.h"

namespace qttest {
namespace {

using platform::qt::LinuxArgvFor;

// Records what the services ask of their window.
struct FakeWindow : platform::qt::ServedWindow {
  std::vector<platform::Colour> keys;
  int shownForReport = 0;
  QWidget* BoxOwner() override { return nullptr; }
  void ShowForReport() override { ++shownForReport; }
  void SeeThrough(platform::Colour key) override { keys.push_back(key); }
};

class Services : public ::testing::Test {
 protected:
  Recorder recorder;
  FakeWindow window;
  platform::qt::Services services{recorder.Hooks(), window};
};

TEST(EndCommand, BothFormsAreTheImmediatePowerOffByAbsolutePath) {
  for (platform::PowerOff form : {platform::PowerOff::Asked, platform::PowerOff::Forced}) {
    EXPECT_EQ(LinuxArgvFor(form), (std::vector<std::string>{"/sbin/shutdown", "-h", "now"}));
  }
}

TEST_F(Services, TheEndCommandRunsByAbsolutePathAndItsAnswerIsRead) {
  using Kind = platform::EndAnswer::Kind;
  struct Case {
    const char* what;
    platform::qt::RunResult result;
    Kind kind;
    std::string why;
  } cases[] = {
      {"logind takes the machine down", {true, true, 0, ""}, Kind::Began, ""},
      {"polkit refuses",
       {true, true, 1, "Failed to power off system via logind: Access denied\n"},
       Kind::Failed,
       "\"/sbin/shutdown -h now\" ended with status 1: Failed to power off system via logind: "
       "Access denied"},
      {"an inhibitor holds it",
       {true, true, 1, "Operation inhibited by \"backup\" (PID 42 \"backup\", user root).\n"},
       Kind::Failed,
       "\"/sbin/shutdown -h now\" ended with status 1: Operation inhibited by \"backup\" (PID 42 "
       "\"backup\", user root)."},
      {"silent failure",
       {true, true, 3, ""},
       Kind::Failed,
       "\"/sbin/shutdown -h now\" ended with status 3"},
      {"killed",
       {true, true, -1, ""},
       Kind::Failed,
       "\"/sbin/shutdown -h now\" was ended by a signal"},
      {"no answer",
       {true, false, 0, ""},
       Kind::Failed,
       "\"/sbin/shutdown -h now\" did not finish within 30 s."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    recorder.launches.clear();
    recorder.result = c.result;
    const platform::EndAnswer answer = services.RunEndCommand(platform::PowerOff::Asked);
    ASSERT_EQ(recorder.launches.size(), 1u);
    EXPECT_EQ(recorder.launches[0], (Launch{"/sbin/shutdown", {"-h", "now"}}));
    EXPECT_EQ(answer.kind, c.kind);
    EXPECT_EQ(answer.why, c.why);
  }
}

TEST_F(Services, AnEndCommandThatCannotStartIsARunTimeError) {
  recorder.launchFails = true;
  try {
    services.RunEndCommand(platform::PowerOff::Asked);
    ADD_FAILURE() << "no error";
  } catch (const platform::RuntimeError& err) {
    EXPECT_EQ(err.number(), platform::kErrFileNotFound.number);
    EXPECT_EQ(platform::RuntimeErrorMessage(err), "Run-time error '53':\n\nFile not found");
  }
}

TEST_F(Services, EndEndsWithTheStatusGiven) {
  EXPECT_THROW(services.End(0), Exited);
  EXPECT_THROW(services.End(1), Exited);
  EXPECT_EQ(recorder.exits, (std::vector<int>{0, 1}));
}

TEST_F(Services, AFailedEndIsReportedInFrontOfTheWindow) {
  auto seen = AnswerNextBox(QMessageBox::Ok);
  services.ReportEndFailure(platform::EndFailureMessage("why"));
  ASSERT_TRUE(seen->shown);
  EXPECT_EQ(window.shownForReport, 1) << "a minimised window comes back first";
  EXPECT_EQ(seen->title, "Waktoria");
  EXPECT_EQ(seen->text, "The computer was not shut down at the end of the period.\n\nwhy");
  EXPECT_EQ(seen->icon, QMessageBox::Critical);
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
    bool yes;  // what a question answers
  };
  auto click = [](QMessageBox::StandardButton b) {
    return [b](QMessageBox& box) { box.button(b)->click(); };
  };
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
  Qt::TextFormat format = Qt::RichText;
  auto seen = OnNextBox([&format](QMessageBox& box) {
    format = box.textFormat();
    box.button(QMessageBox::Ok)->click();
  });
  services.Warn("<b>not bold</b>", "t");
  ASSERT_TRUE(seen->shown);
  EXPECT_EQ(format, Qt::PlainText);
}

TEST(SystemHooks, RunWaitsForTheProgramAndReadsItsAnswer) {
  const platform::qt::Hooks hooks = platform::qt::SystemHooks();
  struct Case {
    const char* what;
    std::vector<std::string> args;
    bool finished;
    int exitCode;
    std::string errorOutput;
  } cases[] = {
      {"success", {"-c", "exit 0"}, true, 0, ""},
      {"a refusal with its words",
       {"-c", "echo 'Access denied' >&2; echo out; exit 1"},
       true,
       1,
       "Access denied\n"},
      {"a signal", {"-c", "kill -9 $$"}, true, -1, ""},
      {"no answer within the bound", {"-c", "sleep 5"}, false, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const platform::qt::RunResult r = hooks.run("/bin/sh", c.args, 500);
    EXPECT_TRUE(r.started);
    EXPECT_EQ(r.finished, c.finished);
    EXPECT_EQ(r.exitCode, c.exitCode);
    EXPECT_EQ(r.errorOutput, c.errorOutput);
  }
  EXPECT_FALSE(hooks.run("/nonexistent/waktoria-test-program", {"-h", "now"}, 500).started);
}

}  // namespace
}  // namespace qttest
