// The Win32 toolkit with real windows, in this process: a helper thread plays
// the user while the test thread runs the window's message loop.
#include "platform/toolkit.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>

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
  return {"ToolkitTestWindow", "toolkit", 300, 120, 50, 50, controls, 1, stacking, kNoItems, 0, 160, nullptr,
          kFailedMessage, kFailedCaption};
}

// Polls `condition` every 20 ms for up to 60 s (the emulated 32-bit build is slow).
template <typename Condition>
bool WaitFor(Condition condition) {
  for (int i = 0; i < 3000; ++i) {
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

TEST(Win32Toolkit, AClickHandlerThatThrowsShowsTheMessageAndTheWindowGoesOn) {
  const ControlDescription controls[] = {ButtonDescription(FailingHandler)};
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

TEST(Win32Toolkit, AWindowThatCannotBeBuiltLeavesTheNextMessageBoxOpen) {
  // A control of a kind the toolkit does not know cannot be created, so the
  // window's creation fails half way.
  const ControlDescription controls[] = {
      {"unknown", static_cast<ControlKind>(99), 8, 8, 96, 32, "x", true, nullptr}};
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
