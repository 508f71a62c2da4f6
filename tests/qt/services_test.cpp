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
  QWidget* BoxOwner() override { return nullptr; }
  void SeeThrough(platform::Colour key) override { keys.push_back(key); }
};

class Services : public ::testing::Test {
 protected:
  Recorder recorder;
  FakeWindow window;
  platform::qt::Services services{recorder.Hooks(), window};
};

TEST(EndCommand, OnlyThePortableEndCommandHasALinuxArgv) {
  EXPECT_EQ(LinuxArgvFor("shutdown -s -t 00"),
            (std::vector<std::string>{"/sbin/shutdown", "-h", "now"}));
  for (const char* other :
       {"", "shutdown", "shutdown -s -t 0", "shutdown  -s -t 00", "shutdown -s -t 00 ",
        " shutdown -s -t 00", "SHUTDOWN -s -t 00", "/sbin/shutdown -h now", "shutdown -r -t 00",
        "shutdown -s -t 00; rm -rf /"}) {
    EXPECT_EQ(LinuxArgvFor(other), std::nullopt) << '"' << other << '"';
  }
}

TEST_F(Services, ShellStartsTheEndCommandByAbsolutePath) {
  services.Shell("shutdown -s -t 00", platform::kShellMinimizedFocus);
  ASSERT_EQ(recorder.launches.size(), 1u);
  EXPECT_EQ(recorder.launches[0], (Launch{"/sbin/shutdown", {"-h", "now"}}));
}

TEST_F(Services, ShellFailuresAreRunTimeErrors) {
  try {
    services.Shell("notepad", platform::kShellMinimizedFocus);
    ADD_FAILURE() << "no error";
  } catch (const platform::RuntimeError& err) {
    EXPECT_EQ(err.number(), platform::kErrInvalidCall);
  }
  EXPECT_TRUE(recorder.launches.empty()) << "an unknown command line is never started";

  recorder.launchFails = true;
  try {
    services.Shell("shutdown -s -t 00", platform::kShellMinimizedFocus);
    ADD_FAILURE() << "no error";
  } catch (const platform::RuntimeError& err) {
    EXPECT_EQ(err.number(), platform::kErrFileNotFound);
    EXPECT_EQ(platform::RuntimeErrorMessage(err), "Run-time error '53':\n\nFile not found");
  }
}

TEST_F(Services, EndEndsWithSuccess) {
  EXPECT_THROW(services.End(), Exited);
  EXPECT_EQ(recorder.exits, std::vector<int>{0});
}

TEST_F(Services, SeeThroughPassesTheKeyOn) {
  services.MakeColourSeeThrough(0xFFFF00);
  EXPECT_EQ(window.keys, std::vector<platform::Colour>{0xFFFF00});
}

TEST_F(Services, MessageBoxesShowTheRunTimesButtonsAndReturnItsCodes) {
  struct Case {
    int style;
    std::function<void(QMessageBox&)> act;
    QMessageBox::StandardButtons buttons;
    QMessageBox::Icon icon;
    int result;
  };
  auto click = [](QMessageBox::StandardButton b) {
    return [b](QMessageBox& box) { box.button(b)->click(); };
  };
  auto key = [](Qt::Key k) { return [k](QMessageBox& box) { QTest::keyClick(&box, k); }; };
  const auto yesNo = QMessageBox::Yes | QMessageBox::No;
  const Case cases[] = {
      {platform::kMsgBoxYesNo, click(QMessageBox::Yes), yesNo, QMessageBox::NoIcon,
       platform::kMsgBoxYes},
      {platform::kMsgBoxYesNo, click(QMessageBox::No), yesNo, QMessageBox::NoIcon,
       platform::kMsgBoxNo},
      {platform::kMsgBoxYesNo, key(Qt::Key_Escape), yesNo, QMessageBox::NoIcon,
       platform::kMsgBoxNo},
      {platform::kMsgBoxYesNo, key(Qt::Key_Return), yesNo, QMessageBox::NoIcon,
       platform::kMsgBoxYes},
      {platform::kMsgBoxExclamation, click(QMessageBox::Ok), QMessageBox::Ok, QMessageBox::Warning,
       platform::kMsgBoxOk},
      {platform::kMsgBoxExclamation, key(Qt::Key_Escape), QMessageBox::Ok, QMessageBox::Warning,
       platform::kMsgBoxOk},
      {platform::kMsgBoxYesNo | platform::kMsgBoxExclamation, click(QMessageBox::No), yesNo,
       QMessageBox::Warning, platform::kMsgBoxNo},
  };
  const std::string prompt = "Silahkan isi Biling anda sebelum tekan Mulai : Jam , Menit ";
  for (const Case& c : cases) {
    SCOPED_TRACE("style " + std::to_string(c.style));
    auto seen = OnNextBox(c.act);
    EXPECT_EQ(services.MsgBox(prompt, c.style, "System Message"), c.result);
    ASSERT_TRUE(seen->shown);
    EXPECT_EQ(seen->title, "System Message");
    EXPECT_EQ(seen->text, QString::fromStdString(prompt)) << "exact, with its trailing space";
    EXPECT_EQ(seen->buttons, c.buttons);
    EXPECT_EQ(seen->icon, c.icon);
  }
}

TEST_F(Services, AMessageBoxShowsItsTextAsPlainText) {
  Qt::TextFormat format = Qt::RichText;
  auto seen = OnNextBox([&format](QMessageBox& box) {
    format = box.textFormat();
    box.button(QMessageBox::Ok)->click();
  });
  services.MsgBox("<b>not bold</b>", 0, "t");
  ASSERT_TRUE(seen->shown);
  EXPECT_EQ(format, Qt::PlainText);
}

TEST(SystemHooks, LaunchStartsAnAbsolutePathAndReportsAFailureToStart) {
  const platform::qt::Hooks hooks = platform::qt::SystemHooks();
  const std::optional<long long> pid = hooks.launch("/bin/true", {});
  ASSERT_TRUE(pid.has_value());
  EXPECT_GT(*pid, 0);
  EXPECT_EQ(hooks.launch("/nonexistent/waktoria-test-program", {"-h", "now"}), std::nullopt);
}

}  // namespace
}  // namespace qttest
