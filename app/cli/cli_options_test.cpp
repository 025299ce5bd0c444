#include "app/cli/cli_options.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <utility>

#include "app/constants.h"
#include "text/url_encode.h"

namespace {

// Arguments arrive as UTF-8; the sources' plain literals are GBK.
std::string U8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

// The UTF-8 byte-order mark, and its first two bytes.
const std::string kMark = "\xEF\xBB\xBF";
const std::string kMarkStart = "\xEF\xBB";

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
      // clang-format off
      {"rank.example.net", true}, {"127.0.0.1:8787", true}, {"localhost:1", true}, {"my_host-2:65535", true},
      {"", false},                {":80", false},           {"host:", false},      {"host:0", false},
      {"host:65536", false},      {"host:080a", false},     {"host:123456", false}, {"host/x", false},
      {"host?x", false},          {"user@host", false},     {"host:80:90", false},  {"a b", false},
      {"[::1]:80", false},
      // clang-format on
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
  EXPECT_EQ(NamesFromInput(kMarkStart + "x\n"), std::vector<std::string>{kMarkStart + "x"});
}

TEST(InputNames, GivesANameAsSoonAsItsLineHasEnded) {
  InputNames names;
  EXPECT_EQ(names.Add("Ab"), std::vector<std::string>{});
  EXPECT_EQ(names.Add("c\r"), std::vector<std::string>{});
  EXPECT_EQ(names.Add("\nx\n\ny"), (std::vector<std::string>{"Abc", "x"}));
  EXPECT_EQ(names.End(), std::vector<std::string>{"y"});
}

TEST(ReadSeconds, TakesAPositiveNumberOfSecondsUpToAnHour) {
  const struct {
    const char* text;
    std::optional<std::uint32_t> milliseconds;
  } cases[] = {
      // clang-format off
      {"120", 120000},     {"1", 1000},           {"0.5", 500},          {".5", 500},
      {"2.", 2000},        {"1.25", 1250},        {"0.001", 1},          {"0.0001", 1},  // rounded up
      {"1.0001", 1001},    {"1.000000", 1000},    {"3600", 3600000},     {"3600.0", 3600000},
      {"0003", 3000},      {"0", std::nullopt},   {"0.0", std::nullopt}, {"0.0000", std::nullopt},
      {"", std::nullopt},  {".", std::nullopt},   {"-1", std::nullopt},  {"+1", std::nullopt},
      {"1e3", std::nullopt}, {"1,5", std::nullopt}, {" 1", std::nullopt}, {"1 ", std::nullopt},
      {"1.2.3", std::nullopt}, {"3600.001", std::nullopt}, {"3601", std::nullopt},
      {"99999999999999999999", std::nullopt}, {"inf", std::nullopt}, {"nan", std::nullopt},
      // clang-format on
  };
  for (const auto& c : cases) EXPECT_EQ(ReadSeconds(c.text), c.milliseconds) << '"' << c.text << '"';
}

TEST(ProxyAddress, TakesHostAndPortWithOrWithoutTheHttpScheme) {
  const struct {
    const char* value;
    std::optional<Text> address;
  } cases[] = {
      {"proxy.lan:3128", "proxy.lan:3128"},
      {"http://proxy.lan:3128/", "proxy.lan:3128"},
      {"http://127.0.0.1:8080", "127.0.0.1:8080"},
      {"HTTP://p:1/", "p:1"},
      {"proxy.lan", std::nullopt},  // a port is needed
      {"http://proxy.lan/", std::nullopt},
      {"https://p:1/", std::nullopt},
      {"socks5://p:1", std::nullopt},
      {"http://user:pw@p:1/", std::nullopt},
      {"http://p:1/x", std::nullopt},
      {"http://p:1//", std::nullopt},
      {"p:0", std::nullopt},
      {"p:1/", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ProxyAddress(c.value), c.address) << c.value;
}

TEST(BypassesProxy, MatchesAHostOrItsDomainAsCurlDoes) {
  const struct {
    const char* noProxy;
    const char* host;
    bool bypasses;
  } cases[] = {
      {"*", "rank.example.net", true},
      {"example.net", "rank.example.net", true},
      {".example.net", "rank.example.net", true},
      {"example.net", "example.net", true},
      {"EXAMPLE.net", "Rank.Example.NET", true},
      {"localhost, 127.0.0.1", "127.0.0.1", true},
      {"a.lan,,  example.net ", "rank.example.net", true},
      {"ample.net", "rank.example.net", false},
      {"rank.example.net", "example.net", false},
      {"127.0.0.1", "127.0.0.10", false},
      {"127.0.0", "127.0.0.1", false},
      {"*.example.net", "rank.example.net", false},  // no wildcards but the lone "*"
      {"", "rank.example.net", false},
      {",", "rank.example.net", false},
      {".", "rank.example.net", false},
  };
  for (const auto& c : cases) EXPECT_EQ(BypassesProxy(c.noProxy, c.host), c.bypasses) << c.noProxy << " " << c.host;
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
      // clang-format off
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
      // clang-format on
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

TEST(ParseCommandLine, ReadsTheOptionsOfABatch) {
  const CliParse defaults = ParseCommandLine({"1", "a"}, "rank.example.net");
  ASSERT_TRUE(defaults.ok);
  EXPECT_EQ(defaults.command.jobs, 6);
  EXPECT_EQ(defaults.command.timeoutMilliseconds, kRankQueryDeadlineMilliseconds);
  EXPECT_FALSE(defaults.command.failFast || defaults.command.quiet || defaults.command.excel);
  EXPECT_FALSE(defaults.command.proxy);

  const CliParse parse = ParseCommandLine({"--jobs", "16", "--timeout=0.25", "--fail-fast", "--quiet", "--format",
                                           "csv", "--excel", "--proxy", "127.0.0.1:3128", "1", "a"},
                                          "rank.example.net");
  ASSERT_TRUE(parse.ok) << parse.error;
  EXPECT_EQ(parse.command.jobs, 16);
  EXPECT_EQ(parse.command.timeoutMilliseconds, 250u);
  EXPECT_TRUE(parse.command.failFast && parse.command.quiet && parse.command.excel);
  EXPECT_EQ(parse.command.proxy, Text("127.0.0.1:3128"));
  const CliParse one = ParseCommandLine({"--jobs=1", "--excel", "1", "a", "--format=csv"}, "h");
  ASSERT_TRUE(one.ok) << one.error;
  EXPECT_EQ(one.command.jobs, 1);
  EXPECT_TRUE(one.command.excel);
}

TEST(ParseCommandLine, TakesTheServiceAndTheProxyFromTheEnvironment) {
  const struct {
    std::vector<std::string> arguments;
    std::vector<std::pair<const char*, const char*>> environment;
    const char* service;
    std::optional<Text> proxy;
  } cases[] = {
      // clang-format off
      {{"1", "a"}, {}, "rank.example.net", std::nullopt},
      {{"1", "a"}, {{"LOLRANK_SERVICE", "127.0.0.1:8787"}}, "127.0.0.1:8787", std::nullopt},
      {{"1", "a"}, {{"LOLRANK_SERVICE", ""}}, "rank.example.net", std::nullopt},
      {{"--service", "h:1", "1", "a"}, {{"LOLRANK_SERVICE", "bad/value"}}, "h:1", std::nullopt},
      {{"1", "a"}, {{"http_proxy", "http://p.lan:3128/"}}, "rank.example.net", "p.lan:3128"},
      {{"1", "a"}, {{"HTTP_PROXY", "p.lan:3128"}}, "rank.example.net", "p.lan:3128"},
      {{"1", "a"}, {{"http_proxy", "a:1"}, {"HTTP_PROXY", "b:2"}}, "rank.example.net", "a:1"},
      {{"1", "a"}, {{"http_proxy", ""}, {"HTTP_PROXY", "b:2"}}, "rank.example.net", "b:2"},
      {{"--proxy", "c:3", "1", "a"}, {{"http_proxy", "a:1"}}, "rank.example.net", "c:3"},
      {{"--proxy", "c:3", "1", "a"}, {{"http_proxy", "not a proxy"}}, "rank.example.net", "c:3"},
      {{"1", "a"}, {{"http_proxy", "a:1"}, {"no_proxy", "example.net"}}, "rank.example.net", std::nullopt},
      {{"1", "a"}, {{"http_proxy", "a:1"}, {"NO_PROXY", "*"}}, "rank.example.net", std::nullopt},
      {{"1", "a"}, {{"http_proxy", "a:1"}, {"no_proxy", "other.net"}, {"NO_PROXY", "*"}}, "rank.example.net",
       "a:1"},
      {{"--service", "127.0.0.1:8787", "1", "a"}, {{"http_proxy", "a:1"}, {"no_proxy", "127.0.0.1"}},
       "127.0.0.1:8787", std::nullopt},
      // --proxy is not subject to no_proxy.
      {{"--proxy", "c:3", "1", "a"}, {{"no_proxy", "*"}}, "rank.example.net", "c:3"},
      {{"--proxy", "http://c:3/", "1", "a"}, {}, "rank.example.net", "c:3"},
      // Only a query reads the environment.
      {{"regions"}, {{"LOLRANK_SERVICE", "bad/value"}, {"http_proxy", "bad"}}, "rank.example.net", std::nullopt},
      // clang-format on
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments) + " " + testing::PrintToString(c.environment));
    const auto environment = [&c](const char* name) -> std::optional<std::string> {
      for (const auto& [key, value] : c.environment) {
        if (std::string(key) == name) return value;
      }
      return std::nullopt;
    };
    const CliParse parse = ParseCommandLine(c.arguments, "rank.example.net", environment);
    ASSERT_TRUE(parse.ok) << parse.error;
    EXPECT_EQ(parse.command.service, c.service);
    EXPECT_EQ(parse.command.proxy, c.proxy);
  }
}

TEST(ParseCommandLine, ABadValueInTheEnvironmentIsAUsageErrorThatNamesIt) {
  const struct {
    const char* name;
    const char* value;
    const char* error;
  } cases[] = {
      {"LOLRANK_SERVICE", "h/x", "环境变量 LOLRANK_SERVICE 应为 HOST 或 HOST:PORT（端口 1-65535），而不是：h/x"},
      {"http_proxy", "socks5://p:1",
       "环境变量 http_proxy 应为 HOST:PORT 或 http://HOST:PORT/（端口 1-65535），而不是：socks5://p:1"},
      {"HTTP_PROXY", "p.lan", "环境变量 HTTP_PROXY 应为 HOST:PORT 或 http://HOST:PORT/（端口 1-65535），而不是：p.lan"},
  };
  for (const auto& c : cases) {
    const auto environment = [&c](const char* name) -> std::optional<std::string> {
      if (std::string(name) == c.name) return std::string(c.value);
      return std::nullopt;
    };
    const CliParse parse = ParseCommandLine({"1", "a"}, "rank.example.net", environment);
    EXPECT_FALSE(parse.ok) << c.name;
    EXPECT_EQ(parse.error, c.error);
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
      {{"-h"}, Kind::kHelp},
      {{"-V"}, Kind::kVersion},
      {{"regions", "--format", "csv", "--excel"}, Kind::kListRegions},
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
      {{"--jobs", "0", "1", "a"}, "--jobs 应为 1 到 16 的整数，而不是：0"},
      {{"--jobs=17", "1", "a"}, "--jobs 应为 1 到 16 的整数，而不是：17"},
      {{"--jobs", "x", "1", "a"}, "--jobs 应为 1 到 16 的整数，而不是：x"},
      {{"--jobs", "-3", "1", "a"}, "--jobs 应为 1 到 16 的整数，而不是：-3"},
      {{"--jobs", "2.5", "1", "a"}, "--jobs 应为 1 到 16 的整数，而不是：2.5"},
      {{"--jobs", "", "1", "a"}, "--jobs 应为 1 到 16 的整数，而不是："},
      {{"1", "a", "--jobs"}, "选项缺少值：--jobs"},
      {{"--timeout", "0", "1", "a"}, "--timeout 应为大于 0、不超过 3600 的秒数（可带小数，如 0.5），而不是：0"},
      {{"--timeout=abc", "1", "a"}, "--timeout 应为大于 0、不超过 3600 的秒数（可带小数，如 0.5），而不是：abc"},
      {{"--timeout", "3601", "1", "a"}, "--timeout 应为大于 0、不超过 3600 的秒数（可带小数，如 0.5），而不是：3601"},
      {{"--proxy", "p.lan", "1", "a"}, "--proxy 应为 HOST:PORT 或 http://HOST:PORT/（端口 1-65535），而不是：p.lan"},
      {{"--proxy", "https://p:1/", "1", "a"},
       "--proxy 应为 HOST:PORT 或 http://HOST:PORT/（端口 1-65535），而不是：https://p:1/"},
      {{"--excel", "1", "a"}, "--excel 只能与 --format csv 同用。"},
      {{"--excel", "--format", "json", "1", "a"}, "--excel 只能与 --format csv 同用。"},
      {{"regions", "--excel"}, "--excel 只能与 --format csv 同用。"},
      {{"--fail-fast=yes", "1", "a"}, "未知的选项：--fail-fast=yes"},
      {{"-q", "1", "a"}, "未知的选项：-q"},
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
    EXPECT_EQ(parse.error,
              ConcatText("未知的大区：", shown, "\n大区可以写成编号、完整名称、地区名或网络名：\n", RegionList()));
  }
}

}  // namespace
