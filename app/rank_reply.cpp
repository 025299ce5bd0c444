#include "app/rank_reply.h"

#include "app/constants.h"
#include "text/extract.h"
#include "text/url_encode.h"

namespace {

constexpr char kCrLf[] = "\r\n";

// A status line: "HTTP/", a version digit, ... , a space and a three-digit code.
bool StartsWithStatusLine(const Text& rawHeaders) {
  if (rawHeaders.compare(0, 5, "HTTP/") != 0) return false;
  const auto lineEnd = rawHeaders.find(kCrLf);
  const Text line = rawHeaders.substr(0, lineEnd);
  const auto space = line.find(' ');
  if (space == Text::npos || line.size() < space + 4) return false;
  for (std::size_t i = space + 1; i < space + 4; ++i) {
    if (line[i] < '0' || line[i] > '9') return false;
  }
  return true;
}

}  // namespace

Text RegionLabel(const Text& comboText) { return TextAfterLast(comboText, " "); }

Text RankRequestBody(const Text& comboText, const Text& name) {
  const Text region = UrlEncode(RegionLabel(comboText), false, true);
  const Text nickname = UrlEncode(name, false, true);
  return ConcatText("daqu=", region, "&nickname=", nickname);
}

Text RankServiceUrl(const Text& host) { return ConcatText("http://", host, constants::kRankServicePath); }

RankValues CutRankValues(const Text& reply) {
  RankValues values;
  for (std::size_t i = 0; i < values.size(); ++i) {
    const Text cut = TextBetween(reply, ConcatText(constants::kRankFields[i].marker, kCrLf), "</td>");
    values[i] = TextAfterLast(cut, "<td>");
  }
  return values;
}

Text ShownValue(const Text& value) {
  std::size_t end = 0;
  for (int characters = 0; end < value.size() && characters < kShownCharacters; ++characters) {
    end += static_cast<unsigned char>(value[end]) >= 0x80 ? 2 : 1;
  }
  if (end >= value.size()) return value;
  return ConcatText(value.substr(0, end), constants::kCutMark);
}

Text RankMessage(const Text& name, const RankValues& values) {
  Text message = ConcatText(constants::kPlayerLabel, name);
  for (std::size_t i = 0; i < values.size(); ++i) {
    message += ConcatText(kCrLf, constants::kRankFields[i].label, ShownValue(values[i]));
  }
  return message;
}

bool ReplyArrived(const Text& rawHeaders, const Text& reply) {
  return !reply.empty() || StartsWithStatusLine(rawHeaders);
}

RankLookup ReadRankReply(const Text& reply, const Text& rawHeaders, bool bodyCut, bool timedOut) {
  RankLookup lookup;
  if (timedOut) {
    lookup.status = RankStatus::kTimedOut;
  } else if (bodyCut) {
    lookup.status = RankStatus::kTooLarge;
  } else if (!ReplyArrived(rawHeaders, reply)) {
    lookup.status = RankStatus::kUnreachable;
  } else {
    lookup.status = RankStatus::kAnswered;
    lookup.values = CutRankValues(reply);
  }
  return lookup;
}

Text RankStatusMessage(RankStatus status) {
  switch (status) {
    case RankStatus::kAnswered:
      break;
    case RankStatus::kUnreachable:
      return constants::kServiceUnreachable;
    case RankStatus::kTooLarge:
      return constants::kReplyTooLarge;
    case RankStatus::kTimedOut:
      return constants::kServiceTooSlow;
  }
  return {};
}

Text RankLookupMessage(const Text& name, const RankLookup& lookup) {
  if (lookup.status != RankStatus::kAnswered) return RankStatusMessage(lookup.status);
  return RankMessage(name, lookup.values);
}
