// The platform services on the Win32 API: message boxes and the key colour for the handlers; the
// end command and the program's end for the window, which carries out a handler's effects.
#pragma once

#include <windows.h>

#include <string_view>

#include "platform/colour.h"
#include "platform/services.h"

namespace platform::win32 {

// What the services need from the window they serve: its handle, read afresh for every call.
class ServedWindow {
 public:
  virtual HWND Handle() const = 0;

 protected:
  ~ServedWindow() = default;
};

class Services final : public platform::Services {
 public:
  explicit Services(ServedWindow& window) : window_(window) {}

  int MsgBox(std::string_view prompt, int style, std::string_view title) override;
  void MakeColourSeeThrough(Colour key) override;

  // Starts the end command as the system directory's shutdown.exe without waiting for it; any
  // other command line, or a failure to start, throws RuntimeError.
  void Shell(std::string_view commandLine, int windowStyle);

  // Ends the program at once: nothing of the program runs afterwards.
  [[noreturn]] void End();

 private:
  ServedWindow& window_;
};

}  // namespace platform::win32
