#include "app/regions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "text/url_encode.h"

namespace {

// Arguments arrive as UTF-8; the sources' plain literals are GBK.
std::string U8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

TEST(RegionLabel, IsTheTextAfterTheLastSpace) {
  EXPECT_EQ(RegionLabel("艾欧尼亚 电信一"), "电信一");
  EXPECT_EQ(RegionLabel("皮城警备 电信十九"), "电信十九");
  EXPECT_EQ(RegionLabel("a b c"), "c");
  EXPECT_EQ(RegionLabel("教育网专区"), "");
  EXPECT_EQ(RegionLabel("ends with "), "");
  // Every item but the 20th carries a label.
  for (int i = 0; i < 26; ++i) {
    EXPECT_EQ(RegionLabel(constants::kRegions[i]).empty(), i == 19) << constants::kRegions[i];
  }
}

TEST(FindRegion, TakesANumberAWholeItemItsAreaOrItsNetworkLabel) {
  const struct {
    std::string argument;
    int region;
  } cases[] = {
      {"1", 0},
      {"26", 25},
      {" 2 ", 1},
      {"01", 0},
      {U8(u8"艾欧尼亚 电信一"), 0},
      {U8(u8"艾欧尼亚"), 0},
      {U8(u8"电信一"), 0},
      {U8(u8"弗雷尔卓德 网通三"), 8},
      {U8(u8"网通三"), 8},
      {U8(u8"  皮城警备\u3000"), 25},  // ASCII and full-width spaces around it
      {U8(u8"教育网专区"), 19},        // the item without a space is its own area
      // Not a region.
      {"0", -1},
      {"27", -1},
      {"1a", -1},
      {"-1", -1},
      {"", -1},
      {"  ", -1},
      {U8(u8"电信"), -1},
      {U8(u8"艾欧尼亚 电信二"), -1},
      {U8(u8"艾欧尼亚电信一"), -1},
      {U8(u8"\U0001F600"), -1},
      // Characters GBK writes as one high byte are no spaces to trim.
      {U8(u8" 1\uF8F5"), -1},
      {U8(u8"2\u20AC"), -1},
      {"\xFF", -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FindRegion(c.argument), c.region) << c.argument;
  }
}

TEST(FindRegion, EveryItemIsFoundByEachOfItsNames) {
  for (int i = 0; i < 26; ++i) {
    const Text item = constants::kRegions[i];
    SCOPED_TRACE(i + 1);
    EXPECT_EQ(FindRegion(std::to_string(i + 1)), i);
    EXPECT_EQ(FindRegion(AnsiToUtf8(item)), i);
    EXPECT_EQ(FindRegion(AnsiToUtf8(item.substr(0, item.find(' ')))), i);
    if (i != 19) {
      EXPECT_EQ(FindRegion(AnsiToUtf8(item.substr(item.rfind(' ') + 1))), i);
    }
  }
}

TEST(RegionList, NumbersTheItemsInListOrder) {
  const Text list = RegionList();
  EXPECT_EQ(list.substr(0, list.find('\n') + 1), " 1  艾欧尼亚 电信一\n");
  EXPECT_NE(list.find("\n20  教育网专区\n"), Text::npos);
  EXPECT_EQ(list.substr(list.rfind('\n', list.size() - 2) + 1), "26  皮城警备 电信十九\n");
  EXPECT_EQ(std::count(list.begin(), list.end(), '\n'), 26);
}

}  // namespace
