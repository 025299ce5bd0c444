#include "app/cli/cli_options.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "app/constants.h"
#include "text/url_encode.h"

namespace {

// Arguments arrive as UTF-8; the sources' plain literals are GBK.
std::string U8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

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

TEST(IsServiceAddress, TakesAHostAndAPortAndNothingElse) {
  const struct {
    const char* service;
    bool good;
  } cases[] = {
      {"rank.example.net", true}, {"127.0.0.1:8787", true}, {"localhost:1", true}, {"my_host-2:65535", true},
      {"", false},                {":80", false},           {"host:", false},      {"host:0", false},
      {"host:65536", false},      {"host:080a", false},     {"host:123456", false}, {"host/x", false},
      {"host?x", false},          {"user@host", false},     {"host:80:90", false},  {"a b", false},
      {"[::1]:80", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsServiceAddress(c.service), c.good) << c.service;
  }
}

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
      {"\xEF\xBB\xBF" "Abc\n", {"Abc"}},
      {"Abc\n\xEF\xBB\xBF" "x", {"Abc", "\xEF\xBB\xBF" "x"}},  // a mark later is part of a name
      {U8(u8"疾风剑豪\n小 明"), {U8(u8"疾风剑豪"), U8(u8"小 明")}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NamesFromInput(c.input), c.names) << testing::PrintToString(c.input);
  }
}

TEST(RegionList, NumbersTheItemsInListOrder) {
  const Text list = RegionList();
  EXPECT_EQ(list.substr(0, list.find('\n') + 1), " 1  艾欧尼亚 电信一\n");
  EXPECT_NE(list.find("\n20  教育网专区\n"), Text::npos);
  EXPECT_EQ(list.substr(list.rfind('\n', list.size() - 2) + 1), "26  皮城警备 电信十九\n");
  EXPECT_EQ(std::count(list.begin(), list.end(), '\n'), 26);
}

using Kind = CliCommand::Kind;

TEST(ParseCommandLine, ReadsAQuery) {
  const struct {
    std::vector<std::string> arguments;
    OutputFormat format;
    const char* service;
    int region;
    std::vector<std::string> names;
    bool fromInput;
  } cases[] = {
      {{"1", "Abc"}, OutputFormat::kText, "rank.example.net", 0, {"Abc"}, false},
      {{"--format", "json", "9", "Abc", "Faker Jr"}, OutputFormat::kJson, "rank.example.net", 8, {"Abc", "Faker Jr"},
       false},
      {{"--format=CSV", "--service=127.0.0.1:8787", U8(u8"电信一"), "Abc"}, OutputFormat::kCsv, "127.0.0.1:8787", 0,
       {"Abc"}, false},
      // Options may follow the region and the names.
      {{"26", "x", "--service", "h:1", "y", "--format", "text"}, OutputFormat::kText, "h:1", 25, {"x", "y"}, false},
      {{"2", "-"}, OutputFormat::kText, "rank.example.net", 1, {}, true},
      // After "--" everything is a name, even "-x" and "--help".
      {{"1", "--", "-x", "--help"}, OutputFormat::kText, "rank.example.net", 0, {"-x", "--help"}, false},
      // "regions" is a region argument when names follow it; an empty name is a name.
      {{"1", "regions", ""}, OutputFormat::kText, "rank.example.net", 0, {"regions", ""}, false},
      // The last of a repeated option counts.
      {{"--format", "csv", "--format", "json", "1", "a"}, OutputFormat::kJson, "rank.example.net", 0, {"a"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    const CliParse parse = ParseCommandLine(c.arguments, "rank.example.net");
    ASSERT_TRUE(parse.ok) << parse.error;
    EXPECT_EQ(parse.command.kind, Kind::kQuery);
    EXPECT_EQ(parse.command.format, c.format);
    EXPECT_EQ(parse.command.service, c.service);
    EXPECT_EQ(parse.command.region, c.region);
    EXPECT_EQ(parse.command.names, c.names);
    EXPECT_EQ(parse.command.namesFromInput, c.fromInput);
  }
}

TEST(ParseCommandLine, ReadsTheOtherCommands) {
  const struct {
    std::vector<std::string> arguments;
    Kind kind;
  } cases[] = {
      {{"regions"}, Kind::kListRegions},
      {{"--format", "json", "regions"}, Kind::kListRegions},
      {{"--help"}, Kind::kHelp},
      {{"1", "Abc", "--help"}, Kind::kHelp},
      {{"--version"}, Kind::kVersion},
      {{"--version", "--help"}, Kind::kHelp},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    const CliParse parse = ParseCommandLine(c.arguments, "rank.example.net");
    ASSERT_TRUE(parse.ok) << parse.error;
    EXPECT_EQ(parse.command.kind, c.kind);
  }
}

TEST(ParseCommandLine, SaysWhatIsWrongWithTheArguments) {
  const struct {
    std::vector<std::string> arguments;
    const char* error;
  } cases[] = {
      {{}, "缺少大区和游戏ID。"},
      {{"1"}, "缺少游戏ID。"},
      {{"--format"}, "选项缺少值：--format"},
      {{"1", "Abc", "--service"}, "选项缺少值：--service"},
      {{"--format", "xml", "1", "Abc"}, "--format 只能是 text、json 或 csv，而不是：xml"},
      {{"--service", "h/x", "1", "Abc"}, "--service 应为 HOST 或 HOST:PORT（端口 1-65535），而不是：h/x"},
      {{"--verbose", "1", "Abc"}, "未知的选项：--verbose"},
      {{"-v", "1", "Abc"}, "未知的选项：-v"},
      {{"--help=yes"}, "未知的选项：--help=yes"},
      {{"1", "Abc", "-"}, "- 表示从标准输入读取游戏ID，不能与其他游戏ID同用。"},
      {{"1", "-", "-"}, "- 表示从标准输入读取游戏ID，不能与其他游戏ID同用。"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    const CliParse parse = ParseCommandLine(c.arguments, "rank.example.net");
    EXPECT_FALSE(parse.ok);
    EXPECT_EQ(parse.error, c.error);
  }
}

TEST(ParseCommandLine, AnUnknownRegionListsTheRegionsThatWouldDo) {
  for (const std::string& region : {U8(u8"电信二十"), std::string("27"), std::string("\xFF")}) {
    SCOPED_TRACE(region);
    const CliParse parse = ParseCommandLine({region, "Abc"}, "rank.example.net");
    ASSERT_FALSE(parse.ok);
    const Text shown = region == "\xFF" ? "?" : region == "27" ? "27" : "电信二十";
    EXPECT_EQ(parse.error, ConcatText("未知的大区：", shown, "\n大区可以写成编号、完整名称、地区名或网络名：\n",
                                      RegionList()));
  }
}

}  // namespace
