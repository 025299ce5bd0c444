// The rank reply: the cutter CutRankValues, ShownValue, the message builder
// RankMessage and the lookup's reading of a reply (ReadRankReply,
// RankLookupMessage), on any reply and on replies laid out as the service
// lays them out.
//
// Input: option bit 0: whether the reply was cut for size; 2: long values
// (each value starts with enough letters to pass the 4000 characters the box
// shows, less the byte after the option byte); 4-6: how the transport says
// the exchange ended (the eight endings, past its deadline and called off
// among them). 1, 3 and 7 unused. Fields, separated by zero bytes: a raw reply, the raw header
// text, the player name, a text before the table, then for each of the five fields the text between its header cell and
// its value cell, and its value.
//
// Checked: on the raw reply, each value equals the reference cut and holds no
// "</td>" where a search would see one. A table built from the given pieces
// cuts back to each value whose piece, value and all, holds no "</td>" (in
// any case) and whose value holds no "<td>", as long as no earlier text
// repeats its header cell. A shown value is the value when it has at most
// 4000 characters, else its first 4000 characters (a two-byte one never
// split) and "…". The lookup's status follows from the limits, the status
// line, the field markers and the ending by the plain rules below; the
// message is the player line and the five label lines with the shown values,
// and an unanswered lookup gives its notice and no values.
#include <cstdint>
#include <string>

#include "app/constants.h"
#include "app/rank_reply.h"
#include "fuzz/reference.h"
#include "fuzz/support.h"

namespace {

// The table's header cells and the message's labels, as the service and the
// box spell them; compared with the program's constants, which must be GBK too.
const char* const kMarkers[] = {"<td>段位</td>", "<td>隐藏分</td>", "<td>排位胜场</td>", "<td>排位胜率</td>",
                                "<td>最近登录</td>"};
const char* const kLabels[] = {"段位 ：", "隐藏分：", "排位胜场：", "排位胜率：", "最近登录："};

const bool constantsAreGbk = [] {
  for (int i = 0; i < 5; ++i) {
    if (Text(constants::kRankFields[i].marker) != kMarkers[i] || Text(constants::kRankFields[i].label) != kLabels[i])
      fuzz::Fail("constants::kRankFields is GBK", __FILE__, __LINE__, constants::kRankFields[i].marker);
  }
  return Text(constants::kPlayerLabel) == "游戏ID：" && Text(constants::kCutMark) == "\xA1\xAD";
}();

// The value cut for the box, walking characters: a byte from 0x80 on takes two.
Text ShownReference(const Text& value) {
  std::size_t end = 0;
  for (int characters = 0; characters < 4000 && end < value.size(); ++characters)
    end += static_cast<unsigned char>(value[end]) >= 0x80 ? 2 : 1;
  return end >= value.size() ? value : value.substr(0, end) + "…";
}

// A piece as a text a walk from its start ends within: a lead byte at its
// very end, which would take the next byte with it, is dropped.
Text Whole(const Text& text) {
  std::size_t at = 0;
  while (at < text.size() && at + ref::CharSize(text, at) <= text.size()) at += ref::CharSize(text, at);
  return text.substr(0, at);
}

bool HoldsEndTag(const Text& text) { return ref::Find(text, "</td>", 1, true) != -1; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FUZZ_CHECK(constantsAreGbk);
  const fuzz::Input input(data, size);
  const bool bodyCut = input.Option(0);
  const auto ending = static_cast<WebEnding>(input.Options() >> 4 & 7);
  const bool timedOut = ending == WebEnding::kTimedOut;
  const bool cancelled = ending == WebEnding::kCalledOff;
  const Text& name = input.Field(2);

  // Any reply.
  const Text& reply = input.Field(0);
  const Text& rawHeaders = input.Field(1);
  const RankValues values = CutRankValues(reply);
  for (int i = 0; i < 5; ++i) {
    const Text cut = ref::Between(reply, Text(kMarkers[i]) + "\r\n", "</td>");
    FUZZ_CHECK_EQ(values[i], ref::AfterLast(cut, "<td>"));
    FUZZ_CHECK(!HoldsEndTag(values[i]));
  }

  // What the lookup makes of it.
  const RankLookup lookup = ReadRankReply(reply, rawHeaders, WebOutcome{bodyCut, ending});
  const std::size_t lineEnd = rawHeaders.find("\r\n");
  const Text statusLine = rawHeaders.substr(0, lineEnd);
  const std::size_t space = statusLine.find(' ');
  const bool statusLineFound = statusLine.compare(0, 5, "HTTP/") == 0 && space != Text::npos &&
                               statusLine.size() >= space + 4 &&
                               statusLine.find_first_not_of("0123456789", space + 1) >= space + 4;
  const int code = statusLineFound ? std::stoi(statusLine.substr(space + 1, 3)) : 0;
  bool anyMarker = false;
  for (const char* marker : kMarkers) anyMarker = anyMarker || ref::Find(reply, Text(marker) + "\r\n", 1, true) != -1;
  const bool replied = !reply.empty() || statusLineFound;
  RankStatus status = RankStatus::kAnswered;
  if (timedOut) {
    status = RankStatus::kTimedOut;
  } else if (cancelled) {
    status = RankStatus::kCancelled;
  } else if (bodyCut) {
    status = RankStatus::kTooLarge;
  } else if (!replied) {
    status = ending == WebEnding::kHostNotFound                               ? RankStatus::kHostNotFound
             : ending == WebEnding::kSilent || ending == WebEnding::kTimedOut ? RankStatus::kTimedOut
             : ending == WebEnding::kBrokenOff                                ? RankStatus::kIncomplete
                                                                              : RankStatus::kUnreachable;
  } else if (!anyMarker) {
    status = code >= 400                                                      ? RankStatus::kHttpError
             : ending == WebEnding::kBrokenOff                                ? RankStatus::kIncomplete
             : ending == WebEnding::kSilent || ending == WebEnding::kTimedOut ? RankStatus::kTimedOut
                                                                              : RankStatus::kAnswered;
  }
  FUZZ_CHECK(lookup.status == status);
  FUZZ_CHECK_EQ(lookup.httpStatus, code);
  const bool takenIn = !timedOut && !cancelled && !bodyCut && replied;
  FUZZ_CHECK(lookup.found.has_value() == takenIn);
  if (takenIn) FUZZ_CHECK_EQ(*lookup.found, anyMarker);
  const Text message = RankLookupMessage(name, lookup);
  if (status == RankStatus::kAnswered) {
    FUZZ_CHECK(lookup.values == values);
    Text expected = Text("游戏ID：") + name;
    for (int i = 0; i < 5; ++i) expected += "\r\n" + Text(kLabels[i]) + ShownReference(values[i]);
    FUZZ_CHECK_EQ(message, expected);
    FUZZ_CHECK_EQ(RankMessage(name, values), expected);
  } else {
    for (const Text& value : lookup.values) FUZZ_CHECK(value.empty());
    FUZZ_CHECK_EQ(message, RankStatusMessage(lookup));
    FUZZ_CHECK(!message.empty());
  }

  // A reply laid out as the service lays it out.
  const std::size_t lead = input.Rest().empty() ? 0 : static_cast<unsigned char>(input.Rest()[0]);
  Text table = Whole(input.Field(3));
  std::size_t cellAt[5];
  Text placed[5];
  bool fits[5];
  for (int i = 0; i < 5; ++i) {
    const Text between = Whole(input.Field(4 + 2 * i));
    placed[i] = Whole(input.Field(5 + 2 * i));
    if (input.Option(2)) placed[i] = Text(4000 - lead, 'v') + placed[i];
    fits[i] = !HoldsEndTag(between + "<td>" + placed[i]) && ref::Find(placed[i], "<td>") == -1;
    cellAt[i] = table.size();
    table += Text(kMarkers[i]) + "\r\n" + between + "<td>" + placed[i] + "</td>";
  }
  const RankValues cutBack = CutRankValues(table);
  for (int i = 0; i < 5; ++i) {
    const int found = ref::Find(table, Text(kMarkers[i]) + "\r\n", 1, true);
    if (fits[i] && found == static_cast<int>(cellAt[i] + 1)) FUZZ_CHECK_EQ(cutBack[i], placed[i]);
    FUZZ_CHECK_EQ(ShownValue(placed[i]), ShownReference(placed[i]));
    const Text shown = ShownValue(placed[i]);
    if (shown != placed[i]) {
      // Cut between characters, never inside one.
      const Text kept = shown.substr(0, shown.size() - 2);
      FUZZ_CHECK(placed[i].compare(0, kept.size(), kept) == 0);
      std::size_t at = 0;
      while (at < kept.size()) at += ref::CharSize(kept, at);
      FUZZ_CHECK_EQ(at, kept.size());
    }
  }
  return 0;
}
