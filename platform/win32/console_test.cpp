// The rules of reading a console, on reads made up as ReadConsoleW gives
// them in cooked mode.
#include "platform/win32/console_input.h"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

namespace {

ConsoleRead Text(const std::wstring& text) { return {true, 0, text}; }
ConsoleRead Failure(DWORD error) { return {false, error, L""}; }

struct Step {
  InputRead result;
  std::string utf8;  // what the call appended
};

// Each call of TakeConsoleLine over `reads`, until they run out or the input ends.
std::vector<Step> Take(std::deque<ConsoleRead> reads) {
  ConsoleInput state;
  std::vector<Step> steps;
  const auto read = [&reads] {
    if (reads.empty()) return Failure(ERROR_INVALID_HANDLE);  // past the made-up reads
    ConsoleRead next = reads.front();
    reads.pop_front();
    return next;
  };
  for (;;) {
    Step step;
    step.result = TakeConsoleLine(state, read, step.utf8);
    steps.push_back(step);
    if (step.result != InputRead::kText) break;
  }
  return steps;
}

TEST(TakeConsoleLine, GivesALineAtATime) {
  const std::vector<Step> steps = Take({Text(L"Abc\r\n"), Text(L"\u5C0F \u660E\r\n")});
  ASSERT_EQ(steps.size(), 3u);
  EXPECT_EQ(steps[0].utf8, "Abc\r\n");
  EXPECT_EQ(steps[1].utf8, "\xE5\xB0\x8F \xE6\x98\x8E\r\n");
  EXPECT_EQ(steps[2].result, InputRead::kFailed);
}

TEST(TakeConsoleLine, ReadsPastCtrlC) {
  // Ctrl+C makes ReadConsoleW return with nothing, succeeding or failing
  // with ERROR_OPERATION_ABORTED: the names go on after it.
  const std::vector<Step> steps =
      Take({Text(L"Abc\r\n"), Text(L""), Failure(ERROR_OPERATION_ABORTED), Text(L""), Text(L"x\r\n")});
  ASSERT_EQ(steps.size(), 3u);
  EXPECT_EQ(steps[0].utf8, "Abc\r\n");
  EXPECT_EQ(steps[1].result, InputRead::kText);
  EXPECT_EQ(steps[1].utf8, "x\r\n");
}

TEST(TakeConsoleLine, EndsAtCtrlZAtTheStartOfALine) {
  const struct {
    std::deque<ConsoleRead> reads;
    std::vector<std::string> texts;  // given before the end
    // clang-format off
  } cases[] = {
      {{Text(L"\x1A\r\n")}, {}},
      {{Text(L"Abc\r\n"), Text(L"\x1A\r\n"), Text(L"never\r\n")}, {"Abc\r\n"}},
      {{Text(L"Abc\r\n\x1Arest\r\n")}, {"Abc\r\n"}},              // a paste of two lines
      {{Text(L"a\x1A" L"b\r\n"), Text(L"\x1A\r\n")}, {"a\x1A" "b\r\n"}},  // inside a line it is a character
      {{Text(L"ab"), Text(L"\x1A\r\n"), Text(L"\x1A\r\n")}, {"ab", "\x1A\r\n"}},  // a long line's next piece
  };
  // clang-format on
  for (const auto& c : cases) {
    const std::vector<Step> steps = Take(c.reads);
    ASSERT_EQ(steps.size(), c.texts.size() + 1);
    for (std::size_t i = 0; i < c.texts.size(); ++i) EXPECT_EQ(steps[i].utf8, c.texts[i]);
    EXPECT_EQ(steps.back().result, InputRead::kEnd);
    EXPECT_EQ(steps.back().utf8, "");
  }
  // Once ended, it stays ended without reading again.
  ConsoleInput state;
  int reads = 0;
  std::string utf8;
  const auto read = [&reads] {
    ++reads;
    return Text(L"\x1A\r\n");
  };
  EXPECT_EQ(TakeConsoleLine(state, read, utf8), InputRead::kEnd);
  EXPECT_EQ(TakeConsoleLine(state, read, utf8), InputRead::kEnd);
  EXPECT_EQ(reads, 1);
}

TEST(TakeConsoleLine, JoinsASurrogatePairSplitBetweenReads) {
  const std::vector<Step> steps = Take({Text(L"a\xD83D"), Text(L"\xDE00\r\n")});
  ASSERT_EQ(steps.size(), 3u);
  EXPECT_EQ(steps[0].utf8, "a");
  EXPECT_EQ(steps[1].utf8, "\xF0\x9F\x98\x80\r\n");
}

}  // namespace
