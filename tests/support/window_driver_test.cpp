/*
 * Tests the parts of the window driver that need no window: command-line quoting, checked by
 * splitting the result back with CommandLineToArgvW; conversions among UTF-8, GBK and wide text;
 * the stretching of deadlines by LOLRANK_TIME_FACTOR; and starting a process and reading its exit
 * code. The tests that change the variable set it back afterwards.
 */
#include "tests/support/window_driver.h"

#include <shellapi.h>

#include <gtest/gtest.h>

namespace {

using window_driver::QuoteCommandLine;

// What the program would see: the C runtime's splitting of the command line.
std::vector<std::wstring> Split(const std::wstring& line) {
  int count = 0;
  // CommandLineToArgvW returns one block that LocalFree releases whole; element 0 is the program.
  wchar_t** arguments = CommandLineToArgvW(line.c_str(), &count);
  std::vector<std::wstring> result(arguments, arguments + count);
  LocalFree(arguments);
  return result;
}

TEST(QuoteCommandLine, ArgumentsSurviveTheRoundTrip) {
  // Each case targets one quoting rule. An empty argument needs quotes to survive at all. Embedded
  // quotes must be escaped. A trailing backslash inside quotes must be doubled, or it would escape
  // the closing quote.
  const std::vector<std::wstring> cases[] = {
      {L"plain"},
      {L""},
      {L"two words"},
      {L"say \"hi\""},
      {L"C:\\dir with space\\"},
      {L"trailing\\\\"},
      {L"a\\\"b"},
      {L"Z:\\tmp\\out.txt", L"--dpi", L"144"},
  };
  for (const auto& arguments : cases) {
    // The program path holds a space, so it too must come back as one element.
    auto split = Split(QuoteCommandLine(L"C:\\Program Files\\x.exe", arguments));
    ASSERT_EQ(split.size(), arguments.size() + 1);
    EXPECT_EQ(split[0], L"C:\\Program Files\\x.exe");
    for (size_t i = 0; i < arguments.size(); ++i) EXPECT_EQ(split[i + 1], arguments[i]) << i;
  }
}

TEST(QuoteCommandLine, PlainArgumentsStayUnquoted) {
  // Backslashes that stand before no quote stay single, and nothing here gets quotes.
  EXPECT_EQ(QuoteCommandLine(L"x.exe", {L"a", L"b\\c"}), L"x.exe a b\\c");
}

TEST(Texts, ConvertBetweenUtf8GbkAndWide) {
  const std::string utf8 = window_driver::Utf8(u8"明智之选！");
  const std::string gbk = "\xC3\xF7\xD6\xC7\xD6\xAE\xD1\xA1\xA3\xA1";
  // Each direction is compared, so both conversions and the wide form must agree.
  EXPECT_EQ(window_driver::FromUtf8(utf8), window_driver::FromGbk(gbk));
  EXPECT_EQ(window_driver::ToGbk(window_driver::FromUtf8(utf8)), gbk);
  EXPECT_EQ(window_driver::ToUtf8(window_driver::FromGbk(gbk)), utf8);
  EXPECT_EQ(window_driver::ToUtf8(L""), "");
}

TEST(Stretched, MultipliesByTheFactorInTheEnvironment) {
  wchar_t saved[64];
  const DWORD savedLength = GetEnvironmentVariableW(L"LOLRANK_TIME_FACTOR", saved, 64);
  const struct {
    const wchar_t* factor;  // null: unset
    window_driver::Milliseconds stretched;
  } cases[] = {
      {nullptr, 1000}, {L"1", 1000},    {L"3", 3000},  {L"2.5", 2500}, {L"0.5", 1000},         {L"0", 1000},
      {L"-4", 1000},   {L"fast", 1000}, {L"2x", 1000}, {L"", 1000},    {L"1e9", INFINITE - 1},
  };
  for (const auto& c : cases) {
    SetEnvironmentVariableW(L"LOLRANK_TIME_FACTOR", c.factor);
    EXPECT_EQ(window_driver::Stretched(1000), c.stretched) << (c.factor ? window_driver::ToUtf8(c.factor) : "unset");
  }
  // The saved value is put back only when it fit the 64-character buffer; otherwise the variable
  // is unset.
  SetEnvironmentVariableW(L"LOLRANK_TIME_FACTOR", savedLength > 0 && savedLength < 64 ? saved : nullptr);
}

TEST(Stretched, StretchesTheWaits) {
  wchar_t saved[64];
  const DWORD savedLength = GetEnvironmentVariableW(L"LOLRANK_TIME_FACTOR", saved, 64);
  SetEnvironmentVariableW(L"LOLRANK_TIME_FACTOR", L"4");
  const ULONGLONG start = GetTickCount64();
  EXPECT_FALSE(window_driver::WaitUntil([] { return false; }, 100));
  // 100 ms times 4: the false answer may come no sooner than 400 ms.
  EXPECT_GE(GetTickCount64() - start, 400u);
  SetEnvironmentVariableW(L"LOLRANK_TIME_FACTOR", savedLength > 0 && savedLength < 64 ? saved : nullptr);
}

TEST(StartProcess, ReportsTheExitCode) {
  wchar_t system[MAX_PATH];
  GetSystemDirectoryW(system, MAX_PATH);
  const std::wstring cmd = std::wstring(system) + L"\\cmd.exe";
  {
    // "exit 7" is one argument; cmd runs it and ends with code 7.
    auto process = window_driver::StartProcess(cmd, {L"/c", L"exit 7"});
    ASSERT_TRUE(process.Started());
    DWORD code = 0;
    ASSERT_TRUE(process.WaitForExit(code));
    EXPECT_EQ(code, 7u);
  }
  auto missing = window_driver::StartProcess(L"C:\\no\\such\\program.exe");
  EXPECT_FALSE(missing.Started());
}

}  // namespace
