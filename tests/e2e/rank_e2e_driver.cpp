// The rank query end to end, as a person uses it: the real program, built to
// talk to the sample rank service on loopback, driven through its window. Each
// case picks a region, types a name, clicks 查询, reads the message box line by
// line, and checks the request the service recorded, byte for byte.
//
// Run by run_e2e.py, which starts the service (and Xvfb) and passes:
//   --app=PROGRAM.exe --cli=lolrank-cli.exe --requests=DIR --port=N [--shot-dir=DIR] [--timing-runs=N]
// With the service stopped, the runner runs RankQueryServiceStopped.* alone.
#include <windows.h>
#include <psapi.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/driver_options.h"
#include "tests/support/window_driver.h"

namespace {

namespace wd = window_driver;

struct Options {
  std::wstring app;
  std::wstring briefApp;  // the same program, built to give up on a query after 15 s
  std::wstring requests;  // the service's record directory
  std::wstring shotDir;   // where screenshots are asked for; empty: none
  std::wstring cli;       // the command-line program, lolrank-cli.exe
  int port = 0;
  int timingRuns = 10;
};
Options options;

const std::string kCaption = wd::Utf8(u8"英雄联盟隐藏分查询");
const std::string kUnreachable = wd::Utf8(u8"无法连接到查询服务器，请稍后再试。");
const std::string kTooLarge = wd::Utf8(u8"查询服务器的回复过大，已停止读取。");
const std::string kTooSlow = wd::Utf8(u8"查询服务器没有及时回复，请稍后再试。");
const std::string kIncomplete = wd::Utf8(u8"查询服务器的回复不完整，请稍后再试。");
std::string ServiceFailed(int status) {
  return wd::Utf8(u8"查询服务器出错（HTTP ") + std::to_string(status) + wd::Utf8(u8"），请稍后再试。");
}
const char kUserAgent[] =
    "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1; KV3ZT; .NET CLR 2.0.50727; .NET CLR 3.0.04506.648; "
    ".NET CLR 3.5.21022)";

// The five values, in the order of the message's lines.
using Values = std::vector<std::string>;
const Values kNoValues(5);

std::vector<std::string> ExpectedLines(const std::string& name, const Values& values) {
  return {wd::Utf8(u8"游戏ID：") + name,        wd::Utf8(u8"段位 ：") + values[0],
          wd::Utf8(u8"隐藏分：") + values[1],   wd::Utf8(u8"排位胜场：") + values[2],
          wd::Utf8(u8"排位胜率：") + values[3], wd::Utf8(u8"最近登录：") + values[4]};
}

// The recorded requests, oldest first (the service numbers them 0001.http, ...).
std::vector<std::wstring> RecordedRequests() {
  std::vector<std::wstring> files;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((options.requests + L"\\*.http").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return files;
  do {
    files.push_back(options.requests + L"\\" + found.cFileName);
  } while (FindNextFileW(search, &found));
  FindClose(search);
  std::sort(files.begin(), files.end());
  return files;
}

std::string ReadWholeFile(const std::wstring& path) {
  std::string content;
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return content;
  char buffer[4096];
  DWORD read = 0;
  while (ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0) content.append(buffer, read);
  CloseHandle(file);
  return content;
}

bool FileExists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

double MillisecondsSince(const LARGE_INTEGER& start) {
  LARGE_INTEGER now, frequency;
  QueryPerformanceCounter(&now);
  QueryPerformanceFrequency(&frequency);
  return 1000.0 * static_cast<double>(now.QuadPart - start.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// What a console program wrote to its standard output, and how it ended.
struct ConsoleRun {
  bool ended = false;
  DWORD exitCode = 1;
  std::string output;
};

// Runs a console program with `arguments`, its standard output on a pipe
// (so it writes UTF-8 bytes) and its standard error on this driver's.
ConsoleRun RunConsoleProgram(const std::wstring& program, const std::vector<std::wstring>& arguments) {
  ConsoleRun run;
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE read = nullptr, write = nullptr;
  if (!CreatePipe(&read, &write, &inherit, 0)) return run;
  SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = write;
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  std::wstring commandLine = wd::QuoteCommandLine(program, arguments);
  PROCESS_INFORMATION process = {};
  const bool started =
      CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process) != 0;
  CloseHandle(write);
  if (started) {
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(read, buffer, sizeof buffer, &got, nullptr) && got > 0) run.output.append(buffer, got);
    run.ended = WaitForSingleObject(process.hProcess, wd::Stretched(120000)) == WAIT_OBJECT_0;
    GetExitCodeProcess(process.hProcess, &run.exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  CloseHandle(read);
  return run;
}

struct Query {
  std::string caption;
  std::vector<std::string> lines;
  std::vector<std::wstring> newRequests;
  bool mainWindowDisabled = false;  // while the box was open
  double milliseconds = 0;          // from the click to the box
};

class RankQueryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::wstring& program = Program();
    ASSERT_FALSE(program.empty()) << "run with --app=PROGRAM.exe --brief-app=PROGRAM.exe";
    app_ = wd::StartProcess(program);
    ASSERT_TRUE(app_.Started()) << "cannot start " << wd::ToUtf8(program);
    main_ = wd::WaitForMainWindow(app_);
    ASSERT_NE(main_, nullptr) << "the main window did not appear";
    combo_ = wd::FindControl(main_, L"ComboBox", 1);
    edit_ = wd::FindControl(main_, L"Edit", 1);
    button_ = wd::FindControl(main_, L"Button", 1);
    ASSERT_NE(combo_, nullptr);
    ASSERT_NE(edit_, nullptr);
    ASSERT_NE(button_, nullptr);
    ASSERT_EQ(wd::WindowText(button_), wd::Utf8(u8"查询"));
  }

  // The program under test.
  virtual const std::wstring& Program() const { return options.app; }

  void TearDown() override {
    if (!main_) return;
    for (HWND box : wd::MessageBoxes(app_.Id())) wd::PressOk(box);
    wd::RequestClose(main_);
    DWORD exitCode = 1;
    EXPECT_TRUE(app_.WaitForExit(exitCode)) << "the program did not end when its window was closed";
    EXPECT_EQ(exitCode, 0u);
  }

  // Picks list item `item` (1-based; 0 leaves the list as it is), types `name`
  // (UTF-8), clicks 查询 and reads the box that answers. With `screenshot` the
  // runner photographs the box before it is closed.
  Query Ask(int item, const std::string& name, bool screenshot = false,
            wd::Milliseconds timeout = wd::kDefaultTimeout) {
    Query query;
    if (item > 0) {
      EXPECT_TRUE(wd::SelectComboItem(combo_, item - 1));
    }
    EXPECT_TRUE(wd::SetText(edit_, name));
    const std::size_t before = RecordedRequests().size();

    LARGE_INTEGER clicked;
    QueryPerformanceCounter(&clicked);
    wd::ClickButton(button_);
    // Polled every millisecond, not the driver's usual 20, because this wait is
    // also the measurement.
    HWND box = nullptr;
    while (!box && MillisecondsSince(clicked) < wd::Stretched(timeout)) {
      const auto boxes = wd::MessageBoxes(app_.Id());
      if (!boxes.empty()) {
        box = boxes.front();
      } else {
        Sleep(1);
      }
    }
    query.milliseconds = MillisecondsSince(clicked);
    EXPECT_NE(box, nullptr) << "no message box after the click";
    if (!box) return query;

    // A thread that did not fetch messages for a while counts as hung, and is
    // asked nothing until its box's loop has run: wait for the caption.
    wd::WaitUntil([&] { return !wd::WindowText(box).empty(); }, 20000);
    query.caption = wd::WindowText(box);
    query.lines = wd::Lines(wd::MessageBoxText(box));
    query.mainWindowDisabled = !IsWindowEnabled(main_);
    if (screenshot && !options.shotDir.empty()) TakeScreenshot();
    EXPECT_TRUE(wd::PressOk(box));
    EXPECT_TRUE(wd::WaitUntil([&] { return IsWindowEnabled(main_) != FALSE; }));

    const auto after = RecordedRequests();
    query.newRequests.assign(after.begin() + static_cast<std::ptrdiff_t>(std::min(before, after.size())), after.end());
    return query;
  }

  // Asks the runner for a picture of the screen and waits until it has one.
  static void TakeScreenshot() {
    const std::wstring done = options.shotDir + L"\\shot.done";
    DeleteFileW(done.c_str());
    HANDLE request = CreateFileW((options.shotDir + L"\\shot.request").c_str(), GENERIC_WRITE, 0, nullptr,
                                 CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(request, INVALID_HANDLE_VALUE);
    CloseHandle(request);
    EXPECT_TRUE(wd::WaitUntil([&] { return FileExists(done); })) << "the runner took no screenshot";
  }

  // The request must be a POST of exactly `body` to the service, with the
  // program's own header lines.
  static void ExpectRequest(const Query& query, const std::string& body) {
    ASSERT_EQ(query.newRequests.size(), 1u) << "the query should send one request";
    const std::string request = ReadWholeFile(query.newRequests.front());
    const auto headEnd = request.find("\r\n\r\n");
    ASSERT_NE(headEnd, std::string::npos) << request;
    const auto head = wd::Lines(request.substr(0, headEnd));
    const std::string host = "127.0.0.1:" + std::to_string(options.port);

    EXPECT_EQ(head.front(), "POST /rank/rank.php HTTP/1.1");
    // The header text the program hands to the HTTP stack arrives whole, in
    // its order; the stack adds Host, Content-Length and the agent line.
    const std::string programHeaders = "\r\nReferer: http://" + host +
                                       "/rank/rank.php\r\nAccept: */*\r\nAccept-Language: zh-cn\r\n"
                                       "Content-Type: application/x-www-form-urlencoded\r\n";
    EXPECT_NE((request.substr(0, headEnd) + "\r\n").find(programHeaders), std::string::npos) << request;
    const std::vector<std::string> wanted = {
        "Host: " + host,
        std::string("User-Agent: ") + kUserAgent,
        "Content-Length: " + std::to_string(body.size()),
        "Accept: */*",
    };
    for (const std::string& line : wanted) {
      EXPECT_EQ(std::count(head.begin(), head.end(), line), 1) << "header line [" << line << "] in\n" << request;
    }
    for (const std::string& line : head) {
      EXPECT_NE(line.rfind("Cookie:", 0), 0u) << "no cookie is sent: " << line;
    }
    EXPECT_EQ(request.substr(headEnd + 4), body);
  }

  wd::Process app_;
  HWND main_ = nullptr;
  HWND combo_ = nullptr;
  HWND edit_ = nullptr;
  HWND button_ = nullptr;
};

const std::string kTierAbc = wd::Utf8(u8"钻石 II");
const Values kAbc = {kTierAbc, "2345", "312", "54%", "2024-05-01 21:13"};
const char kBodyAbc[] = "daqu=%E7%94%B5%E4%BF%A1%E4%B8%80&nickname=%41%62%63";

using RankQueryEndToEnd = RankQueryTest;

TEST_F(RankQueryEndToEnd, FirstRegionAndAbcShowsTheFiveValues) {
  const Query query = Ask(1, "Abc", /*screenshot=*/true);
  EXPECT_EQ(query.caption, kCaption);
  EXPECT_EQ(query.lines, ExpectedLines("Abc", kAbc));
  EXPECT_TRUE(query.mainWindowDisabled) << "the box is task-modal";
  ExpectRequest(query, kBodyAbc);
}

TEST_F(RankQueryEndToEnd, NamesAreSentAsUtf8PercentTripletsAndShownAsTyped) {
  struct Case {
    int item;
    std::string name;
    const char* body;
    Values values;
  } cases[] = {
      {1,
       wd::Utf8(u8"疾风剑豪"),
       "daqu=%E7%94%B5%E4%BF%A1%E4%B8%80&nickname=%E7%96%BE%E9%A3%8E%E5%89%91%E8%B1%AA",
       {wd::Utf8(u8"大师"), "2688", "1024", "61%", "2024-05-03 09:05"}},
      {9,
       "Faker Jr",
       "daqu=%E7%BD%91%E9%80%9A%E4%B8%89&nickname=%46%61%6B%65%72%20%4A%72",
       {wd::Utf8(u8"王者"), "3012", "876", "66%", "2024-05-02 23:59"}},
      {26,
       wd::Utf8(u8"小 明"),
       "daqu=%E7%94%B5%E4%BF%A1%E5%8D%81%E4%B9%9D&nickname=%E5%B0%8F%20%E6%98%8E",
       {wd::Utf8(u8"黄金 I"), "1876", "203", "51%", "2024-04-30 12:00"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    const Query query = Ask(c.item, c.name);
    EXPECT_EQ(query.caption, kCaption);
    EXPECT_EQ(query.lines, ExpectedLines(c.name, c.values));
    ExpectRequest(query, c.body);
  }
}

TEST_F(RankQueryEndToEnd, EducationNetworkAndNoPickSendAnEmptyRegion) {
  const Values education = {wd::Utf8(u8"白银 III"), "1320", "45", "48%", "2024-04-28 18:30"};
  // Nothing picked first (the list is empty at start), then item 20.
  for (int item : {0, 20}) {
    SCOPED_TRACE(item);
    const Query query = Ask(item, "Abc");
    EXPECT_EQ(query.lines, ExpectedLines("Abc", education));
    ExpectRequest(query, "daqu=&nickname=%41%62%63");
  }
}

TEST_F(RankQueryEndToEnd, EmptyNameIsSentAndShownEmpty) {
  const Query query = Ask(1, "");
  EXPECT_EQ(query.caption, kCaption);
  EXPECT_EQ(query.lines, ExpectedLines("", kNoValues));
  ExpectRequest(query, "daqu=%E7%94%B5%E4%BF%A1%E4%B8%80&nickname=");
}

// lolrank-cli asks the service with the very bytes the window sends for the
// same region and name, and prints the lines of the window's box.
TEST_F(RankQueryEndToEnd, TheCommandLineSendsTheWindowsRequestAndPrintsItsBox) {
  ASSERT_FALSE(options.cli.empty()) << "run with --cli=lolrank-cli.exe";
  const struct {
    int item;
    std::string name;
  } cases[] = {{1, "Abc"}, {26, wd::Utf8(u8"小 明")}, {20, "Abc"}, {3, "Nobody"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item);
    const Query query = Ask(c.item, c.name);
    ASSERT_EQ(query.newRequests.size(), 1u);
    const std::string windowRequest = ReadWholeFile(query.newRequests.front());

    const std::size_t before = RecordedRequests().size();
    const ConsoleRun run = RunConsoleProgram(options.cli, {L"--service", L"127.0.0.1:" + std::to_wstring(options.port),
                                                           std::to_wstring(c.item), wd::FromUtf8(c.name)});
    ASSERT_TRUE(run.ended) << "lolrank-cli did not end";
    EXPECT_EQ(run.exitCode, 0u);
    const auto after = RecordedRequests();
    ASSERT_EQ(after.size(), before + 1) << "lolrank-cli should send one request";
    EXPECT_EQ(ReadWholeFile(after.back()), windowRequest);

    std::string boxLines;
    for (const std::string& line : query.lines) boxLines += line + "\n";
    EXPECT_EQ(run.output, boxLines + "\n");
  }
}

TEST_F(RankQueryEndToEnd, UnknownPlayerShowsFiveEmptyValues) {
  const Query query = Ask(3, "Nobody");
  EXPECT_EQ(query.caption, kCaption);
  EXPECT_EQ(query.lines, ExpectedLines("Nobody", kNoValues));
  ExpectRequest(query, "daqu=%E7%94%B5%E4%BF%A1%E4%BA%8C&nickname=%4E%6F%62%6F%64%79");
}

// The time from the click to the box, over several queries in one window. The
// runner prints it beside curl's time for the same POST.
TEST_F(RankQueryEndToEnd, ClickToMessageBoxTime) {
  std::vector<double> times;
  for (int run = 0; run < options.timingRuns; ++run) {
    const Query query = Ask(1, "Abc");
    ASSERT_EQ(query.lines, ExpectedLines("Abc", kAbc));
    ExpectRequest(query, kBodyAbc);
    times.push_back(query.milliseconds);
  }
  ASSERT_FALSE(times.empty());
  std::sort(times.begin(), times.end());
  std::printf("click-to-box-ms median %.1f min %.1f max %.1f runs %d\n", times[times.size() / 2], times.front(),
              times.back(), static_cast<int>(times.size()));
  static_cast<void>(std::fflush(stdout));
}

// The sample service started with --hostile misbehaves for four players. The
// program under test is built to give up on a query after 90 s.
using RankQueryHostileService = RankQueryTest;
constexpr wd::Milliseconds kHostileTimeout = 180000;
constexpr double kQueryDeadlineMs = 90000;

// The most memory the program has held so far, in MiB.
double PeakMiB(const wd::Process& process) {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  if (!GetProcessMemoryInfo(process.Handle(), &counters, sizeof counters)) return -1;
  return static_cast<double>(std::max(counters.PeakWorkingSetSize, counters.PeakPagefileUsage)) / (1 << 20);
}

TEST_F(RankQueryHostileService, AReplyThatNeverEndsIsStoppedAndSaidToBeTooLarge) {
  const Query query = Ask(1, "endless", false, kHostileTimeout);
  EXPECT_EQ(query.caption, kCaption);
  EXPECT_EQ(query.lines, std::vector<std::string>{kTooLarge});
  EXPECT_LT(query.milliseconds, kQueryDeadlineMs);
  // Reading stops at 16 MiB, so memory stays near that (the service sends on).
  const double peak = PeakMiB(app_);
  std::printf("endless reply: box after %.0f ms, peak memory %.1f MiB\n", query.milliseconds, peak);
  static_cast<void>(std::fflush(stdout));
  EXPECT_GT(peak, 0);
  EXPECT_LT(peak, 256);
}

// A reply that trickles, and a service that takes the query and never
// answers: both are abandoned at the deadline as too slow. The program here
// gives up after 15 s.
class RankQueryBriefDeadline : public RankQueryTest {
 protected:
  const std::wstring& Program() const override { return options.briefApp; }
};
constexpr double kBriefDeadlineMs = 15000;

TEST_F(RankQueryBriefDeadline, AReplyThatIsNotDoneByTheDeadlineIsTooSlow) {
  for (const char* player : {"trickle", "silent"}) {
    SCOPED_TRACE(player);
    const Query query = Ask(1, player, false, kHostileTimeout);
    EXPECT_EQ(query.caption, kCaption);
    EXPECT_EQ(query.lines, std::vector<std::string>{kTooSlow});
    // The box comes a moment after the deadline: the query ends within a
    // quarter of a second of it, then the box is made and found.
    EXPECT_GE(query.milliseconds, kBriefDeadlineMs - 100);
    EXPECT_LT(query.milliseconds, kBriefDeadlineMs + wd::Stretched(2000));
    EXPECT_TRUE(query.mainWindowDisabled);
  }
}

TEST_F(RankQueryHostileService, AHugeValueIsShownCutWithAMark) {
  const Query query = Ask(1, "hugevalue", false, kHostileTimeout);
  EXPECT_EQ(query.caption, kCaption);
  std::string tier;
  for (int i = 0; i < 4000; ++i) tier += wd::Utf8(u8"段");
  EXPECT_EQ(query.lines,
            ExpectedLines("hugevalue", {tier + wd::Utf8(u8"…"), "2345", "312", "54%", "2024-05-01 21:13"}));
}

TEST_F(RankQueryHostileService, FiveThousandCookiesLeaveTheValuesShown) {
  const Query query = Ask(1, "cookies", false, kHostileTimeout);
  std::printf("5000 cookies: box after %.0f ms\n", query.milliseconds);
  static_cast<void>(std::fflush(stdout));
  EXPECT_EQ(query.caption, kCaption);
  EXPECT_EQ(query.lines, ExpectedLines("cookies", kAbc));
}

// A failing service says so; a page that still holds the values shows them.
TEST_F(RankQueryHostileService, AnErrorStatusWithoutValuesIsNamedInTheBox) {
  const struct {
    const char* name;
    std::vector<std::string> lines;
  } cases[] = {
      {"error503", {ServiceFailed(503)}},
      {"error404", {ServiceFailed(404)}},
      {"error500", ExpectedLines("error500", kAbc)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Query query = Ask(1, c.name);
    EXPECT_EQ(query.caption, kCaption);
    EXPECT_EQ(query.lines, c.lines);
    ASSERT_EQ(query.newRequests.size(), 1u);
  }
}

TEST_F(RankQueryHostileService, AReplyThatBreaksOffIsSaidToBeIncomplete) {
  for (const char* name : {"brokenhead", "brokenbody"}) {
    SCOPED_TRACE(name);
    const Query query = Ask(1, name, false, kHostileTimeout);
    EXPECT_EQ(query.caption, kCaption);
    EXPECT_EQ(query.lines, std::vector<std::string>{kIncomplete});
    EXPECT_LT(query.milliseconds, wd::Stretched(30000));
  }
}

using RankQueryServiceStopped = RankQueryTest;

TEST_F(RankQueryServiceStopped, ShowsTheNoticeInsteadOfEmptyValues) {
  const Query query = Ask(1, "Abc");
  EXPECT_EQ(query.caption, kCaption);
  EXPECT_EQ(query.lines, std::vector<std::string>{kUnreachable});
  EXPECT_TRUE(query.newRequests.empty());
}

// --- The window while a query waits --------------------------------------------------
//
// The player "trickle" gets a page one byte a second, so the query holds the
// window until the program gives up on it. Meanwhile the window must answer
// the system, take no input and start no second query; closed, the program
// must end at once, cleanly.

class RankQueryWhileWaiting : public RankQueryTest {
 protected:
  // Every control that takes input: the region list, the name box, the buttons.
  std::vector<HWND> InputControls() const {
    std::vector<HWND> controls = {combo_, edit_};
    for (int order = 1; order <= 4; ++order) controls.push_back(wd::FindControl(main_, L"Button", order));
    return controls;
  }

  bool AllDisabled() const {
    for (HWND control : InputControls()) {
      if (!control || IsWindowEnabled(control)) return false;
    }
    return true;
  }

  // Asks for the trickling player; true once the window waits for the reply.
  bool StartSlowQuery() {
    requestsBefore_ = RecordedRequests().size();
    EXPECT_TRUE(wd::SelectComboItem(combo_, 0));
    EXPECT_TRUE(wd::SetText(edit_, "trickle"));
    wd::ClickButton(button_);
    return wd::WaitUntil([&] { return AllDisabled(); });
  }

  struct Ending {
    bool ended = false;
    DWORD exitCode = 1;
    double milliseconds = 0;
    bool boxSeen = false;
  };

  // Asks the window to close with `message` and waits for the program to end.
  Ending Close(UINT message, WPARAM wParam) {
    Ending ending;
    LARGE_INTEGER asked;
    QueryPerformanceCounter(&asked);
    PostMessageW(main_, message, wParam, 0);
    const double limit = wd::Stretched(30000);
    while (app_.Running() && MillisecondsSince(asked) < limit) {
      if (!wd::MessageBoxes(app_.Id()).empty()) ending.boxSeen = true;
      Sleep(1);
    }
    ending.milliseconds = MillisecondsSince(asked);
    ending.ended = app_.WaitForExit(ending.exitCode, 0);
    main_ = nullptr;  // nothing left for TearDown to close
    return ending;
  }

  static void ExpectCleanEnd(const Ending& ending, const char* how) {
    std::printf("closed during a slow query (%s): the program ended after %.0f ms, exit code %lu\n", how,
                ending.milliseconds, static_cast<unsigned long>(ending.exitCode));
    static_cast<void>(std::fflush(stdout));
    EXPECT_TRUE(ending.ended) << how << ": the program did not end";
    EXPECT_EQ(ending.exitCode, 0u) << how;
    EXPECT_LT(ending.milliseconds, wd::Stretched(5000)) << how;
    EXPECT_FALSE(ending.boxSeen) << how << ": a message box appeared";
  }

  std::size_t requestsBefore_ = 0;
};

TEST_F(RankQueryWhileWaiting, TheWindowAnswersThroughoutAndStartsNoSecondQuery) {
  ASSERT_TRUE(StartSlowQuery()) << "the controls were not disabled while the query runs";
  // Probed for 12 s (the system deems a window hung after 5 s without
  // messages); half way second clicks, on the disabled button and straight
  // to the window, as an automation tool can.
  int probes = 0, answered = 0, hung = 0, enabled = 0;
  double slowest = 0;
  bool clickedAgain = false, boxSeen = false;
  LARGE_INTEGER started;
  QueryPerformanceCounter(&started);
  while (MillisecondsSince(started) < 12000) {
    LARGE_INTEGER sent;
    QueryPerformanceCounter(&sent);
    DWORD_PTR result = 0;
    const bool answer = SendMessageTimeoutW(main_, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, wd::Stretched(1000), &result) != 0;
    slowest = std::max(slowest, MillisecondsSince(sent));
    ++probes;
    answered += answer ? 1 : 0;
    hung += IsHungAppWindow(main_) ? 1 : 0;
    enabled += AllDisabled() ? 0 : 1;
    boxSeen = boxSeen || !wd::MessageBoxes(app_.Id()).empty();
    if (!clickedAgain && MillisecondsSince(started) > 6000) {
      // 查询 again, and 按钮2, whose handler would show a box at once.
      wd::ClickButton(button_);
      for (HWND button : {button_, wd::FindControl(main_, L"Button", 2)}) {
        PostMessageW(main_, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(button), BN_CLICKED), reinterpret_cast<LPARAM>(button));
      }
      clickedAgain = true;
    }
    Sleep(250);
  }
  std::printf("waiting window: %d probes over %.1f s, %d answered within %.1f s (slowest %.1f ms), %d hung\n", probes,
              MillisecondsSince(started) / 1000, answered, wd::Stretched(1000) / 1000.0, slowest, hung);
  static_cast<void>(std::fflush(stdout));
  EXPECT_EQ(answered, probes);
  EXPECT_EQ(hung, 0);
  EXPECT_EQ(enabled, 0) << "a control took input during the query";
  EXPECT_FALSE(boxSeen) << "a box appeared: the query ended early, or a click ran a handler";
  ASSERT_TRUE(wd::WaitUntil([&] { return RecordedRequests().size() > requestsBefore_; }));
  EXPECT_EQ(RecordedRequests().size(), requestsBefore_ + 1) << "a second query was sent";

  ExpectCleanEnd(Close(WM_CLOSE, 0), "WM_CLOSE");
}

TEST_F(RankQueryWhileWaiting, TheCloseBoxEndsTheProgramAtOnce) {
  ASSERT_TRUE(StartSlowQuery()) << "the controls were not disabled while the query runs";
  ASSERT_TRUE(wd::WaitUntil([&] { return RecordedRequests().size() > requestsBefore_; }));
  ExpectCleanEnd(Close(WM_SYSCOMMAND, SC_CLOSE), "the close box");
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  const wd::DriverOptions given;
  options.app = given.Text(L"app");
  options.briefApp = given.Text(L"brief-app");
  options.cli = given.Text(L"cli");
  options.requests = given.Text(L"requests");
  options.shotDir = given.Text(L"shot-dir");
  options.port = given.Number(L"port", options.port);
  options.timingRuns = std::max(1, given.Number(L"timing-runs", options.timingRuns));
  return RUN_ALL_TESTS();
}
