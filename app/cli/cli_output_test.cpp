/*
 * Checks each output format of app/cli/cli_output.h against hand-built results: text, JSON Lines
 * and CSV records, the CSV guard against formulas, the region listing and the standard-error line.
 * Two helpers fill a NameResult as a finished lookup would leave it: one answered with values, one
 * failed with a status. Tests either compare whole output strings or parse the JSON back and check
 * single keys. Expected records are written as u8 literals so they can be compared byte for byte
 * with the UTF-8 output.
 */
#include "app/cli/cli_output.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace {

// Records are UTF-8; the sources' plain literals are GBK.
std::string U8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

// Region 0 is the list's first item, "艾欧尼亚 电信一". Status 200 and found true mean every answered
// record carries http_status 200 and found true unless a test changes them.
NameResult Answered(const std::string& name, const Text& gbkName, RankValues values, int region = 0) {
  NameResult result;
  result.name = name;
  result.region = region;
  result.sent = true;
  result.gbkName = gbkName;
  result.lookup.status = RankStatus::kAnswered;
  result.lookup.values = std::move(values);
  result.lookup.httpStatus = 200;
  result.lookup.found = true;
  return result;
}

// Region 19 is the one item without a space, so its area is the whole item and its label is empty.
// gbkName is empty when the name was not sent, and found defaults to nullopt, which comes out as
// null.
NameResult Failed(const std::string& name, RankStatus status, bool sent = true, int httpStatus = 0,
                  std::optional<bool> found = std::nullopt) {
  NameResult result;
  result.name = name;
  result.region = 19;
  result.sent = sent;
  result.gbkName = sent ? name : "";
  result.lookup.status = status;
  result.lookup.httpStatus = httpStatus;
  result.lookup.found = found;
  return result;
}

// The five values in field order: tier, hidden_score, ranked_wins, ranked_win_rate, last_login.
const RankValues kAbc = {"钻石 II", "2345", "312", "54%", "2024-05-01 21:13"};

TEST(TextRecord, IsTheBoxsSixLinesThenAnEmptyOne) {
  EXPECT_EQ(
      TextRecord(Answered("Abc", "Abc", kAbc)),
      U8(u8"游戏ID：Abc\n段位 ：钻石 II\n隐藏分：2345\n排位胜场：312\n排位胜率：54%\n最近登录：2024-05-01 21:13\n\n"));
  // A name with a space, and {} gives five empty values: the box still has all six lines, each
  // label with nothing after it.
  EXPECT_EQ(TextRecord(Answered(U8(u8"小 明"), "小 明", {})),
            U8(u8"游戏ID：小 明\n段位 ：\n隐藏分：\n排位胜场：\n排位胜率：\n最近登录：\n\n"));
  // A huge value is cut as in the box.
  const Text huge(5000, 'x');
  const std::string record = TextRecord(Answered("a", "a", {huge, "", "", "", ""}));
  // A 5000-character value shows as its first 4000 characters plus the cut mark, then LF, since
  // TextRecord drops every CR.
  EXPECT_NE(record.find(U8(u8"段位 ：") + std::string(4000, 'x') + U8(u8"…\n")), std::string::npos);
  // A name without values writes nothing here; its error goes to standard error.
  for (const RankStatus status : {RankStatus::kUnreachable, RankStatus::kTooLarge, RankStatus::kTimedOut}) {
    // Each of these statuses makes ResultError non-empty, so TextRecord returns the empty string.
    EXPECT_EQ(TextRecord(Failed("Abc", status)), "");
  }
  // A name that was not sent gets the unencodable notice from ResultError whatever its status, so
  // nothing is written here either.
  EXPECT_EQ(TextRecord(Failed(U8(u8"\U0001F600"), RankStatus::kUnreachable, false)), "");
}

TEST(JsonRecord, IsOneObjectALineWithTheElevenKeys) {
  EXPECT_EQ(JsonRecord(Answered("Abc", "Abc", kAbc)),
            U8(u8R"({"name":"Abc","region":"艾欧尼亚 电信一","tier":"钻石 II","hidden_score":"2345",)"
               u8R"("ranked_wins":"312","ranked_win_rate":"54%","last_login":"2024-05-01 21:13","error":null,)"
               u8R"("error_code":null,"http_status":200,"found":true})"
               u8"\n"));
  // The five values are null, and http_status and found are null because httpStatus is 0 and found
  // is nullopt.
  EXPECT_EQ(JsonRecord(Failed("Abc", RankStatus::kUnreachable)),
            U8(u8R"({"name":"Abc","region":"教育网专区","tier":null,"hidden_score":null,"ranked_wins":null,)"
               u8R"("ranked_win_rate":null,"last_login":null,"error":"无法连接到查询服务器，请稍后再试。",)"
               u8R"("error_code":"unreachable","http_status":null,"found":null})"
               u8"\n"));
  // The service answered without the table: five empty values, found false.
  NameResult nobody = Answered("Nobody", "Nobody", {});
  // Fields checks only the status and sent, not found, so the values are still written as empty
  // strings.
  nobody.lookup.found = false;
  EXPECT_EQ(JsonRecord(nobody),
            U8(u8R"({"name":"Nobody","region":"艾欧尼亚 电信一","tier":"","hidden_score":"","ranked_wins":"",)"
               u8R"("ranked_win_rate":"","last_login":"","error":null,"error_code":null,"http_status":200,)"
               u8R"("found":false})"
               u8"\n"));
}

TEST(JsonRecord, EscapesWhatJsonMustAndKeepsValuesWhole) {
  // The quote, backslash, CR, LF, tab and control byte all need escaping in the dump; the markup
  // passes through as plain text.
  const Text odd = "a\"b\\c\r\nd\te\x01</td>";
  const Text huge(100000, 'y');
  // Region 25 is the last item; the 100000-character value shows that JSON, unlike the box, keeps
  // values whole.
  const std::string record = JsonRecord(Answered("\"q\"", "\"q\"", {odd, huge, "", "", "段"}, 25));
  ASSERT_EQ(record.back(), '\n');
  // The only LF is the final one, so the CR LF inside the value was escaped rather than written
  // raw.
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
  const nlohmann::json null;
  // http_status follows httpStatus whenever the name was sent and the status is non-zero, even for
  // a timeout. found stays null whenever it is nullopt, and both are null for the name that was
  // not sent.
  const struct {
    NameResult result;
    std::string error;
    std::string code;
    nlohmann::json httpStatus, found;
  } cases[] = {
      {Failed("a", RankStatus::kUnreachable), U8(u8"无法连接到查询服务器，请稍后再试。"), "unreachable", null, null},
      {Failed("a", RankStatus::kHostNotFound), U8(u8"找不到查询服务器，请检查网络后再试。"), "unreachable", null, null},
      {Failed("a", RankStatus::kTimedOut), U8(u8"查询服务器没有及时回复，请稍后再试。"), "timeout", null, null},
      {Failed("a", RankStatus::kTimedOut, true, 200), U8(u8"查询服务器没有及时回复，请稍后再试。"), "timeout", 200,
       null},
      {Failed("a", RankStatus::kHttpError, true, 503, false), U8(u8"查询服务器出错（HTTP 503），请稍后再试。"),
       "http_status", 503, false},
      {Failed("a", RankStatus::kIncomplete, true, 200, false), U8(u8"查询服务器的回复不完整，请稍后再试。"),
       "incomplete", 200, false},
      {Failed("a", RankStatus::kIncomplete), U8(u8"查询服务器的回复不完整，请稍后再试。"), "incomplete", null, null},
      {Failed("a", RankStatus::kTooLarge, true, 200), U8(u8"查询服务器的回复过大，已停止读取。"), "too_large", 200,
       null},
      {Failed(U8(u8"한"), RankStatus::kUnreachable, false), U8(u8"游戏ID中有 GBK 无法表示的字符，没有查询。"),
       "unencodable_name", null, null},
  };
  // Every failure leaves tier null and writes the name back as given.
  for (const auto& c : cases) {
    const auto object = nlohmann::json::parse(JsonRecord(c.result));
    EXPECT_EQ(object["error"], c.error);
    EXPECT_EQ(object["error_code"], c.code);
    EXPECT_EQ(object["http_status"], c.httpStatus) << c.code;
    EXPECT_EQ(object["found"], c.found) << c.code;
    EXPECT_EQ(object["name"], c.result.name);
    EXPECT_TRUE(object["tier"].is_null());
  }
  // A failing service whose page still held the values is an answer.
  NameResult withValues = Answered("a", "a", kAbc);
  // Values are chosen by status alone, so a 500 that still came with kAnswered writes its values
  // and no error.
  withValues.lookup.httpStatus = 500;
  const auto object = nlohmann::json::parse(JsonRecord(withValues));
  EXPECT_EQ(object["tier"], U8(u8"钻石 II"));
  EXPECT_TRUE(object["error"].is_null());
  EXPECT_TRUE(object["error_code"].is_null());
  EXPECT_EQ(object["http_status"], 500);
  EXPECT_EQ(object["found"], true);
  // A name that is not even UTF-8 is shown with U+FFFD, and stays valid JSON.
  // clang-format off
  const auto mangled = nlohmann::json::parse(JsonRecord(Failed("a\xFF" "b", RankStatus::kUnreachable, false)));
  // clang-format on
  EXPECT_EQ(mangled["name"], U8(u8"a\uFFFDb"));
}

// In an answered row the error and error_code cells are empty, because absent fields write
// nothing. found is written through dump as true or false.
TEST(Csv, HasAHeaderAndARowANameQuotedAsRfc4180Asks) {
  EXPECT_EQ(CsvHeader(),
            "name,region,tier,hidden_score,ranked_wins,ranked_win_rate,last_login,error,error_code,http_status,found"
            "\r\n");
  EXPECT_EQ(CsvRecord(Answered("Abc", "Abc", kAbc)),
            U8(u8"Abc,艾欧尼亚 电信一,钻石 II,2345,312,54%,2024-05-01 21:13,,,200,true\r\n"));
  // "a,b", the value with quotes, and the values with CR LF or LF are each quoted with inner
  // quotes doubled. The single space needs no quotes and stays as it is.
  EXPECT_EQ(CsvRecord(Answered("a,b", "a,b", {"say \"hi\"", "x\r\ny", "\n", "", " "})),
            U8(u8"\"a,b\",艾欧尼亚 电信一,\"say \"\"hi\"\"\",\"x\r\ny\",\"\n\",, ,,,200,true\r\n"));
  EXPECT_EQ(CsvRecord(Failed("Abc", RankStatus::kTimedOut)),
            U8(u8"Abc,教育网专区,,,,,,查询服务器没有及时回复，请稍后再试。,timeout,,\r\n"));
  // The 404 appears both inside the message and in the http_status cell.
  EXPECT_EQ(CsvRecord(Failed("Abc", RankStatus::kHttpError, true, 404, false)),
            U8(u8"Abc,教育网专区,,,,,,查询服务器出错（HTTP 404），请稍后再试。,http_status,404,false\r\n"));
}

TEST(Csv, ForExcelPutsAnApostropheBeforeWhatCouldStartAFormula) {
  const struct {
    std::string name;
    std::string cell;  // the name's cell in the row for Excel
  } cases[] = {
      {"=1+2", "'=1+2"},
      {"+86", "'+86"},
      {"-Rex-", "'-Rex-"},
      {"@SUM(A1)", "'@SUM(A1)"},
      {"\tx", "'\tx"},
      {"\rx", "\"'\rx\""},  // quoted for its CR, the apostrophe inside the quotes
      {"=a,b", "\"'=a,b\""},
      {"=\"q\"", "\"'=\"\"q\"\"\""},
      {"a=b", "a=b"},  // only the first character counts
      {" =x", " =x"},
      {"'x", "'x"},
      {U8(u8"小 明"), U8(u8"小 明")},
  };
  for (const auto& c : cases) {
    const NameResult result = Answered(c.name, c.name, kAbc);
    const std::string row = CsvRecord(result, true);
    // The name is the first cell, so the row's prefix up to its comma is the guarded cell.
    EXPECT_EQ(row.substr(0, c.cell.size() + 1), c.cell + ",") << testing::PrintToString(c.name);
    // The rest of the row is what plain CSV writes.
    const std::string plain = CsvRecord(result);
    // From the comma after the name on, the guarded row equals the plain one, because neither the
    // region nor kAbc's values start with a guarded character.
    EXPECT_EQ(row.substr(c.cell.size()), plain.substr(plain.find(U8(u8",艾欧尼亚")))) << c.name;
  }
  // Every cell is guarded, values and notices too; empty cells stay empty.
  EXPECT_EQ(CsvRecord(Answered("a", "a", {"-1", "+2", "=3", "@4", "5"}), true),
            U8(u8"a,艾欧尼亚 电信一,'-1,'+2,'=3,'@4,5,,,200,true\r\n"));
  // The error notice starts with a Chinese character, so only the name is guarded.
  EXPECT_EQ(CsvRecord(Failed("-x", RankStatus::kTimedOut), true),
            U8(u8"'-x,教育网专区,,,,,,查询服务器没有及时回复，请稍后再试。,timeout,,\r\n"));
  // The byte order mark is the three UTF-8 bytes EF BB BF.
  EXPECT_EQ(std::string(kUtf8ByteOrderMark), "\xEF\xBB\xBF");
}

// number is the index plus one: index 0 gives 1, 19 gives 20, 25 gives 26.
TEST(Regions, AreRecordsOfNumberItemAreaAndLabel) {
  // clang-format off
  EXPECT_EQ(RegionJsonRecord(0), U8(u8R"({"number":1,"item":"艾欧尼亚 电信一","area":"艾欧尼亚","label":"电信一"})"
                                    u8"\n"));
  // Index 19 has no space, so area is the whole item and label is the empty string.
  EXPECT_EQ(RegionJsonRecord(19), U8(u8R"({"number":20,"item":"教育网专区","area":"教育网专区","label":""})"
                                     u8"\n"));
  EXPECT_EQ(RegionJsonRecord(25),
            U8(u8R"({"number":26,"item":"皮城警备 电信十九","area":"皮城警备","label":"电信十九"})" u8"\n"));
  EXPECT_EQ(RegionCsvHeader(), "number,item,area,label\r\n");
  EXPECT_EQ(RegionCsvRecord(8), U8(u8"9,弗雷尔卓德 网通三,弗雷尔卓德,网通三\r\n"));
  // The empty label leaves the row ending in a comma before CR LF; nothing in it starts with a
  // guarded character.
  EXPECT_EQ(RegionCsvRecord(19, true), U8(u8"20,教育网专区,教育网专区,\r\n"));
  // clang-format on
}

TEST(ErrorLine, NamesTheNameTheServiceAndWhatWentWrong) {
  // A service that has a port is written as given, followed by ": ".
  EXPECT_EQ(ErrorLine(Failed("Abc", RankStatus::kUnreachable), "127.0.0.1:8787"),
            U8(u8"Abc: 127.0.0.1:8787: unreachable: 无法连接到查询服务器，请稍后再试。\n"));
  // A service without a colon gets ":80" added.
  EXPECT_EQ(ErrorLine(Failed("Abc", RankStatus::kHttpError, true, 503), "rank.example.net"),
            U8(u8"Abc: rank.example.net:80: http_status: 查询服务器出错（HTTP 503），请稍后再试。\n"));
  // Not being sent outweighs the status kAnswered: the code is unencodable_name, and the service
  // part is left out because nothing was asked.
  EXPECT_EQ(ErrorLine(Failed(U8(u8"\U0001F600"), RankStatus::kAnswered, false), "127.0.0.1:8787"),
            U8(u8"\U0001F600: unencodable_name: 游戏ID中有 GBK 无法表示的字符，没有查询。\n"));
}

}  // namespace
