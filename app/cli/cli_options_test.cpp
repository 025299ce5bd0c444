/*
 * Table-driven checks of ReadSeconds and ParseCommandLine. Each case feeds arguments, and for some
 * an environment lookup built from name and value pairs, then compares the parsed command or the
 * exact error text. The default service passed in is what a query gets when neither an option nor
 * a variable names another.
 */
#include "app/cli/cli_options.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/regions.h"

namespace {

// Arguments arrive as UTF-8; the sources' plain literals are GBK.
std::string U8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

// The cases cover rounding below a millisecond, both sides of the 3600-second limit, leading
// zeros, and forms such as "1e3", "inf" and "+1" that a general number parser might take.
TEST(ReadSeconds, TakesAPositiveNumberOfSecondsUpToAnHour) {
  const struct {
    const char* text;
    // An empty optional means the text is refused.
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

using Kind = CliCommand::Kind;

// A region given by number maps to index number minus one ("9" gives 8, "26" gives 25). A region
// given by name also resolves, here to index 0. Names keep their inner spaces, and an empty name
// counts as a name.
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
    // No environment is passed, so the service is always the default given here unless --service
    // names another.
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
  // The expected default job count of 6 is the value of constants::kCliDefaultJobs.
  const CliParse defaults = ParseCommandLine({"1", "a"}, "rank.example.net");
  ASSERT_TRUE(defaults.ok);
  EXPECT_EQ(defaults.command.jobs, 6);
  EXPECT_EQ(defaults.command.timeoutMilliseconds, kRankQueryDeadlineMilliseconds);
  EXPECT_FALSE(defaults.command.failFast || defaults.command.quiet || defaults.command.excel);
  EXPECT_FALSE(defaults.command.proxy);

  // Every batch option in one call; "--timeout=0.25" comes out as 250 ms.
  const CliParse parse = ParseCommandLine({"--jobs", "16", "--timeout=0.25", "--fail-fast", "--quiet", "--format",
                                           "csv", "--excel", "--proxy", "127.0.0.1:3128", "1", "a"},
                                          "rank.example.net");
  ASSERT_TRUE(parse.ok) << parse.error;
  EXPECT_EQ(parse.command.jobs, 16);
  EXPECT_EQ(parse.command.timeoutMilliseconds, 250u);
  EXPECT_TRUE(parse.command.failFast && parse.command.quiet && parse.command.excel);
  EXPECT_EQ(parse.command.proxy, Text("127.0.0.1:3128"));
  // "--excel" passes even though "--format=csv" comes after it, because the excel check runs after
  // the loop.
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
    // The lookup answers from the case's pairs and gives no value for any other name, which stands
    // for an unset variable.
    const auto environment = [&c](const char* name) -> std::optional<std::string> {
      for (const auto& [key, value] : c.environment) {
        if (std::string(key) == name) return value;
      }
      return std::nullopt;
    };
    const CliParse parse = ParseCommandLine(c.arguments, "rank.example.net", environment);
    ASSERT_TRUE(parse.ok) << parse.error;
    EXPECT_EQ(parse.command.service, c.service);
    // The proxy is compared as an optional, so "no proxy" and an empty proxy would differ.
    EXPECT_EQ(parse.command.proxy, c.proxy);
  }
}

// Each case sets only the one variable whose value is bad, and the message must name that variable
// and quote its value.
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

// "--help" anywhere, even after a full query, gives the help command, and with both flags help
// wins whatever their order. "regions" with csv and "--excel" is accepted.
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

// Each case compares the exact message. A value-taking option at the end lacks its value; "-v" and
// "-q" are not short forms; a flag written with "=" is unknown; "--jobs" refuses empty, signed and
// decimal values; "--excel" needs csv even for regions.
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
    // parse.error is compared even though ok is false, because the error text is the only output
    // of a failed parse.
    EXPECT_EQ(parse.error, c.error);
  }
}

// An unknown region, whether a name, the number "27" or a byte GBK cannot hold, gives a message
// that also lists the regions that would be accepted.
TEST(ParseCommandLine, AnUnknownRegionListsTheRegionsThatWouldDo) {
  for (const std::string& region : {U8(u8"电信二十"), std::string("27"), std::string("\xFF")}) {
    SCOPED_TRACE(region);
    const CliParse parse = ParseCommandLine({region, "Abc"}, "rank.example.net");
    ASSERT_FALSE(parse.ok);
    // The expected text follows Quoted: the byte 0xFF shows as "?", and the other two show as
    // written.
    const Text shown = region == "\xFF" ? "?" : region == "27" ? "27" : "电信二十";
    EXPECT_EQ(parse.error,
              ConcatText("未知的大区：", shown, "\n大区可以写成编号、完整名称、地区名或网络名：\n", RegionList()));
  }
}

}  // namespace
