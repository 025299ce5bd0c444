// What assistive technology (a screen reader, an automation tool) calls a
// control: an edit box or a drop-down list has no text of its own that names
// it, only a label beside it.
#pragma once

#include <windows.h>

// Makes `control` known to assistive technology by `name`, for as long as it
// exists: its accessible object (OBJID_CLIENT) is the system's standard one
// for it with that name, through every interface and every way of asking,
// in this process and from another. On Windows, Dynamic Annotation does it
// (IAccPropServices); where that does nothing (Wine, whose standard objects
// look for no label either), the control answers WM_GETOBJECT with a named
// object of its own. False when the control cannot be given the name.
bool NameForAssistiveTechnology(HWND control, const wchar_t* name);
