// The names an assistive technology reads for the drop-down lists, which a combo box of the system
// takes from its selection: each list answers a reader with the system's own accessible object
// under the heading's word over it. Nothing is loaded nor made until a reader asks.
#pragma once

#include <windows.h>

#include <string>

#include "form1/form1.h"

namespace win32 {

// The word of a label's caption that stands over the list `list` in the control table (the
// heading "JAM MENIT" names the list under each of its words), or empty where none does.
std::wstring ListName(form1::ControlId list);

// Has the combo box `combo` answer an MSAA or UI Automation client with its own accessible object,
// named `name`: it answers WM_GETOBJECT itself, with oleacc loaded from the system directory the
// first time a reader asks.
void NameForReaders(HWND combo, std::wstring name);

}  // namespace win32
