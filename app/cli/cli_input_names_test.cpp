/*
 * Checks the line splitter against tables. Each whole input goes through NamesFromInput. The same
 * inputs are also cut at every pair of points, fed as three Add calls and an End, and must give
 * the whole-input names. A last test shows that a name comes out as soon as its LF arrives and not
 * before.
 */
#include "app/cli/cli_input_names.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

namespace {

// Input arrives as UTF-8; the sources' plain literals are GBK.
std::string U8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

// The UTF-8 byte-order mark, and its first two bytes.
const std::string kMark = "\xEF\xBB\xBF";
const std::string kMarkStart = "\xEF\xBB";

TEST(NamesFromInput, TakesOneNameALine) {
  const struct {
    std::string input;
    std::vector<std::string> names;
  } cases[] = {
      {"", {}},
      {"Abc", {"Abc"}},
      {"Abc\n", {"Abc"}},
      {"Abc\r\nFaker Jr\r\n", {"Abc", "Faker Jr"}},
      {"\n\nAbc\n\r\n\nx\n", {"Abc", "x"}},
      {" a b \n", {" a b "}},
      {kMark + "Abc\n", {"Abc"}},
      {"Abc\n" + kMark + "x", {"Abc", kMark + "x"}},  // a mark later is part of a name
      {U8(u8"疾风剑豪\n小 明"), {U8(u8"疾风剑豪"), U8(u8"小 明")}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NamesFromInput(c.input), c.names) << testing::PrintToString(c.input);
  }
}

TEST(InputNames, GivesTheSameNamesWhereverTheInputIsCut) {
  const std::string inputs[] = {
      "Abc\r\nFaker Jr\r\n",   kMark + "Abc\n\nx\r\n y \n",
      kMarkStart + "x\n",  // the start of a mark, not a mark
      U8(u8"疾风剑豪\n小 明"), "\r\n\r\nlast\r",
  };
  for (const std::string& input : inputs) {
    const std::vector<std::string> whole = NamesFromInput(input);
    // The two nested cuts try every split into three pieces, empty ones included, so a mark, a CR
    // LF pair or a multi-byte character falls across each boundary in some run.
    for (std::size_t cut = 0; cut <= input.size(); ++cut) {
      for (std::size_t second = cut; second <= input.size(); ++second) {
        InputNames names;
        std::vector<std::string> got = names.Add(input.substr(0, cut));
        for (auto& name : names.Add(input.substr(cut, second - cut))) got.push_back(name);
        for (auto& name : names.Add(input.substr(second))) got.push_back(name);
        for (auto& name : names.End()) got.push_back(name);
        ASSERT_EQ(got, whole) << testing::PrintToString(input) << " cut at " << cut << " and " << second;
      }
    }
  }
  // The first two bytes of a mark followed by other bytes are not a mark, so they stay at the
  // front of the name.
  EXPECT_EQ(NamesFromInput(kMarkStart + "x\n"), std::vector<std::string>{kMarkStart + "x"});
}

TEST(InputNames, GivesANameAsSoonAsItsLineHasEnded) {
  InputNames names;
  EXPECT_EQ(names.Add("Ab"), std::vector<std::string>{});
  // A CR alone does not end a line; the name waits for the LF that follows.
  EXPECT_EQ(names.Add("c\r"), std::vector<std::string>{});
  EXPECT_EQ(names.Add("\nx\n\ny"), (std::vector<std::string>{"Abc", "x"}));
  EXPECT_EQ(names.End(), std::vector<std::string>{"y"});
}

}  // namespace
