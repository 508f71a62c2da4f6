// The platform services on the Win32 API: message boxes and the key colour for the handlers; the
// end command's start and the box that reports a failure, for the end.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "platform/colour.h"
#include "platform/effects.h"
#include "platform/services.h"

namespace win32 {

// What the services need from the window they serve: its handle, read afresh for every call.
class ServedWindow {
 public:
  virtual HWND Handle() const = 0;

 protected:
  ~ServedWindow() = default;
};

// The system's text for an error number, in UTF-8 as the system writes it (with its closing line
// break); empty if it has none.
std::string SystemMessage(unsigned long code);

// The user32 calls that make a window's key colour see-through, the system's unless a test records
// them: how a window turns layered cannot all be read back from the window afterwards.
struct LayeredWindowCalls {
  using GetLong = LONG(WINAPI*)(HWND, int);
  using SetLong = LONG(WINAPI*)(HWND, int, LONG);
  using SetAttributes = BOOL(WINAPI*)(HWND, COLORREF, BYTE, DWORD);
  GetLong getWindowLong = GetWindowLongA;
  SetLong setWindowLong = SetWindowLongA;
  SetAttributes setLayeredWindowAttributes = SetLayeredWindowAttributes;
};

// The system's message box, unless a test records what the boxes ask of it.
using MessageBoxCall = int(WINAPI*)(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);

class Services final : public platform::Services {
 public:
  explicit Services(ServedWindow& window, const LayeredWindowCalls& layered = {},
                    MessageBoxCall messageBox = MessageBoxW)
      : window_(window), layered_(layered), messageBox_(messageBox) {}

  bool Confirm(std::string_view prompt, std::string_view title) override;
  void Warn(std::string_view prompt, std::string_view title) override;
  void MakeColourSeeThrough(platform::Colour key) override;

  // Starts the end command in that form as the system directory's shutdown.exe and returns its
  // process, for the caller to wait for and close; null if it could not be started.
  HANDLE StartEndCommand(platform::PowerOff form);

  // Shows a failure, the end's or a run-time error's, in front of the window.
  void ShowReport(std::string_view message);

 private:
  ServedWindow& window_;
  LayeredWindowCalls layered_;
  MessageBoxCall messageBox_;
};

}  // namespace win32
