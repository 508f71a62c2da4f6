// The services a handler uses, on the Win32 API: message boxes, the shell, the end, the key colour.
#pragma once

#include <windows.h>

#include "platform/services.h"

namespace win32 {

// Where the services find the window they act on; asked again for every call.
class WindowSource {
 public:
  virtual HWND Handle() const = 0;
  // Puts what the handler has set so far on the screen, for the moment before the program ends.
  virtual void ShowFinalState() = 0;
  // Puts the caption the handler has set so far on the title bar at once.
  virtual void ShowCaption() = 0;

 protected:
  ~WindowSource() = default;
};

class Services final : public platform::Services {
 public:
  explicit Services(WindowSource& window) : window_(window) {}

  int MsgBox(std::string_view prompt, int style, std::string_view title) override;
  double Shell(std::string_view commandLine, int windowStyle) override;
  [[noreturn]] void End() override;
  void MakeColourSeeThrough(platform::Colour key) override;

 private:
  WindowSource& window_;
  DWORD lastError_ = 0;  // what the system reported after each layered-window call
};

}  // namespace win32
