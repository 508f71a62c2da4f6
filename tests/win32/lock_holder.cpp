// Holds the session lock named on its command line until it is killed, as a running program would
// until it crashed; sets the event named after it once it holds it.
#include <windows.h>

#include "win32/session_lock.h"

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) return 2;
  platform::win32::SessionLock lock(argv[1]);
  HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, argv[2]);
  if (!ready || lock.AnotherRuns()) return 3;
  SetEvent(ready);
  Sleep(INFINITE);
  return 0;
}
