// Uses the real program the way a person would and checks what they would
// see: the window, its controls and list, the link buttons' message boxes, and
// what the shell was asked to open (a recorder program stands in for the
// browser and the messenger; it appends each address to RECORD-FILE).
//
//   gui_driver.exe LOLRANK.EXE RECORD-FILE DPI [SCREENSHOT-DIR] [--font-rows-144=N]
//
// DPI is the resolution the prefix is set to: 96 runs every check, any other
// value checks the layout only (places and sizes scaled from 96 DPI). With
// SCREENSHOT-DIR, window.bmp and message-box.bmp are saved there. N is the
// row height of the default GUI font in a prefix set to 144 DPI, which every
// run prints ("measure: ..."); the run at 96 DPI checks the window's font
// against it after a move to a monitor of 144 DPI. Prints one line per check;
// the exit code is the number of failed checks.
#include <windows.h>

#include <oleacc.h>
#include <servprov.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "app/constants.h"
#include "tests/support/com_identity.h"
#include "tests/support/driver_options.h"
#include "tests/support/window_driver.h"

namespace wd = window_driver;

namespace {

int g_failures = 0;

void Check(bool ok, const std::string& what) {
  std::printf("%s: %s\n", ok ? "ok" : "FAIL", what.c_str());
  static_cast<void>(std::fflush(stdout));
  if (!ok) ++g_failures;
}

template <typename T>
std::string Show(const T& value) {
  std::ostringstream out;
  out << value;
  return out.str();
}
std::string Show(const std::string& value) { return "\"" + value + "\""; }

template <typename A, typename B>
void CheckEqual(const A& actual, const B& expected, const std::string& what) {
  const bool ok = actual == expected;
  Check(ok, ok ? what : what + ": got " + Show(actual) + ", want " + Show(expected));
}

// A Text of the program (GBK) as the UTF-8 a window shows.
std::string FromProgram(const char* gbk) { return wd::ToUtf8(wd::FromGbk(gbk)); }

// --- What the description says ---------------------------------------------------

struct ExpectedControl {
  const wchar_t* className;
  const char8_t* text;
  int left, top, width, height;  // at 96 DPI
  bool focusStop;
};

// In creation order: 组合框1, 标签1, 标签2, 编辑框1, 按钮1 to 按钮4.
const ExpectedControl kControls[] = {
    {L"ComboBox", u8"", 80, 16, 168, 20, true},       {L"Static", u8"选择大区", 8, 16, 48, 24, false},
    {L"Static", u8"游戏ID", 8, 64, 56, 24, false},    {L"Edit", u8"", 80, 64, 168, 20, true},
    {L"Button", u8"查询", 264, 16, 72, 64, true},     {L"Button", u8"Zantorel", 8, 96, 96, 32, true},
    {L"Button", u8"刷钻平台", 128, 96, 96, 32, true}, {L"Button", u8"联系作者", 240, 96, 96, 32, true},
};
constexpr int kListHeight = 160;

const char8_t* const kRegions[] = {
    u8"艾欧尼亚 电信一",   u8"比尔吉沃特 网通一", u8"祖安 电信二",       u8"诺克萨斯 电信三",   u8"德玛西亚 网通二",
    u8"班德尔城 电信四",   u8"皮尔特沃夫 电信五", u8"战争学院 电信六",   u8"弗雷尔卓德 网通三", u8"巨神峰 电信七",
    u8"雷瑟守备 电信八",   u8"无畏先锋 网通四",   u8"裁决之地 电信九",   u8"黑色玫瑰 电信十",   u8"暗影岛 电信十一",
    u8"钢铁烈阳 电信十二", u8"恕瑞玛 网通五",     u8"均衡教派 电信十三", u8"水晶之痕 电信十四", u8"教育网专区",
    u8"影流 电信十五",     u8"守望之海 电信十六", u8"扭曲丛林 网通六",   u8"征服之海 电信十七", u8"卡拉曼达 电信十八",
    u8"皮城警备 电信十九",
};

// --- Small helpers ---------------------------------------------------------------

bool IsWine() { return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }

// The height of a row of text in `font`, as a list box measures it.
int FontRowHeight(HGDIOBJ font) {
  HDC screen = GetDC(nullptr);
  HGDIOBJ old = SelectObject(screen, font);
  TEXTMETRICW metrics{};
  GetTextMetricsW(screen, &metrics);
  SelectObject(screen, old);
  ReleaseDC(nullptr, screen);
  return metrics.tmHeight;
}

LRESULT Send(HWND window, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
  DWORD_PTR result = 0;
  SendMessageTimeoutW(window, message, wParam, lParam, SMTO_ABORTIFHUNG, 10000, &result);
  return static_cast<LRESULT>(result);
}

RECT ClientRectOf(HWND control, HWND parent) {
  RECT rect;
  GetWindowRect(control, &rect);
  MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

std::string ShowRect(int left, int top, int width, int height) {
  return Show(left) + "," + Show(top) + " " + Show(width) + "x" + Show(height);
}

std::vector<std::string> ReadLines(const std::wstring& path) {
  std::vector<std::string> lines;
  std::ifstream file(path.c_str(), std::ios::binary);
  std::string line;
  while (std::getline(file, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

HWND FocusOf(HWND window) {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info);
  return info.hwndFocus;
}

// --- Screenshots -------------------------------------------------------------------

std::vector<BYTE> Capture(const RECT& rect, BITMAPINFOHEADER& header) {
  const int width = rect.right - rect.left;
  const int height = rect.bottom - rect.top;
  header = BITMAPINFOHEADER{};
  header.biSize = sizeof header;
  header.biWidth = width;
  header.biHeight = height;  // bottom-up, as a BMP file stores it
  header.biPlanes = 1;
  header.biBitCount = 24;
  header.biCompression = BI_RGB;
  const DWORD stride = (static_cast<DWORD>(width) * 3 + 3) & ~DWORD{3};
  header.biSizeImage = stride * static_cast<DWORD>(height);
  std::vector<BYTE> pixels(header.biSizeImage);
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
  HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
  SelectObject(memory, old);
  GetDIBits(memory, bitmap, 0, static_cast<UINT>(height), pixels.data(), reinterpret_cast<BITMAPINFO*>(&header),
            DIB_RGB_COLORS);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return pixels;
}

// Saves the screen area `rect` once two captures a moment apart agree, so the
// picture is not taken halfway through a repaint.
void SaveScreenshot(RECT rect, const std::wstring& path) {
  InflateRect(&rect, 12, 12);
  BITMAPINFOHEADER header;
  std::vector<BYTE> pixels = Capture(rect, header);
  const bool steady = wd::WaitUntil(
      [&] {
        Sleep(200);
        std::vector<BYTE> again = Capture(rect, header);
        const bool same = again == pixels;
        pixels.swap(again);
        return same;
      },
      10000);
  BITMAPFILEHEADER file{};
  file.bfType = 0x4D42;  // "BM"
  file.bfOffBits = sizeof file + sizeof header;
  file.bfSize = file.bfOffBits + static_cast<DWORD>(pixels.size());
  std::ofstream out(path.c_str(), std::ios::binary);
  out.write(reinterpret_cast<const char*>(&file), sizeof file);
  out.write(reinterpret_cast<const char*>(&header), sizeof header);
  out.write(reinterpret_cast<const char*>(pixels.data()), static_cast<std::streamsize>(pixels.size()));
  Check(steady && out.good(), "screenshot " + wd::ToUtf8(path));
}

// The list window of drop-down list `combo` while it is dropped down: a
// visible top-level window of class ComboLBox of the same process.
struct ListSearch {
  DWORD processId;
  HWND found;
};

BOOL CALLBACK FindShownList(HWND window, LPARAM parameter) {
  auto* search = reinterpret_cast<ListSearch*>(parameter);
  DWORD processId = 0;
  GetWindowThreadProcessId(window, &processId);
  if (processId == search->processId && IsWindowVisible(window) && wd::ClassName(window) == L"ComboLBox") {
    search->found = window;
    return FALSE;
  }
  return TRUE;
}

HWND ShownList(HWND combo) {
  ListSearch search{0, nullptr};
  GetWindowThreadProcessId(combo, &search.processId);
  EnumWindows(FindShownList, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

RECT Union(HWND a, HWND b) {
  RECT ra, rb, all;
  GetWindowRect(a, &ra);
  GetWindowRect(b, &rb);
  UnionRect(&all, &ra, &rb);
  return all;
}

// --- The checks ------------------------------------------------------------------

// The window's place and every control's at `dpi`: centred on the screen, or
// where `expected` says (after a change of DPI).
void CheckLayout(HWND window, int dpi, const RECT* expected = nullptr) {
  auto scale = [dpi](int value) { return MulDiv(value, dpi, 96); };
  RECT outer;
  GetWindowRect(window, &outer);
  const int width = outer.right - outer.left;
  const int height = outer.bottom - outer.top;
  if (expected) {
    CheckEqual(
        ShowRect(outer.left, outer.top, width, height),
        ShowRect(expected->left, expected->top, expected->right - expected->left, expected->bottom - expected->top),
        "window: takes the rectangle suggested for " + Show(dpi) + " DPI");
  } else {
    CheckEqual(ShowRect(outer.left, outer.top, width, height),
               ShowRect((GetSystemMetrics(SM_CXSCREEN) - scale(382)) / 2,
                        (GetSystemMetrics(SM_CYSCREEN) - scale(166)) / 2, scale(382), scale(166)),
               "window: outer size 382 x 166 scaled, centred on the screen");
  }

  const auto children = wd::Children(window);
  CheckEqual(children.size(), std::size(kControls), "window: eight controls");
  if (children.size() != std::size(kControls)) return;
  for (size_t i = 0; i < children.size(); ++i) {
    const ExpectedControl& want = kControls[i];
    const std::string name = "control " + Show(i + 1) + " (" + wd::Utf8(want.text) + ") at " + Show(dpi) + " DPI";
    const RECT place = ClientRectOf(children[i].window, window);
    const bool combo = std::wstring(want.className) == L"ComboBox";
    if (!combo) {
      CheckEqual(ShowRect(place.left, place.top, place.right - place.left, place.bottom - place.top),
                 ShowRect(scale(want.left), scale(want.top), scale(want.width), scale(want.height)),
                 name + ": place and size");
      continue;
    }
    // A drop-down list's window is its field. The list that drops down from
    // it must fit, with the field, into the height the control was created
    // with, and show as many rows as fit there.
    CheckEqual(ShowRect(place.left, place.top, place.right - place.left, 0),
               ShowRect(scale(want.left), scale(want.top), scale(want.width), 0), name + ": place and width");
    HWND dropDown = children[i].window;
    const int created = scale(std::max(want.height, kListHeight));
    const int field = place.bottom - place.top;
    const int row = static_cast<int>(Send(dropDown, CB_GETITEMHEIGHT, 0));
    Send(dropDown, CB_SHOWDROPDOWN, TRUE);
    HWND list = nullptr;
    wd::WaitUntil([&] { return (list = ShownList(dropDown)) != nullptr; }, 20000);
    RECT shown{};
    if (list) GetWindowRect(list, &shown);
    Send(dropDown, CB_SHOWDROPDOWN, FALSE);
    const int listHeight = shown.bottom - shown.top;
    Check(list != nullptr && field + listHeight <= created && field + listHeight > created - row - 4,
          name + ": the dropped list fits the " + Show(created) + " px created with the field (field " + Show(field) +
              ", list shown " + Show(listHeight) + ", rows of " + Show(row) + ")");
  }
}

void CheckWindow(HWND window) {
  const LONG style = GetWindowLongW(window, GWL_STYLE);
  Check((style & WS_CAPTION) == WS_CAPTION && (style & WS_SYSMENU), "window: caption bar and close box");
  Check(!(style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX)), "window: no minimise or maximise box");
  Check(!(style & WS_THICKFRAME), "window: fixed frame, not resizable");
  Check(!(GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_TOPMOST), "window: not always on top");
  CheckEqual(wd::WindowText(window), wd::Utf8(u8"【Zantorel】英雄联盟隐藏分查询 ") + FromProgram(constants::kHomePage),
             "window: caption");

  // Windows shares stock objects between processes, so WM_GETFONT names the
  // default GUI font. Wine hands no font across processes (WM_GETFONT gives
  // null); there the list's row height below shows the font.
  auto* const guiFont = GetStockObject(DEFAULT_GUI_FONT);
  const bool fontsVisible = !IsWine();
  if (fontsVisible) Check(reinterpret_cast<HGDIOBJ>(Send(window, WM_GETFONT)) == guiFont, "window: default GUI font");

  const auto children = wd::Children(window);
  if (children.size() != std::size(kControls)) return;
  for (size_t i = 0; i < children.size(); ++i) {
    const ExpectedControl& want = kControls[i];
    const wd::Child& child = children[i];
    const std::string name = "control " + Show(i + 1) + " (" + wd::Utf8(want.text) + ")";
    Check(_wcsicmp(child.className.c_str(), want.className) == 0, name + ": class " + wd::ToUtf8(want.className));
    CheckEqual(child.text, wd::Utf8(want.text), name + ": text");
    const LONG controlStyle = GetWindowLongW(child.window, GWL_STYLE);
    CheckEqual(static_cast<bool>(controlStyle & WS_TABSTOP), want.focusStop, name + ": focus stop");
    Check(IsWindowVisible(child.window) && IsWindowEnabled(child.window), name + ": visible and enabled");
    if (fontsVisible) {
      Check(reinterpret_cast<HGDIOBJ>(Send(child.window, WM_GETFONT)) == guiFont, name + ": default GUI font");
    }
    if (child.className == L"Button") {
      Check((controlStyle & BS_TYPEMASK) == BS_PUSHBUTTON, name + ": push button, not the default one");
      Check((controlStyle & (BS_CENTER | BS_VCENTER | BS_MULTILINE)) == (BS_CENTER | BS_VCENTER | BS_MULTILINE),
            name + ": caption centred and wrapped");
    }
  }

  // Stacked the other way round from creation: 按钮4 on top, 组合框1 at the bottom.
  const auto stacked = wd::ChildrenInZOrder(window);
  bool reversed = stacked.size() == children.size();
  for (size_t i = 0; reversed && i < stacked.size(); ++i) {
    reversed = stacked[i].window == children[children.size() - 1 - i].window;
  }
  Check(reversed, "controls stacked from the last button down to the drop-down list");

  HWND combo = children[0].window;
  const LONG comboStyle = GetWindowLongW(combo, GWL_STYLE);
  Check((comboStyle & 3) == CBS_DROPDOWNLIST && !(comboStyle & CBS_SORT), "drop-down list: unsorted drop-down list");
  std::vector<std::string> expectedItems;
  for (const char8_t* item : kRegions) expectedItems.push_back(wd::Utf8(item));
  const auto items = wd::ComboItems(combo);
  CheckEqual(items.size(), expectedItems.size(), "drop-down list: 26 items");
  Check(items == expectedItems, "drop-down list: the items in list order");
  CheckEqual(static_cast<int>(Send(combo, CB_GETCURSEL)), CB_ERR, "drop-down list: no item selected at start");

  const int fontHeight = FontRowHeight(guiFont);
  if (IsWine()) {
    // Wine sets the row height of owner-drawn lists only; the rows still show
    // which font the list has.
    CheckEqual(static_cast<int>(Send(combo, CB_GETITEMHEIGHT, 0)), fontHeight,
               "drop-down list: rows of the default GUI font (Wine keeps the font's row height)");
  } else {
    CheckEqual(static_cast<int>(Send(combo, CB_GETITEMHEIGHT, 0)), fontHeight + 1,
               "drop-down list: list rows one pixel taller than the font's");
  }

  HWND edit = children[3].window;
  const LONG editStyle = GetWindowLongW(edit, GWL_STYLE);
  Check((editStyle & ES_AUTOHSCROLL) && !(editStyle & (ES_MULTILINE | ES_PASSWORD | ES_READONLY | ES_NOHIDESEL)) &&
            (editStyle & 3) == ES_LEFT,
        "edit box: one left-aligned line, scrolling, plain input, selection hidden when unfocused");
  Check(GetWindowLongW(edit, GWL_EXSTYLE) & WS_EX_CLIENTEDGE, "edit box: sunken frame");
  Check(static_cast<DWORD>(Send(edit, EM_GETLIMITTEXT)) >= 0x7FFFFFFEu, "edit box: no length limit");
}

void CheckListTakesNoTyping(HWND window) {
  HWND combo = wd::FindControl(window, L"ComboBox", 1);
  Check(FindWindowExW(combo, nullptr, L"Edit", nullptr) == nullptr, "drop-down list: no edit field to type into");
  for (wchar_t c : std::wstring(L"Abc 1")) Send(combo, WM_CHAR, c, 1);
  CheckEqual(wd::WindowText(combo), std::string(), "drop-down list: typing leaves the field empty");
  CheckEqual(static_cast<int>(Send(combo, CB_GETCURSEL)), CB_ERR, "drop-down list: typing picks nothing");
  Check(wd::SelectComboItem(combo, 19), "drop-down list: item 20 can be picked");
  CheckEqual(wd::WindowText(combo), wd::Utf8(u8"教育网专区"), "drop-down list: the field shows the picked item");
  wd::SelectComboItem(combo, -1);

  HWND edit = wd::FindControl(window, L"Edit", 1);
  const std::string name = wd::Utf8(u8"测试 Abc");
  wd::SetText(edit, name);
  CheckEqual(wd::WindowText(edit), name, "edit box: takes a typed name");
  wd::SetText(edit, "");
}

// Presses `key` as the keyboard does (the window must be in the foreground),
// with Shift held when `shift`.
void PressKey(WORD key, bool shift) {
  std::vector<INPUT> inputs;
  auto add = [&inputs](WORD virtualKey, DWORD flags) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = virtualKey;
    input.ki.wScan = static_cast<WORD>(MapVirtualKeyW(virtualKey, MAPVK_VK_TO_VSC));
    input.ki.dwFlags = flags;
    inputs.push_back(input);
  };
  if (shift) add(VK_SHIFT, 0);
  add(key, 0);
  add(key, KEYEVENTF_KEYUP);
  if (shift) add(VK_SHIFT, KEYEVENTF_KEYUP);
  SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

// The focus stops in the order a person fills the form: region, name, query,
// then the three links.
std::vector<HWND> FocusStops(HWND window) {
  const auto children = wd::Children(window);
  if (children.size() != std::size(kControls)) return {};
  return {children[0].window, children[3].window, children[4].window,
          children[5].window, children[6].window, children[7].window};
}

void CheckFirstFocus(HWND window) {
  const auto stops = FocusStops(window);
  if (stops.empty()) return;
  wd::WaitUntil([&] { return FocusOf(window) != nullptr; });
  Check(FocusOf(window) == stops[0], "the region list has the focus when the window opens");
}

void CheckTabOrder(HWND window) {
  const auto stops = FocusStops(window);
  if (stops.empty()) return;
  HWND edit = stops[1];
  SetForegroundWindow(window);
  Check(wd::WaitUntil([&] { return GetForegroundWindow() == window; }), "the window comes to the foreground");
  // Focus cues hidden, as after a mouse click, and a name in the box.
  Send(window, WM_CHANGEUISTATE, MAKEWPARAM(UIS_SET, UISF_HIDEFOCUS));
  wd::SetText(edit, "Abc");

  std::vector<HWND> walkedBoth;
  for (bool backwards : {false, true}) {
    const std::string key = backwards ? "Shift+Tab" : "Tab";
    // Round the stops once, from wherever the focus is.
    const size_t count = stops.size();
    const size_t from = static_cast<size_t>(std::find(stops.begin(), stops.end(), FocusOf(window)) - stops.begin());
    Check(from < count, key + ": the focus starts on a focus stop");
    if (from >= count) return;
    std::vector<HWND> want;
    for (size_t i = 1; i <= count; ++i) want.push_back(stops[(backwards ? from + count - i : from + i) % count]);
    std::vector<HWND> walked;
    for (size_t step = 0; step < want.size(); ++step) {
      HWND before = FocusOf(window);
      PressKey(VK_TAB, backwards);
      if (!wd::WaitUntil([&] { return FocusOf(window) != before; }, 10000)) break;
      walked.push_back(FocusOf(window));
      if (!backwards && walked.back() == edit) {
        const DWORD selection = static_cast<DWORD>(Send(edit, EM_GETSEL));
        CheckEqual(Show(LOWORD(selection)) + "-" + Show(HIWORD(selection)), std::string("0-3"),
                   "Tab onto the name box selects its text");
        Check(!(Send(edit, WM_QUERYUISTATE) & UISF_HIDEFOCUS), "after Tab the focus is shown");
      }
    }
    walkedBoth.insert(walkedBoth.end(), walked.begin(), walked.end());
    Check(walked == want, key + " walks region, name, query, the three links, and round again" +
                              (backwards ? std::string(" (the other way)") : std::string()));
  }
  Check(std::none_of(walkedBoth.begin(), walkedBoth.end(), [](HWND w) { return wd::ClassName(w) == L"Static"; }),
        "Tab skips the labels");
  wd::SetText(edit, "");
}

// --- Assistive technology ----------------------------------------------------------

std::string NameOf(IAccessible* object) {
  VARIANT self;
  VariantInit(&self);
  self.vt = VT_I4;
  self.lVal = CHILDID_SELF;
  BSTR name = nullptr;
  object->get_accName(self, &name);
  std::string text = wd::ToUtf8(name ? std::wstring(name, SysStringLen(name)) : std::wstring());
  SysFreeString(name);
  return text;
}

// The name as a script asks for it, through IDispatch::Invoke with the
// dispatch id of accName: with the child given, and with it left out.
std::string InvokedName(IAccessible* object, bool withChild) {
  VARIANT child;
  VariantInit(&child);
  child.vt = VT_I4;
  child.lVal = CHILDID_SELF;
  DISPPARAMS parameters = {withChild ? &child : nullptr, nullptr, withChild ? 1u : 0u, 0};
  VARIANT result;
  VariantInit(&result);
  const HRESULT invoked = object->Invoke(DISPID_ACC_NAME, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET,
                                         &parameters, &result, nullptr, nullptr);
  std::string text = "(failed)";
  if (SUCCEEDED(invoked) && result.vt == VT_BSTR) {
    text = wd::ToUtf8(result.bstrVal ? std::wstring(result.bstrVal, SysStringLen(result.bstrVal)) : std::wstring());
  }
  VariantClear(&result);
  return text;
}

// One COM object whichever way it is asked: each interface it gives leads to
// the same IUnknown, and back to an IAccessible that still has the name.
void CheckComIdentity(IAccessible* object, const std::string& name, const std::string& what) {
  Check(com_identity::Identity(object) != nullptr, what + ": an IUnknown");
  com_identity::ForEachGiven(object, [&](const char* asked, bool sameIdentity, IAccessible* back) {
    Check(sameIdentity, what + ": " + asked + " leads to the same IUnknown");
    Check(back != nullptr && NameOf(back) == name, what + ": from " + asked + " back to IAccessible, the name");
  });
  // Nor does an interface it gives lead to the object without the name: not
  // a service asked for the accessible object, nor a copy of its enumerator.
  // (Through a proxy from another process COM keeps the identity of the
  // interfaces by itself; these show where the object passes on another's.)
  IServiceProvider* services = nullptr;
  if (SUCCEEDED(object->QueryInterface(__uuidof(IServiceProvider), reinterpret_cast<void**>(&services)))) {
    IAccessible* served = nullptr;
    if (SUCCEEDED(
            services->QueryService(__uuidof(IAccessible), __uuidof(IAccessible), reinterpret_cast<void**>(&served))) &&
        served) {
      CheckEqual(NameOf(served), name, what + ": the accessible object its IServiceProvider serves has the name");
      served->Release();
    }
    services->Release();
  }
  IEnumVARIANT* children = nullptr;
  if (SUCCEEDED(object->QueryInterface(__uuidof(IEnumVARIANT), reinterpret_cast<void**>(&children)))) {
    IEnumVARIANT* copy = nullptr;
    IAccessible* copied = nullptr;
    if (SUCCEEDED(children->Clone(&copy)) && copy &&
        SUCCEEDED(copy->QueryInterface(__uuidof(IAccessible), reinterpret_cast<void**>(&copied))) && copied) {
      CheckEqual(NameOf(copied), name, what + ": a copy of its IEnumVARIANT, as IAccessible, has the name");
      copied->Release();
    }
    if (copy) copy->Release();
    children->Release();
  }
}

void CheckAccessibleNames(HWND window) {
  const auto children = wd::Children(window);
  if (children.size() != std::size(kControls)) return;
  const struct {
    size_t child;
    const char8_t* name;
  } cases[] = {{0, u8"选择大区"}, {3, u8"游戏ID"}};
  for (const auto& c : cases) {
    const std::string what = "control " + Show(c.child + 1) + ": assistive technology";
    IAccessible* object = nullptr;
    const HRESULT found = AccessibleObjectFromWindow(children[c.child].window, static_cast<DWORD>(OBJID_CLIENT),
                                                     __uuidof(IAccessible), reinterpret_cast<void**>(&object));
    Check(SUCCEEDED(found) && object, what + " gets an accessible object");
    if (!object) continue;
    CheckEqual(NameOf(object), wd::Utf8(c.name), what + " hears the label's text as its name");
    CheckEqual(InvokedName(object, true), wd::Utf8(c.name), what + ": IDispatch::Invoke for accName gives the name");
    CheckEqual(InvokedName(object, false), wd::Utf8(c.name),
               what + ": IDispatch::Invoke for accName, the child left out, gives the name");
    CheckComIdentity(object, wd::Utf8(c.name), what);
    // Everything but the name is the system's standard object's.
    IAccessible* standard = nullptr;
    CreateStdAccessibleObject(children[c.child].window, OBJID_CLIENT, __uuidof(IAccessible),
                              reinterpret_cast<void**>(&standard));
    VARIANT self, role, standardRole;
    VariantInit(&self);
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    VariantInit(&role);
    VariantInit(&standardRole);
    object->get_accRole(self, &role);
    if (standard) standard->get_accRole(self, &standardRole);
    Check(role.vt == VT_I4 && standardRole.vt == VT_I4 && role.lVal == standardRole.lVal,
          what + " hears the standard object's role (" + Show(role.lVal) + ")");
    VariantClear(&role);
    VariantClear(&standardRole);
    if (standard) standard->Release();
    object->Release();
  }
}

// --- A change of DPI -----------------------------------------------------------------

// The rows of the default GUI font as a prefix set to 144 DPI makes that font
// (its LogPixels at 144), measured there by the run at 144 DPI and handed to
// the run at 96 (--font-rows-144): what the program's font must give once the
// window has moved to a monitor of 144 DPI. Not the program's own formula.
int g_fontRows144 = 0;

// Sends WM_DPICHANGED as Windows does when the window moves to a monitor of
// `dpi`, with `suggested` behind lParam. Sent from another process, the
// pointer may arrive as it is or be copied across: Windows' documentation
// says the system marshals the messages below WM_USER, but not how for this
// one; Wine copies nothing for it and hands on the bare pointer. So the
// rectangle is placed at one address that holds it in both processes, and
// the message means the same whichever way it travels.
bool SendDpiChanged(const wd::Process& process, HWND window, int dpi, const RECT& suggested) {
  // An address free here, tried there, region by region from the bottom up.
  SYSTEM_INFO system;
  GetSystemInfo(&system);
  MEMORY_BASIC_INFORMATION region;
  for (auto* at = static_cast<BYTE*>(system.lpMinimumApplicationAddress);
       at < system.lpMaximumApplicationAddress && VirtualQuery(at, &region, sizeof region) == sizeof region;
       at = static_cast<BYTE*>(region.BaseAddress) + region.RegionSize) {
    if (region.State != MEM_FREE || region.RegionSize < system.dwAllocationGranularity) continue;
    // Allocations start on the granularity's bounds.
    const auto granularity = static_cast<ULONG_PTR>(system.dwAllocationGranularity);
    void* address = reinterpret_cast<void*>((reinterpret_cast<ULONG_PTR>(at) + granularity - 1) & ~(granularity - 1));
    void* there = VirtualAllocEx(process.Handle(), address, sizeof(RECT), MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (there != address) continue;
    void* here = VirtualAlloc(address, sizeof(RECT), MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    bool sent = false;
    SIZE_T written = 0;
    if (here == address && WriteProcessMemory(process.Handle(), there, &suggested, sizeof suggested, &written) &&
        written == sizeof suggested) {
      *static_cast<RECT*>(here) = suggested;
      DWORD_PTR result = 0;
      sent = SendMessageTimeoutW(window, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(there),
                                 SMTO_ABORTIFHUNG, wd::Stretched(10000), &result) != 0;
    }
    if (here) VirtualFree(here, 0, MEM_RELEASE);
    VirtualFreeEx(process.Handle(), there, 0, MEM_RELEASE);
    return sent;
  }
  return false;
}

void CheckDpiChange(const wd::Process& process, HWND window, int systemDpi) {
  using GetContextFn = DPI_AWARENESS_CONTEXT(WINAPI*)(HWND);
  using AwarenessFn = DPI_AWARENESS(WINAPI*)(DPI_AWARENESS_CONTEXT);
  using SameFn = BOOL(WINAPI*)(DPI_AWARENESS_CONTEXT, DPI_AWARENESS_CONTEXT);
  HMODULE user32 = GetModuleHandleW(L"user32.dll");
  const auto context =
      reinterpret_cast<GetContextFn>(reinterpret_cast<void*>(GetProcAddress(user32, "GetWindowDpiAwarenessContext")));
  const auto awareness = reinterpret_cast<AwarenessFn>(
      reinterpret_cast<void*>(GetProcAddress(user32, "GetAwarenessFromDpiAwarenessContext")));
  const auto same =
      reinterpret_cast<SameFn>(reinterpret_cast<void*>(GetProcAddress(user32, "AreDpiAwarenessContextsEqual")));
  Check(context && awareness && awareness(context(window)) == DPI_AWARENESS_PER_MONITOR_AWARE,
        "window: aware of each monitor's DPI");
  // Wine keeps no version of a window's awareness; Windows tells version 2.
  if (!IsWine()) {
    Check(same && same(context(window), DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2), "window: per monitor, version 2");
  }

  HWND combo = wd::FindControl(window, L"ComboBox", 1);
  RECT original;
  GetWindowRect(window, &original);
  for (int dpi : {systemDpi * 3 / 2, systemDpi}) {
    // Where Windows would put the window on the other monitor: its size there.
    const RECT suggested = {40, 30, 40 + MulDiv(382, dpi, 96), 30 + MulDiv(166, dpi, 96)};
    const RECT& expected = dpi == systemDpi ? original : suggested;
    Check(SendDpiChanged(process, window, dpi, expected), "WM_DPICHANGED to " + Show(dpi) + " DPI is answered");
    CheckLayout(window, dpi, &expected);
    // The rows show the font: the default GUI font as the system makes it at
    // that DPI (in this prefix at its own DPI; at 144 DPI as measured in a
    // prefix set to it).
    const int fontRows = dpi == systemDpi ? FontRowHeight(GetStockObject(DEFAULT_GUI_FONT))
                         : dpi == 144     ? g_fontRows144
                                          : 0;
    Check(fontRows > 0, "a measure of the default GUI font at " + Show(dpi) + " DPI, made by the system");
    CheckEqual(static_cast<int>(Send(combo, CB_GETITEMHEIGHT, 0)), fontRows + (IsWine() ? 0 : 1),
               "drop-down list: rows of the default GUI font at " + Show(dpi) + " DPI");
  }
  // Back at the system's DPI the stock font itself serves again (Windows
  // shares stock objects between processes; Wine hands no font across).
  if (!IsWine()) {
    Check(reinterpret_cast<HGDIOBJ>(Send(combo, WM_GETFONT)) == GetStockObject(DEFAULT_GUI_FONT),
          "back at the system's DPI: the default GUI font itself");
  }
}

void CheckLinkButtons(const wd::Process& process, HWND window, const std::wstring& recordFile,
                      const std::wstring& screenshots) {
  struct LinkCase {
    int order;  // among the buttons, creation order
    const char8_t* name;
    bool message;
    const char8_t* caption;
    const char8_t* text;
    std::string address;
  };
  const LinkCase cases[] = {
      {2, u8"按钮2", true, u8"明智之选！", u8"只做有质量的教程和软件。只分享有取有意义的文章！",
       "http://" + FromProgram(constants::kHomePage)},
      {3, u8"按钮3", true, u8"明智之选！", u8"明智之选！", "http://" + FromProgram(constants::kPartnerSite)},
      {4, u8"按钮4", false, nullptr, nullptr, FromProgram(constants::kContactLink)},
  };
  std::vector<std::string> expectedRecord;
  for (const LinkCase& c : cases) {
    const std::string name = wd::Utf8(c.name);
    const size_t before = ReadLines(recordFile).size();
    wd::ClickButton(wd::FindControl(window, L"Button", c.order));
    if (c.message) {
      HWND box = wd::WaitForMessageBox(process);
      Check(box != nullptr, name + ": a message box opens");
      if (!box) return;
      CheckEqual(wd::WindowText(box), wd::Utf8(c.caption), name + ": message caption");
      CheckEqual(wd::MessageBoxText(box), wd::Utf8(c.text), name + ": message text");
      Check(GetWindow(box, GW_OWNER) == nullptr, name + ": the box has no owner");
      Check(!IsWindowEnabled(window), name + ": the main window takes no clicks while the box is open");
      Check(GetDlgItem(box, IDOK) && !IsWindowVisible(GetDlgItem(box, IDCANCEL)) &&
                !IsWindowVisible(GetDlgItem(box, 0x14)),
            name + ": one OK button, no icon");
      CheckEqual(ReadLines(recordFile).size(), before, name + ": nothing opened before the box is closed");
      if (!screenshots.empty() && c.order == 2) SaveScreenshot(Union(window, box), screenshots + L"\\message-box.bmp");
      Check(wd::PressOk(box), name + ": OK closes the box");
    }
    Check(wd::WaitUntil([&] { return ReadLines(recordFile).size() > before; }), name + ": the shell opens an address");
    const auto lines = ReadLines(recordFile);
    if (lines.size() > before) CheckEqual(lines[before], c.address, name + ": the address handed to the shell");
    expectedRecord.push_back(c.address);
    Check(wd::WaitUntil([&] { return IsWindowEnabled(window) != FALSE; }), name + ": the main window is enabled again");
    if (!c.message) Check(wd::MessageBoxes(process.Id()).empty(), name + ": no message box");
  }
  Check(ReadLines(recordFile) == expectedRecord, "the shell was asked for exactly the three addresses, in order");
}

}  // namespace

int main() {
  int count = 0;
  wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  if (count < 4) {
    static_cast<void>(std::fprintf(stderr, "usage: gui_driver LOLRANK.EXE RECORD-FILE DPI [SCREENSHOT-DIR]\n"));
    return 100;
  }
  const std::wstring program = arguments[1];
  const std::wstring recordFile = arguments[2];
  const int dpi = _wtoi(arguments[3]);
  const std::wstring screenshots = count > 4 && std::wstring(arguments[4]).rfind(L"--", 0) != 0 ? arguments[4] : L"";
  LocalFree(arguments);
  g_fontRows144 = wd::DriverOptions().Number(L"font-rows-144", 0);
  DeleteFileW(recordFile.c_str());
  // For the accessible objects, which come from the program through COM.
  CoInitialize(nullptr);

  // The prefix must really be at the resolution the checks expect.
  HDC screen = GetDC(nullptr);
  CheckEqual(GetDeviceCaps(screen, LOGPIXELSY), dpi, "the system runs at " + Show(dpi) + " DPI");
  ReleaseDC(nullptr, screen);

  wd::Process process = wd::StartProcess(program);
  Check(process.Started(), "the program starts");
  HWND window = wd::WaitForMainWindow(process, nullptr, 60000);
  Check(window != nullptr, "MainWindow appears");
  if (!window) return g_failures;

  // The default GUI font as this prefix makes it, for the run at 96 DPI.
  std::printf("measure: default GUI font rows at %d DPI: %d\n", dpi, FontRowHeight(GetStockObject(DEFAULT_GUI_FONT)));
  CheckFirstFocus(window);
  CheckLayout(window, dpi);
  if (dpi == 96) {
    CheckWindow(window);
    if (!screenshots.empty()) {
      RECT rect;
      GetWindowRect(window, &rect);
      SaveScreenshot(rect, screenshots + L"\\window.bmp");
    }
    CheckListTakesNoTyping(window);
    CheckTabOrder(window);
    CheckAccessibleNames(window);
    CheckLinkButtons(process, window, recordFile, screenshots);
    CheckDpiChange(process, window, dpi);
  }

  wd::RequestClose(window);
  DWORD exitCode = 1;
  Check(process.WaitForExit(exitCode, 60000), "closing MainWindow ends the program");
  CheckEqual(exitCode, 0ul, "exit code");
  std::printf("%d failed\n", g_failures);
  return g_failures;
}
