// Drives one window session for a long run: starts the program, and for each
// query picks a region, types a name, clicks 查询, reads the box that answers
// and closes it, the way a person would. tools/soak runs it under Wine beside
// the sample rank service in its flaky mode and checks every box against the
// answer the service drew.
//
//   soak_driver.exe --app=PROGRAM.exe --count=N --out=FILE [--prefix=w] [--pause-every=500]
//
// Writes one JSON line per query to FILE, as it goes:
//   {"n": 7, "name": "w00007", "item": 7, "caption": "...", "lines": [...], "ms": 123, "t": 4567}
// ("ms" from the click to the box, "t" since the driver started).
// Every --pause-every queries, and once more after the last, it writes
// {"pause": n} and waits, with the window idle, until FILE.go.n exists (the
// runner samples the program meanwhile). Then it closes the window and writes
// {"exit": code}. A query that gets no box is written with "lines": null.
// The exit code is 0 when the run went through.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/driver_options.h"
#include "tests/support/window_driver.h"

namespace {

namespace wd = window_driver;

struct Options {
  std::wstring app, out;
  std::string prefix = "w";
  int count = 0;
  int pauseEvery = 500;
};

Options ReadOptions() {
  const wd::DriverOptions given;
  Options options;
  options.app = given.Text(L"app");
  options.out = given.Text(L"out");
  options.prefix = wd::ToUtf8(given.Text(L"prefix", wd::FromUtf8(options.prefix)));
  options.count = given.Number(L"count", options.count);
  options.pauseEvery = given.Number(L"pause-every", options.pauseEvery);
  return options;
}

class Output {
 public:
  explicit Output(const std::wstring& path) : file_(_wfopen(path.c_str(), L"wb")) {}
  ~Output() {
    if (file_) static_cast<void>(std::fclose(file_));  // every line was flushed as it was written
  }
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  bool Open() const { return file_ != nullptr; }
  // Whether every line so far has reached the file.
  bool Whole() const { return whole_; }
  void Write(nlohmann::json line) {
    line["t"] = GetTickCount64() - started_;
    const std::string text = line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    const bool written = std::fwrite(text.data(), 1, text.size(), file_) == text.size() && std::fflush(file_) == 0;
    if (!written && whole_) static_cast<void>(std::fprintf(stderr, "soak_driver: cannot write the output file\n"));
    whole_ = whole_ && written;
  }

 private:
  FILE* file_;
  bool whole_ = true;
  ULONGLONG started_ = GetTickCount64();
};

// Waits, the window idle, until the runner says to go on.
bool Pause(Output& output, const std::wstring& out, int n) {
  output.Write({{"pause", n}});
  const std::wstring go = out + L".go." + std::to_wstring(n);
  return wd::WaitUntil([&] { return GetFileAttributesW(go.c_str()) != INVALID_FILE_ATTRIBUTES; }, 600000);
}

}  // namespace

// NOLINTNEXTLINE(bugprone-exception-escape): an exception ends the driver, and tools/soak reports the run failed
int main() {
  const Options options = ReadOptions();
  if (options.app.empty() || options.out.empty() || options.count <= 0 || options.pauseEvery <= 0) {
    static_cast<void>(std::fprintf(
        stderr, "usage: soak_driver --app=PROGRAM.exe --count=N --out=FILE [--prefix=w] [--pause-every=500]\n"));
    return 2;
  }
  Output output(options.out);
  if (!output.Open()) return 2;

  wd::Process app = wd::StartProcess(options.app);
  HWND window = app.Started() ? wd::WaitForMainWindow(app, nullptr, 120000) : nullptr;
  HWND combo = window ? wd::FindControl(window, L"ComboBox", 1) : nullptr;
  HWND edit = window ? wd::FindControl(window, L"Edit", 1) : nullptr;
  HWND button = window ? wd::FindControl(window, L"Button", 1) : nullptr;
  if (!combo || !edit || !button) {
    output.Write({{"error", "the program's window did not appear"}});
    return 1;
  }
  output.Write({{"started", static_cast<unsigned long>(app.Id())}});

  // A query's box comes within the program's deadline; leave room for a
  // reply of 16 MiB through an emulated HTTP stack.
  constexpr wd::Milliseconds kBoxTimeout = 120000;
  for (int n = 1; n <= options.count; ++n) {
    // The prefix, then n in five digits or more: "w00007".
    const std::string number = std::to_string(n);
    const std::string name = options.prefix + std::string(number.size() < 5 ? 5 - number.size() : 0, '0') + number;
    const int item = (n - 1) % 26 + 1;
    nlohmann::json line = {{"n", n}, {"name", name}, {"item", item}};
    const bool ready = wd::WaitUntil([&] { return IsWindowEnabled(button) != FALSE; }, 60000);
    wd::SelectComboItem(combo, item - 1);
    wd::SetText(edit, name);
    const ULONGLONG clicked = GetTickCount64();
    if (ready) wd::ClickButton(button);
    HWND box = ready ? wd::WaitForMessageBox(app, kBoxTimeout) : nullptr;
    line["ms"] = GetTickCount64() - clicked;
    if (box) {
      // The caption is set once the box runs its own loop.
      wd::WaitUntil([&] { return !wd::WindowText(box).empty(); }, 20000);
      line["caption"] = wd::WindowText(box);
      line["lines"] = wd::Lines(wd::MessageBoxText(box));
      wd::PressOk(box);
    } else {
      line["lines"] = nullptr;
    }
    output.Write(line);
    if (!app.Running()) {
      output.Write({{"error", "the program ended during the run"}});
      return 1;
    }
    if (n % options.pauseEvery == 0 && n != options.count && !Pause(output, options.out, n)) return 1;
  }
  wd::WaitUntil([&] { return IsWindowEnabled(button) != FALSE; }, 60000);
  if (!Pause(output, options.out, options.count)) return 1;

  wd::RequestClose(window);
  DWORD exitCode = 255;
  const bool ended = app.WaitForExit(exitCode, 60000);
  output.Write({{"exit", ended ? static_cast<long>(exitCode) : -1}});
  return ended && output.Whole() ? 0 : 1;
}
