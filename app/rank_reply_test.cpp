/*
 * Checks each rule of the reply's reading on its own, mostly as tables of cases whose text names
 * the failing case in the output. CutRankValues and HoldsAnyField get hand-made fragments of a
 * table, RankMessage and ShownValue the text the box shows, ReplyStatus and ReplyArrived raw
 * header text, and ReadRankReply each way an exchange can end. kFullReply and kEmptyMessage are
 * shared by several tests, so a change to either changes what many of them expect.
 */
#include "app/rank_reply.h"

#include <gtest/gtest.h>

namespace {

// The message for the name "Abc" with all five values empty: six bare labels, CR LF between lines
// and none after the last. Both RankMessage and RankLookupMessage of an answered lookup with no
// values must give it.
const Text kEmptyMessage = "游戏ID：Abc\r\n段位 ：\r\n隐藏分：\r\n排位胜场：\r\n排位胜率：\r\n最近登录：";

// A reply the way the service lays it out: one row per field, the header cell
// ending its line, the value cell on the next.
const Text kFullReply =
    "<html><head><meta charset=\"utf-8\"></head><body>\r\n<table>\r\n"
    "<tr>\r\n  <td>段位</td>\r\n  <td>钻石 II</td>\r\n</tr>\r\n"
    "<tr>\r\n  <td>隐藏分</td>\r\n  <td>2345</td>\r\n</tr>\r\n"
    "<tr>\r\n  <td>排位胜场</td>\r\n  <td>312</td>\r\n</tr>\r\n"
    "<tr>\r\n  <td>排位胜率</td>\r\n  <td>54%</td>\r\n</tr>\r\n"
    "<tr>\r\n  <td>最近登录</td>\r\n  <td>2024-05-01 21:13</td>\r\n</tr>\r\n"
    "</table></body></html>\r\n";

// Each case shows one rule of the cut: the marker must end its line with CR LF, the value cell is
// matched only as a plain small-letter "<td>", and a miss empties that field alone. For "two <td>
// in one cut" the cut is "<td>a<td>b", and the text after its last "<td>" is "b".
TEST(CutRankValues, TakesEachValueFromTheCellBehindItsHeaderLine) {
  const RankValues full = {"钻石 II", "2345", "312", "54%", "2024-05-01 21:13"};
  // All five values empty, the result whenever no marker is matched.
  const RankValues none = {};
  struct Case {
    const char* what;
    Text reply;
    RankValues values;
  } cases[] = {
      {"full table", kFullReply, full},
      {"worked example", "<td>段位</td>\r\n    <td>V</td>", {"V", "", "", "", ""}},
      {"empty reply", "", none},
      {"marker in capitals", "<TD>段位</TD>\r\n<td>V</td>", {"V", "", "", "", ""}},
      {"value cell in capitals", "<td>段位</td>\r\n<TD>V</TD>", none},
      {"value cell with attributes", "<td>段位</td>\r\n<td class=\"v\">V</td>", none},
      {"two <td> in one cut", "<td>段位</td>\r\n<td>a<td>b</td>", {"b", "", "", "", ""}},
      {"markup inside a value", "<td>段位</td>\r\n<td><b>V</b></td>", {"<b>V</b>", "", "", "", ""}},
      {"marker twice", "<td>段位</td>\r\n<td>1</td><td>段位</td>\r\n<td>2</td>", {"1", "", "", "", ""}},
      {"value on the marker's line", "<td>段位</td><td>V</td>\r\n", none},
      {"marker without </td> behind it",
       "<td>隐藏分</td>\r\n<td>9</td>\r\n<td>段位</td>\r\n<td>V",
       {"", "9", "", "", ""}},
      {"value cell right after the marker", "<td>最近登录</td>\r\n<td></td>", none},
      {"entities stay", "<td>排位胜率</td>\r\n<td>50&#37;&nbsp;</td>", {"", "", "", "50&#37;&nbsp;", ""}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CutRankValues(c.reply), c.values) << c.what;
  }
}

// Both replies must come back with nothing. Once every CR is removed, no marker ends with CR LF.
// The same characters in UTF-8 are not the bytes of the markers the cut looks for.
TEST(CutRankValues, FindsNothingInLfOnlyOrUndecodedUtf8Replies) {
  Text lfOnly = kFullReply;
  // Erases only the CR of each CR LF. The search resumes at the LF, now at `at`, so each pair is
  // met once.
  for (auto at = lfOnly.find("\r\n"); at != Text::npos; at = lfOnly.find("\r\n", at)) lfOnly.erase(at, 1);
  EXPECT_EQ(CutRankValues(lfOnly), RankValues{});

  // The same table left in UTF-8 (a reply that did not declare its charset).
  const char8_t utf8[] = u8"<td>段位</td>\r\n<td>V</td>\r\n<td>隐藏分</td>\r\n<td>1</td>";
  // The char8_t text needs the cast before it can be taken into Text as plain bytes.
  EXPECT_EQ(CutRankValues(Text(reinterpret_cast<const char*>(utf8))), RankValues{});
}

// A RankValues given fewer elements fills the rest with empty Text, so those labels stay bare.
TEST(RankMessage, HasSixLinesWithTheFullWidthColons) {
  EXPECT_EQ(RankMessage("Abc", {"钻石 II", "2345", "312", "54%", "2024-05-01 21:13"}),
            "游戏ID：Abc\r\n段位 ：钻石 II\r\n隐藏分：2345\r\n排位胜场：312\r\n排位胜率：54%\r\n"
            "最近登录：2024-05-01 21:13");
  EXPECT_EQ(RankMessage("Abc", {}), kEmptyMessage);
  // An empty name leaves the first label bare, like the values.
  EXPECT_EQ(RankMessage("", {}), "游戏ID：\r\n段位 ：\r\n隐藏分：\r\n排位胜场：\r\n排位胜率：\r\n最近登录：");
  // The name is shown exactly as typed.
  EXPECT_EQ(RankMessage(" 小 明 ", {"V"}),
            "游戏ID： 小 明 \r\n段位 ：V\r\n隐藏分：\r\n排位胜场：\r\n排位胜率：\r\n最近登录：");
}

// The code is read only from the very start of the text. A leading blank, a header before the
// status line, a missing code, a non-digit or a two-digit code each give 0.
TEST(ReplyStatus, ReadsTheCodeOfTheStatusLine) {
  // 5000 spaces with no status line in them, as a send that got no answer leaves the header
  // buffer.
  const Text blank(5000, ' ');  // the header buffer a failed send leaves behind
  struct Case {
    Text rawHeaders;
    int status;
  } cases[] = {
      {"", 0},     // a handle could not be opened
      {blank, 0},  // connection refused, host not found
      {"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", 200},
      {"HTTP/1.1 503 Service Unavailable\r\n\r\n", 503},
      {"HTTP/1.0 404 Not Found", 404},  // a header block that broke off
      {"HTTP/1.1\r\n", 0},
      {"HTTP/1.1 2x0 OK\r\n", 0},
      {"HTTP/1.1 20\r\n", 0},
      {"Content-Type: text/html\r\nHTTP/1.1 200 OK\r\n", 0},
      {"  HTTP/1.1 200 OK", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReplyStatus(c.rawHeaders), c.status) << "[" << c.rawHeaders.substr(0, 40) << "]";
    // With an empty body, ReplyArrived is true exactly when a status code was read.
    EXPECT_EQ(ReplyArrived(c.rawHeaders, ""), c.status != 0);
  }
  // A body counts as a reply even when the header text did not fit its buffer.
  EXPECT_TRUE(ReplyArrived(blank, "<td>段位</td>"));
}

// A marker counts only with its CR LF behind it, and it may be in any ASCII case.
TEST(HoldsAnyField, LooksForAnyMarkerWithItsLineEnd) {
  EXPECT_TRUE(HoldsAnyField(kFullReply));
  EXPECT_TRUE(HoldsAnyField("<TD>最近登录</TD>\r\n"));
  EXPECT_FALSE(HoldsAnyField("<td>段位</td><td>V</td>"));
  EXPECT_FALSE(HoldsAnyField("<html>503 Service Unavailable</html>"));
  EXPECT_FALSE(HoldsAnyField(""));
}

// Each row gives the body, the raw headers and the WebOutcome, then the lookup expected. As the
// rows use it, a true first member of the WebOutcome means the size limit was passed.
TEST(ReadRankReply, TellsHowTheQueryEnded) {
  using E = WebEnding;
  // A status line of 200 followed by an empty header block.
  const Text ok = "HTTP/1.1 200 OK\r\n\r\n";
  const Text blank(5000, ' ');
  const Text errorPage = "<html><body><h1>Service Unavailable</h1></body></html>";
  // The first rows of the table, cut off inside the second value.
  const Text partial = kFullReply.substr(0, kFullReply.find("2345") + 2);
  const RankValues full = {"钻石 II", "2345", "312", "54%", "2024-05-01 21:13"};
  const RankValues firstOnly = {"钻石 II"};
  // No value: the rows where no reply was taken in or a limit or the deadline came first. There
  // found stays empty even when kFullReply had arrived.
  const std::optional<bool> none;
  struct Case {
    const char* what;
    Text reply, rawHeaders;
    WebOutcome exchange;
    RankStatus status;
    RankValues values;
    int httpStatus;
    std::optional<bool> found;
  } cases[] = {
      // clang-format off
      {"full reply", kFullReply, ok, {false, E::kComplete}, RankStatus::kAnswered, full, 200, true},
      {"a page without the table", "<html>Nobody</html>", ok, {false, E::kComplete}, RankStatus::kAnswered, {}, 200, false},
      {"empty page", "", ok, {false, E::kComplete}, RankStatus::kAnswered, {}, 200, false},
      {"a redirect not followed", "", "HTTP/1.1 302 Found\r\nLocation: https://x/\r\n\r\n", {},
       RankStatus::kAnswered, {}, 302, false},
      // An error status is the service's failure, unless its page holds values.
      {"503 page", errorPage, "HTTP/1.1 503 Service Unavailable\r\n\r\n", {}, RankStatus::kHttpError, {}, 503,
       false},
      {"404 without a body", "", "HTTP/1.1 404 Not Found\r\n\r\n", {}, RankStatus::kHttpError, {}, 404, false},
      {"500 page with the table", kFullReply, "HTTP/1.1 500 Internal Server Error\r\n\r\n", {},
       RankStatus::kAnswered, full, 500, true},
      {"503 page that broke off", errorPage, "HTTP/1.1 503 Service Unavailable\r\n\r\n",
       {false, E::kBrokenOff}, RankStatus::kHttpError, {}, 503, false},
      // A reply that broke off shows what it holds, or says it is incomplete.
      {"broke off before the table", "<html><body>", ok, {false, E::kBrokenOff},
       RankStatus::kIncomplete, {}, 200, false},
      {"broke off inside the headers", "", "HTTP/1.1 200 OK\r\nContent-Ty", {false, E::kBrokenOff},
       RankStatus::kIncomplete, {}, 200, false},
      {"broke off inside the table", partial, ok, {false, E::kBrokenOff}, RankStatus::kAnswered,
       firstOnly, 200, true},
      {"hung up without a word", "", blank, {false, E::kBrokenOff}, RankStatus::kIncomplete, {}, 0,
       none},
      // Silence: the transport's own time-out.
      {"silent after the request", "", blank, {false, E::kSilent}, RankStatus::kTimedOut, {}, 0, none},
      {"silent after the headers", "", ok, {false, E::kSilent}, RankStatus::kTimedOut, {}, 200, false},
      // No reply at all.
      {"no handle", "", "", {false, E::kNotConnected}, RankStatus::kUnreachable, {}, 0, none},
      {"refused", "", blank, {false, E::kNotConnected}, RankStatus::kUnreachable, {}, 0, none},
      {"host not found", "", blank, {false, E::kHostNotFound}, RankStatus::kHostNotFound, {}, 0, none},
      // The limits come first, the deadline before them all.
      {"too large", kFullReply, ok, {true, E::kUnderway}, RankStatus::kTooLarge, {}, 200, none},
      {"too slow, something arrived", kFullReply, ok, {false, E::kTimedOut}, RankStatus::kTimedOut, {},
       200, none},
      {"too slow, nothing arrived", "", blank, {false, E::kTimedOut}, RankStatus::kTimedOut, {}, 0, none},
      {"time ran out while the body was long", kFullReply, ok, {true, E::kTimedOut},
       RankStatus::kTimedOut, {}, 200, none},
      {"called off", "", blank, {false, E::kCalledOff}, RankStatus::kCancelled, {}, 0, none},
      // clang-format on
  };
  for (const Case& c : cases) {
    const RankLookup lookup = ReadRankReply(c.reply, c.rawHeaders, c.exchange);
    EXPECT_EQ(lookup.status, c.status) << c.what;
    EXPECT_EQ(lookup.values, c.values) << c.what;
    EXPECT_EQ(lookup.httpStatus, c.httpStatus) << c.what;
    EXPECT_EQ(lookup.found, c.found) << c.what;
  }
}

TEST(RankLookupMessage, ShowsTheValuesOrTheNoticeOfHowTheQueryEnded) {
  const RankValues full = {"钻石 II", "2345", "312", "54%", "2024-05-01 21:13"};
  struct Case {
    RankStatus status;
    int httpStatus;
    const char* message;
  } cases[] = {
      {RankStatus::kUnreachable, 0, "无法连接到查询服务器，请稍后再试。"},
      {RankStatus::kHostNotFound, 0, "找不到查询服务器，请检查网络后再试。"},
      {RankStatus::kTimedOut, 0, "查询服务器没有及时回复，请稍后再试。"},
      {RankStatus::kHttpError, 503, "查询服务器出错（HTTP 503），请稍后再试。"},
      {RankStatus::kHttpError, 404, "查询服务器出错（HTTP 404），请稍后再试。"},
      {RankStatus::kIncomplete, 200, "查询服务器的回复不完整，请稍后再试。"},
      {RankStatus::kTooLarge, 200, "查询服务器的回复过大，已停止读取。"},
      {RankStatus::kCancelled, 0, "查询已取消。"},
  };
  for (const Case& c : cases) {
    // A default lookup with only status and httpStatus set, so its values stay empty.
    RankLookup lookup;
    lookup.status = c.status;
    lookup.httpStatus = c.httpStatus;
    EXPECT_EQ(RankLookupMessage("Abc", lookup), c.message);
    // The notice depends only on status and, for kHttpError, on httpStatus, which is written into
    // it.
    EXPECT_EQ(RankStatusMessage(lookup), c.message);
  }
  // An answered lookup gets no notice and shows its values, or kEmptyMessage when it has none.
  RankLookup answered;
  answered.status = RankStatus::kAnswered;
  EXPECT_EQ(RankLookupMessage("Abc", answered), kEmptyMessage);
  EXPECT_EQ(RankStatusMessage(answered), "");
  answered.values = full;
  answered.httpStatus = 500;  // a failing service whose page still held the values
  EXPECT_EQ(RankLookupMessage("Abc", answered),
            "游戏ID：Abc\r\n段位 ：钻石 II\r\n隐藏分：2345\r\n排位胜场：312\r\n排位胜率：54%\r\n"
            "最近登录：2024-05-01 21:13");
}

// ShownValue counts characters, not bytes. A byte 0x80-0xFF and the byte after it make one
// character, and a value over kShownCharacters characters gets "…" after its first 4000.
TEST(ShownValue, CutsLongValuesAtACharacterBoundaryAndMarksThem) {
  // Exactly at the limit, so it is shown whole without "…".
  const Text ascii4000(4000, 'x');
  // 8000 bytes but 4000 two-byte characters, so it is still within the limit.
  const Text chinese4000 = [] {
    Text t;
    for (int i = 0; i < 4000; ++i) t += "段";
    return t;
  }();
  // In "mixed", 3999 'a' plus "段" make 4000 characters, and 'b' is the 4001st, so "…" takes its
  // place.
  struct Case {
    const char* what;
    Text value, shown;
  } cases[] = {
      {"empty", "", ""},
      {"short", "钻石 II", "钻石 II"},
      {"exactly 4000 one-byte characters", ascii4000, ascii4000},
      {"4001 one-byte characters", ascii4000 + "y", ascii4000 + "…"},
      {"exactly 4000 two-byte characters", chinese4000, chinese4000},
      {"4001 two-byte characters", chinese4000 + "位", chinese4000 + "…"},
      // The 4000th character is two bytes long: it is kept whole.
      {"mixed", Text(3999, 'a') + "段b", Text(3999, 'a') + "段…"},
      // A lead byte without its second byte at the very end counts as one character.
      {"cut character at the end", Text(3999, 'a') + "\xB6", Text(3999, 'a') + "\xB6"},
      {"cut character after the limit", Text(4000, 'a') + "\xB6", Text(4000, 'a') + "…"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ShownValue(c.value), c.shown) << c.what;
  }
  // In the message every value is shown that way; the name is shown whole.
  const Text message = RankMessage(Text(5000, 'n'), {Text(5000, 'v')});
  // Finding this whole prefix proves both rules together: the 5000-byte name is kept whole, and
  // the value stops at 4000 bytes followed by "…".
  EXPECT_NE(message.find("游戏ID：" + Text(5000, 'n') + "\r\n段位 ：" + Text(4000, 'v') + "…\r\n"), Text::npos);
}

}  // namespace
