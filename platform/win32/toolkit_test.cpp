// The Win32 toolkit with real windows, in this process: a helper thread plays
// the user while the test thread runs the window's message loop.
#include "platform/toolkit.h"

#include <windows.h>
#include <gtest/gtest.h>

#include <oleacc.h>
#include <servprov.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/win32/worker_pool.h"
#include "tests/support/com_identity.h"
#include "tests/support/time_factor.h"

namespace {

constexpr wchar_t kClassName[] = L"ToolkitTestWindow";
constexpr char kFailedMessage[] = "handler failed";
constexpr char kFailedCaption[] = "toolkit test";

void FailingHandler() { throw std::runtime_error("out of order"); }

ControlDescription ButtonDescription(void (*onClick)()) {
  return {"button1", ControlKind::Button, 8, 8, 96, 32, "go", true, onClick};
}

WindowDescription Description(const ControlDescription* controls, const int* stacking) {
  static const char* const kNoItems[] = {nullptr};
  return {"ToolkitTestWindow",
          "toolkit",
          300,
          120,
          50,
          50,
          controls,
          1,
          stacking,
          nullptr,
          0,
          nullptr,
          kNoItems,
          0,
          160,
          nullptr,
          kFailedMessage,
          kFailedCaption};
}

// A time limit of the tests, stretched on a slow host (an emulated one, say).
DWORD Stretched(DWORD milliseconds) { return static_cast<DWORD>(milliseconds * test_time::Factor()); }

// Polls `condition` every 20 ms for up to a minute (stretched).
template <typename Condition>
bool WaitFor(Condition condition) {
  for (DWORD i = 0; i < Stretched(60000) / 20; ++i) {
    if (condition()) return true;
    Sleep(20);
  }
  return false;
}

// The message box of this process with `caption`, or null.
HWND FindBox(const wchar_t* caption) { return FindWindowW(L"#32770", caption); }

std::wstring BoxText(HWND box) {
  wchar_t text[256] = {};
  GetDlgItemTextW(box, 0xFFFF, text, 256);
  return text;
}

// Work that fails on the worker thread ends there; the toolkit says so as for
// a failing click handler.
void HandlerWhoseWorkFails() {
  if (RunWhileWindowWaits([] { throw std::runtime_error("out of order"); }, {})) {
    ShowMessage("the wait said the failed work ended", 0, "toolkit test");
  }
}

TEST(Win32Toolkit, AClickHandlerThatThrowsShowsTheMessageAndTheWindowGoesOn) {
  for (void (*handler)() : {FailingHandler, HandlerWhoseWorkFails}) {
    const ControlDescription controls[] = {ButtonDescription(handler)};
    const int stacking[] = {0};
    const WindowDescription description = Description(controls, stacking);
    std::atomic<bool> boxSeen{false};
    std::wstring boxText;
    std::thread user([&] {
      HWND window = nullptr;
      HWND button = nullptr;
      // Shown, so the message loop runs.
      if (!WaitFor([&] {
            window = FindWindowW(kClassName, nullptr);
            button = window ? FindWindowExW(window, nullptr, L"Button", nullptr) : nullptr;
            return button != nullptr && IsWindowVisible(window);
          }))
        return;
      PostMessageW(button, BM_CLICK, 0, 0);
      HWND box = nullptr;
      if (WaitFor([&] { return (box = FindBox(L"toolkit test")) != nullptr; })) {
        boxText = BoxText(box);
        boxSeen = true;
        PostMessageW(box, WM_COMMAND, IDOK, 0);
        WaitFor([&] { return FindBox(L"toolkit test") == nullptr; });
      }
      // The window still answers; closing it ends the loop.
      PostMessageW(window, WM_CLOSE, 0, 0);
    });
    const int result = RunMainWindow(description);
    user.join();
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(boxSeen);
    EXPECT_EQ(boxText, L"handler failed");
  }
}

// --- Waiting without hanging --------------------------------------------------------

// What a handler that waits saw. Its work waits for `release`, so a test
// decides when it ends; the test outlives the work.
struct WaitRecord {
  HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::atomic<int> handlerRuns{0};
  std::atomic<int> workRuns{0};
  std::atomic<bool> cancelled{false};
  std::atomic<bool> result{false};
  std::atomic<ULONGLONG> returnedAt{0};
  ~WaitRecord() { CloseHandle(release); }
};
WaitRecord* g_wait = nullptr;

void WaitingHandler() {
  WaitRecord* record = g_wait;
  ++record->handlerRuns;
  record->result = RunWhileWindowWaits(
      [record] {
        WaitForSingleObject(record->release, INFINITE);
        ++record->workRuns;
      },
      [record] { record->cancelled = true; });
  record->returnedAt = GetTickCount64();
}

// An edit box (the first focus stop) and a button whose handler waits.
struct WaitingWindow {
  ControlDescription controls[2] = {
      {"edit1", ControlKind::Edit, 8, 8, 120, 20, "", true, nullptr},
      {"button1", ControlKind::Button, 8, 40, 96, 32, "go", true, WaitingHandler},
  };
  int stacking[2] = {1, 0};
  int focusOrder[2] = {0, 1};
  WindowDescription description = Description(controls, stacking);
  WaitingWindow() {
    description.controlCount = 2;
    description.focusOrder = focusOrder;
    description.focusOrderCount = 2;
  }
};

// The window, once shown, and its two controls.
struct Shown {
  HWND window = nullptr, edit = nullptr, button = nullptr;
};

Shown WaitForWindow() {
  Shown shown;
  WaitFor([&] {
    shown.window = FindWindowW(kClassName, nullptr);
    shown.edit = shown.window ? FindWindowExW(shown.window, nullptr, L"Edit", nullptr) : nullptr;
    shown.button = shown.window ? FindWindowExW(shown.window, nullptr, L"Button", nullptr) : nullptr;
    return shown.button && shown.edit && IsWindowVisible(shown.window);
  });
  return shown;
}

// Clicks the button as its own notification does, which leaves the focus
// where it is.
void Click(const Shown& shown) {
  PostMessageW(shown.window, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(shown.button), BN_CLICKED),
               reinterpret_cast<LPARAM>(shown.button));
}

bool Answers(HWND window) {
  DWORD_PTR result = 0;
  return SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, Stretched(1000), &result) != 0;
}

HWND FocusOfThread(DWORD thread) {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  return GetGUIThreadInfo(thread, &info) ? info.hwndFocus : nullptr;
}

TEST(Win32Toolkit, AWaitKeepsTheWindowAnsweringRefusesInputAndGivesItBackAfterwards) {
  WaitRecord record;
  g_wait = &record;
  WaitingWindow layout;
  const DWORD windowThread = GetCurrentThreadId();
  struct {
    bool waitBegan = false, answered = false, hung = true, buttonDisabled = false, waitCursor = false;
    bool queueDrained = false, enabledAgain = false;
    HWND focusBefore = nullptr, focusDuring = nullptr, focusAfter = nullptr;
    std::wstring editText = L"?";
  } seen;
  std::thread user([&] {
    const Shown shown = WaitForWindow();
    if (!shown.window) return;
    WaitFor([&] { return FocusOfThread(windowThread) != nullptr; });
    seen.focusBefore = FocusOfThread(windowThread);
    Click(shown);
    seen.waitBegan = WaitFor([&] { return !IsWindowEnabled(shown.edit); });
    seen.answered = Answers(shown.window);
    seen.hung = IsHungAppWindow(shown.window) != FALSE;
    seen.buttonDisabled = !IsWindowEnabled(shown.button);
    seen.focusDuring = FocusOfThread(windowThread);
    // The mouse over the window shows the wait cursor.
    RECT rect;
    GetWindowRect(shown.edit, &rect);
    SetCursorPos((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
    seen.waitCursor = WaitFor([&] {
      CURSORINFO cursor{};
      cursor.cbSize = sizeof cursor;
      return GetCursorInfo(&cursor) && cursor.hCursor == LoadCursorW(nullptr, IDC_WAIT);
    });
    // A second click, on the disabled button and straight to the window, and
    // a key typed into the name box: none of them may have an effect, now
    // or later.
    PostMessageW(shown.button, BM_CLICK, 0, 0);
    Click(shown);
    PostMessageW(shown.edit, WM_KEYDOWN, 'X', 0x002D0001);
    PostMessageW(shown.edit, WM_CHAR, 'x', 0x002D0001);
    // A message posted after them, that the edit box acts on, tells that they
    // have been taken from the queue.
    PostMessageW(shown.edit, EM_SETLIMITTEXT, 77, 0);
    seen.queueDrained = WaitFor([&] { return SendMessageW(shown.edit, EM_GETLIMITTEXT, 0, 0) == 77; });
    SetEvent(record.release);
    seen.enabledAgain = WaitFor([&] { return IsWindowEnabled(shown.edit) && IsWindowEnabled(shown.button); });
    WaitFor([&] { return record.returnedAt != 0; });
    seen.focusAfter = FocusOfThread(windowThread);
    wchar_t text[16] = {};
    GetWindowTextW(shown.edit, text, 16);
    seen.editText = text;
    PostMessageW(shown.window, WM_CLOSE, 0, 0);
  });
  EXPECT_EQ(RunMainWindow(layout.description), 0);
  user.join();
  g_wait = nullptr;

  ASSERT_TRUE(seen.waitBegan) << "the controls were not disabled during the wait";
  EXPECT_TRUE(seen.answered) << "the window did not answer within a second";
  EXPECT_FALSE(seen.hung);
  EXPECT_TRUE(seen.buttonDisabled);
  EXPECT_TRUE(seen.waitCursor) << "the cursor over the window is not the wait cursor";
  EXPECT_TRUE(seen.queueDrained);
  EXPECT_TRUE(seen.enabledAgain);
  EXPECT_NE(seen.focusBefore, nullptr);
  EXPECT_NE(seen.focusDuring, seen.focusBefore) << "the name box kept the focus during the wait";
  EXPECT_EQ(seen.focusAfter, seen.focusBefore) << "the focus did not go back";
  EXPECT_EQ(seen.editText, L"") << "a key typed during the wait reached the name box";
  EXPECT_EQ(record.handlerRuns, 1) << "a click during the wait ran the handler again";
  EXPECT_EQ(record.workRuns, 1);
  EXPECT_TRUE(record.result);
  EXPECT_FALSE(record.cancelled);
}

TEST(Win32Toolkit, ClosingTheWindowWhileWorkIsBlockedEndsTheWaitAndTheLoopInTime) {
  const struct {
    const char* how;
    UINT message;
    WPARAM wParam;
  } closes[] = {{"WM_CLOSE", WM_CLOSE, 0}, {"the close box (SC_CLOSE)", WM_SYSCOMMAND, SC_CLOSE}};
  for (const auto& close : closes) {
    SCOPED_TRACE(close.how);
    WaitRecord record;
    g_wait = &record;
    WaitingWindow layout;
    std::atomic<ULONGLONG> closedAt{0};
    HWND window = nullptr;
    std::thread user([&] {
      const Shown shown = WaitForWindow();
      if (!shown.window) return;
      window = shown.window;
      Click(shown);
      if (!WaitFor([&] { return !IsWindowEnabled(shown.edit); })) return;
      closedAt = GetTickCount64();
      PostMessageW(shown.window, close.message, close.wParam, 0);
    });
    EXPECT_EQ(RunMainWindow(layout.description), 0);
    const ULONGLONG loopEnded = GetTickCount64();
    user.join();
    g_wait = nullptr;

    ASSERT_NE(closedAt, 0u) << "the wait did not begin";
    EXPECT_FALSE(record.result) << "a closed wait must say so";
    EXPECT_TRUE(record.cancelled);
    EXPECT_EQ(record.workRuns, 0) << "the work should still be blocked";
    // About a second for the wait, half a second more at the end: the
    // window goes well within five.
    EXPECT_LT(record.returnedAt - closedAt, Stretched(5000));
    EXPECT_LT(loopEnded - closedAt, Stretched(5000));
    EXPECT_FALSE(IsWindow(window));
    // The work ends once it may, on its own.
    SetEvent(record.release);
    EXPECT_TRUE(WaitForIdleWorkers(Stretched(60000)));
    EXPECT_EQ(record.workRuns, 1);
  }
}

// --- Names for assistive technology ---------------------------------------------

// Taken by the created event, on the window's thread, so that the object is
// the toolkit's own and not a proxy (which would keep COM identity by
// itself); then the name box is destroyed under it.
IAccessible* g_held = nullptr;

void HoldTheNameBoxsObjectThenDestroyIt() {
  HWND window = FindWindowW(kClassName, nullptr);
  HWND edit = window ? FindWindowExW(window, nullptr, L"Edit", nullptr) : nullptr;
  if (!edit) return;
  AccessibleObjectFromWindow(edit, static_cast<DWORD>(OBJID_CLIENT), __uuidof(IAccessible),
                             reinterpret_cast<void**>(&g_held));
  DestroyWindow(edit);
}

std::wstring NameOf(IAccessible* object) {
  VARIANT self;
  VariantInit(&self);
  self.vt = VT_I4;
  self.lVal = CHILDID_SELF;
  BSTR name = nullptr;
  if (FAILED(object->get_accName(self, &name))) return L"(failed)";
  std::wstring text = name ? std::wstring(name, SysStringLen(name)) : std::wstring();
  SysFreeString(name);
  return text;
}

TEST(Win32Toolkit, ANamedControlsObjectIsOneComObjectThatOutlivesTheControl) {
  InitToolkit();  // OLE, for the accessible object
  const ControlDescription controls[] = {
      {"label1", ControlKind::Label, 8, 8, 80, 20, "name label", false, nullptr},
      {"edit1", ControlKind::Edit, 96, 8, 120, 20, "", true, nullptr},
  };
  const int stacking[] = {1, 0};
  const int labelledBy[] = {-1, 0};
  WindowDescription description = Description(controls, stacking);
  description.controlCount = 2;
  description.labelledBy = labelledBy;
  description.onCreated = HoldTheNameBoxsObjectThenDestroyIt;
  std::thread user([] {
    HWND window = nullptr;
    if (WaitFor([&] { return (window = FindWindowW(kClassName, nullptr)) != nullptr && IsWindowVisible(window); })) {
      PostMessageW(window, WM_CLOSE, 0, 0);
    }
  });
  EXPECT_EQ(RunMainWindow(description), 0);
  user.join();
  ASSERT_NE(g_held, nullptr) << "the name box gave no accessible object";
  EXPECT_EQ(NameOf(g_held), L"name label");

  // Through IDispatch, with the child and without it.
  VARIANT child, result;
  VariantInit(&child);
  child.vt = VT_I4;
  child.lVal = CHILDID_SELF;
  for (const UINT arguments : {1u, 0u}) {
    SCOPED_TRACE(arguments);
    DISPPARAMS parameters = {arguments ? &child : nullptr, nullptr, arguments, 0};
    VariantInit(&result);
    EXPECT_EQ(g_held->Invoke(DISPID_ACC_NAME, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &parameters, &result,
                             nullptr, nullptr),
              S_OK);
    EXPECT_EQ(result.vt, VT_BSTR);
    EXPECT_EQ(result.vt == VT_BSTR && result.bstrVal ? std::wstring(result.bstrVal) : std::wstring(), L"name label");
    VariantClear(&result);
  }

  // One COM object: whatever interface it gives leads to the same IUnknown,
  // and back to an IAccessible with the name. Those it cannot keep the name
  // on it does not give.
  ASSERT_NE(com_identity::Identity(g_held), nullptr);
  com_identity::ForEachGiven(g_held, [](const char* name, bool sameIdentity, IAccessible* back) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(sameIdentity);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(NameOf(back), L"name label");
  });

  // What the standard object says of a control that is gone is its own
  // business; asking must be safe.
  VARIANT self, role;
  VariantInit(&self);
  self.vt = VT_I4;
  self.lVal = CHILDID_SELF;
  VariantInit(&role);
  g_held->get_accRole(self, &role);
  VariantClear(&role);
  g_held->Release();
  g_held = nullptr;
  EndToolkit();
}

TEST(Win32Toolkit, AWindowThatCannotBeBuiltLeavesTheNextMessageBoxOpen) {
  // A control of a kind the toolkit does not know cannot be created, so the
  // window's creation fails half way.
  const ControlDescription controls[] = {{"unknown", static_cast<ControlKind>(99), 8, 8, 96, 32, "x", true, nullptr}};
  const int stacking[] = {0};
  EXPECT_EQ(RunMainWindow(Description(controls, stacking)), -1);

  std::atomic<bool> boxSeen{false};
  std::thread user([&] {
    HWND box = nullptr;
    // The box must still be there a moment after it appeared.
    if (WaitFor([&] { return (box = FindBox(L"failure")) != nullptr; })) {
      Sleep(500);
      boxSeen = IsWindow(box) && IsWindowVisible(box);
      PostMessageW(box, WM_COMMAND, IDOK, 0);
    }
  });
  ShowMessage("the window could not be created", 0, "failure");
  user.join();
  EXPECT_TRUE(boxSeen) << "the box closed by itself";
}

}  // namespace
