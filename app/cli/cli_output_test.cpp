#include "app/cli/cli_output.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace {

// Records are UTF-8; the sources' plain literals are GBK.
std::string U8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

NameResult Answered(const std::string& name, const Text& gbkName, RankValues values, int region = 0) {
  NameResult result;
  result.name = name;
  result.region = region;
  result.sent = true;
  result.gbkName = gbkName;
  result.lookup.status = RankStatus::kAnswered;
  result.lookup.values = std::move(values);
  return result;
}

NameResult Failed(const std::string& name, RankStatus status, bool sent = true) {
  NameResult result;
  result.name = name;
  result.region = 19;
  result.sent = sent;
  result.gbkName = sent ? name : "";
  result.lookup.status = status;
  return result;
}

const RankValues kAbc = {"钻石 II", "2345", "312", "54%", "2024-05-01 21:13"};

TEST(TextRecord, IsTheBoxsSixLinesThenAnEmptyOne) {
  EXPECT_EQ(TextRecord(Answered("Abc", "Abc", kAbc)),
            U8(u8"游戏ID：Abc\n段位 ：钻石 II\n隐藏分：2345\n排位胜场：312\n排位胜率：54%\n最近登录：2024-05-01 21:13\n\n"));
  EXPECT_EQ(TextRecord(Answered(U8(u8"小 明"), "小 明", {})),
            U8(u8"游戏ID：小 明\n段位 ：\n隐藏分：\n排位胜场：\n排位胜率：\n最近登录：\n\n"));
  // A huge value is cut as in the box.
  const Text huge(5000, 'x');
  const std::string record = TextRecord(Answered("a", "a", {huge, "", "", "", ""}));
  EXPECT_NE(record.find(U8(u8"段位 ：") + std::string(4000, 'x') + U8(u8"…\n")), std::string::npos);
  // A name without values writes nothing here; its error goes to standard error.
  for (const RankStatus status : {RankStatus::kUnreachable, RankStatus::kTooLarge, RankStatus::kTimedOut}) {
    EXPECT_EQ(TextRecord(Failed("Abc", status)), "");
  }
  EXPECT_EQ(TextRecord(Failed(U8(u8"\U0001F600"), RankStatus::kUnreachable, false)), "");
}

TEST(JsonRecord, IsOneObjectALineWithTheEightKeys) {
  EXPECT_EQ(JsonRecord(Answered("Abc", "Abc", kAbc)),
            U8(u8R"({"name":"Abc","region":"艾欧尼亚 电信一","tier":"钻石 II","hidden_score":"2345",)"
               u8R"("ranked_wins":"312","ranked_win_rate":"54%","last_login":"2024-05-01 21:13","error":null})"
               u8"\n"));
  EXPECT_EQ(JsonRecord(Failed("Abc", RankStatus::kUnreachable)),
            U8(u8R"({"name":"Abc","region":"教育网专区","tier":null,"hidden_score":null,"ranked_wins":null,)"
               u8R"("ranked_win_rate":null,"last_login":null,"error":"无法连接到查询服务器，请稍后再试。"})"
               u8"\n"));
}

TEST(JsonRecord, EscapesWhatJsonMustAndKeepsValuesWhole) {
  const Text odd = "a\"b\\c\r\nd\te\x01</td>";
  const Text huge(100000, 'y');
  const std::string record = JsonRecord(Answered("\"q\"", "\"q\"", {odd, huge, "", "", "段"}, 25));
  ASSERT_EQ(record.back(), '\n');
  EXPECT_EQ(record.find('\n'), record.size() - 1) << "one line";
  const auto object = nlohmann::json::parse(record);
  EXPECT_EQ(object["name"], "\"q\"");
  EXPECT_EQ(object["region"], U8(u8"皮城警备 电信十九"));
  EXPECT_EQ(object["tier"], odd);
  EXPECT_EQ(object["hidden_score"], huge);
  EXPECT_EQ(object["last_login"], U8(u8"段"));
  EXPECT_TRUE(object["error"].is_null());
}

TEST(JsonRecord, NamesTheErrorOfEachKindOfFailure) {
  const struct {
    NameResult result;
    std::string error;
  } cases[] = {
      {Failed("a", RankStatus::kUnreachable), U8(u8"无法连接到查询服务器，请稍后再试。")},
      {Failed("a", RankStatus::kTimedOut), U8(u8"查询服务器没有及时回复，请稍后再试。")},
      {Failed("a", RankStatus::kTooLarge), U8(u8"查询服务器的回复过大，已停止读取。")},
      {Failed(U8(u8"한"), RankStatus::kUnreachable, false), U8(u8"游戏ID中有 GBK 无法表示的字符，没有查询。")},
  };
  for (const auto& c : cases) {
    const auto object = nlohmann::json::parse(JsonRecord(c.result));
    EXPECT_EQ(object["error"], c.error);
    EXPECT_EQ(object["name"], c.result.name);
    EXPECT_TRUE(object["tier"].is_null());
  }
  // A name that is not even UTF-8 is shown with U+FFFD, and stays valid JSON.
  const auto object = nlohmann::json::parse(JsonRecord(Failed("a\xFF" "b", RankStatus::kUnreachable, false)));
  EXPECT_EQ(object["name"], U8(u8"a\uFFFDb"));
}

TEST(Csv, HasAHeaderAndARowANameQuotedAsRfc4180Asks) {
  EXPECT_EQ(CsvHeader(), "name,region,tier,hidden_score,ranked_wins,ranked_win_rate,last_login,error\r\n");
  EXPECT_EQ(CsvRecord(Answered("Abc", "Abc", kAbc)),
            U8(u8"Abc,艾欧尼亚 电信一,钻石 II,2345,312,54%,2024-05-01 21:13,\r\n"));
  EXPECT_EQ(CsvRecord(Answered("a,b", "a,b", {"say \"hi\"", "x\r\ny", "\n", "", " "})),
            U8(u8"\"a,b\",艾欧尼亚 电信一,\"say \"\"hi\"\"\",\"x\r\ny\",\"\n\",, ,\r\n"));
  EXPECT_EQ(CsvRecord(Failed("Abc", RankStatus::kTimedOut)),
            U8(u8"Abc,教育网专区,,,,,,查询服务器没有及时回复，请稍后再试。\r\n"));
}

TEST(ExitStatus, IsThreeForAnUnreachableServiceOneForOtherFailures) {
  EXPECT_EQ(ResultExitStatus(Answered("a", "a", {})), 0);
  EXPECT_EQ(ResultExitStatus(Failed("a", RankStatus::kUnreachable)), 3);
  EXPECT_EQ(ResultExitStatus(Failed("a", RankStatus::kTimedOut)), 3);
  EXPECT_EQ(ResultExitStatus(Failed("a", RankStatus::kTooLarge)), 1);
  EXPECT_EQ(ResultExitStatus(Failed("a", RankStatus::kAnswered, false)), 1);
  const int table[][3] = {{0, 0, 0}, {0, 1, 1}, {1, 0, 1}, {1, 3, 3}, {3, 1, 3}, {0, 3, 3}, {3, 0, 3}};
  for (const auto& row : table) EXPECT_EQ(WorseExitStatus(row[0], row[1]), row[2]) << row[0] << " " << row[1];
}

TEST(ErrorLine, NamesTheNameAndWhatWentWrong) {
  EXPECT_EQ(ErrorLine(Failed("Abc", RankStatus::kUnreachable)), U8(u8"Abc: 无法连接到查询服务器，请稍后再试。\n"));
  EXPECT_EQ(ErrorLine(Failed(U8(u8"\U0001F600"), RankStatus::kAnswered, false)),
            U8(u8"\U0001F600: 游戏ID中有 GBK 无法表示的字符，没有查询。\n"));
}

}  // namespace
