// The window toolkit and the shell: one top-level window built from a static
// description, message boxes, the visual style and opening addresses. Every
// text crossing this header is GBK (code page 936); the Windows side converts
// it with code page 936 named explicitly, so it is right on any system locale.
//
// The Windows toolkit is aware of each monitor's DPI: every place and size of
// a description is given at 96 DPI and scaled by the DPI of the monitor the
// window is on, when it is created and whenever it moves to a monitor of
// another DPI. The Linux toolkit is a headless stand-in that keeps the
// controls' texts in memory (see platform/posix/headless_toolkit.h).
#pragma once

#include <functional>
#include <string>

enum class ControlKind { DropDownList, Label, Edit, Button };

struct ControlDescription {
  const char* name;  // the toolkit name, e.g. "按钮1"
  ControlKind kind;
  int left, top, width, height;  // client coordinates at 96 DPI
  const char* text;              // a drop-down list takes the description's list items instead
  bool focusStop;                // reached with Tab
  void (*onClick)();             // null: no handler
};

struct WindowDescription {
  const char* className;
  const char* caption;                 // at creation
  int width, height;                   // outer size at 96 DPI, frame and caption bar included
  int left, top;                       // recorded place; centring overrides it
  const ControlDescription* controls;  // in creation order
  int controlCount;
  const int* stackingOrder;  // all control indexes, from top to bottom
  // The focus stops' indexes in the order Tab visits them (Shift+Tab: the
  // other way round), whatever their stacking; the first has the focus when
  // the window opens.
  const int* focusOrder;
  int focusOrderCount;
  // For each control in creation order: the index of the label whose text
  // names it to assistive technology (screen readers), or -1.
  const int* labelledBy;
  const char* const* listItems;  // the items of the drop-down list, in list order
  int listItemCount;
  int listHeight;  // a drop-down list is created at least this tall (field and list), at 96 DPI;
                   // its list, when dropped down, fits into that height too
  void (*onCreated)();
  // Shown when a click handler fails with an exception: the exception ends
  // there, and the window goes on.
  const char* handlerFailedMessage;
  const char* handlerFailedCaption;
};

// Creates the window (fixed frame, caption bar and close box, centred on the
// screen) and its controls in creation order, sets the stacking order, runs
// `onCreated`, shows the window and runs the message loop until the last
// window of the program is gone. Returns the quit code (0), or -1 when the
// window cannot be created; nothing of the half-made window is left behind
// then (no quit message either), so a message box shown next stays open.
int RunMainWindow(const WindowDescription& description);

// Runs `work` on a thread of its own while the window goes on taking
// messages: it repaints and answers the system, but refuses input meanwhile
// (its controls are disabled, keys typed are dropped, no click handler runs,
// the cursor over it is the wait cursor); then the controls are enabled again
// and the focus goes back where it was. For a click handler whose work takes
// long. Closing the window meanwhile calls `cancel` (from this thread), stops
// waiting within about a second even if `work` goes on, and closes the window
// once the click handler has returned. `work` may outlive the call, so it must
// own, or share, all it touches.
// True when `work` has ended and the window was not closed meanwhile. False
// when it was closed, or when `work` failed with an exception (the toolkit
// has then said so, as for a failing click handler), or when another wait is
// under way.
bool RunWhileWindowWaits(std::function<void()> work, const std::function<void()>& cancel);

// The text of control `index` of the description (a new GBK text): an edit
// box's content, a drop-down list's selected item or the empty text. The
// empty text when there is no such control or no window.
std::string ReadControlText(int index);
void SetWindowCaption(const char* caption);

// Task-modal message box without owner; `buttons` 0 is one OK button, no icon.
// Returns when the box is closed, with the pressed button's id.
int ShowMessage(const char* message, int buttons, const char* caption);
// Hands `address` to the shell's "open" verb and returns at once; nothing is
// reported when nothing can open it.
void OpenAddress(const char* address);
// 1, 2 or 3 switch the themed look of the standard controls on, for the
// thread's windows that exist and those created later; anything else off.
void SetVisualStyle(int scheme);

// Initialises the toolkit (common controls, OLE for this thread) before the
// window is created, and releases it afterwards.
void InitToolkit();
void EndToolkit();
