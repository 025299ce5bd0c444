// What assistive technology (a screen reader, an automation tool) calls a
// control: an edit box or a drop-down list has no text of its own that names
// it, only a label beside it.
#pragma once

#include <windows.h>

// Makes `control` known to assistive technology by `name`, for as long as it
// exists: asked for its accessible object (WM_GETOBJECT, OBJID_CLIENT), it
// gives the system's standard one for it with that name. Windows' own way of
// naming a control (IAccPropServices) does nothing under Wine, whose standard
// objects look for no label either; this works on both, in this process and
// from another. False when the control cannot be given the name.
bool NameForAssistiveTechnology(HWND control, const wchar_t* name);
