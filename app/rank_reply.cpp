/*
 * Turns what WebAccess brought back into a RankLookup and the text shown for it. ReadRankReply
 * sets the status through an ordered chain of checks and cuts values only for an answered page.
 * RankLookupMessage then returns either the status text or the player line with each value,
 * shortened by ShownValue.
 */
#include "app/rank_reply.h"

#include "app/constants.h"
#include "text/extract.h"

namespace {

constexpr char kCrLf[] = "\r\n";

// How a reply that arrived but holds none of the values is reported.
RankStatus WithoutValues(int httpStatus, WebEnding ending) {
  // An HTTP status of 400 or above outranks how the exchange ended: for example, a 404 whose body
  // broke off is reported as kHttpError.
  if (httpStatus >= 400) return RankStatus::kHttpError;
  if (ending == WebEnding::kBrokenOff) return RankStatus::kIncomplete;
  if (ending == WebEnding::kSilent || ending == WebEnding::kTimedOut) return RankStatus::kTimedOut;
  // A page below 400 that ended normally but has no field marker still counts as answered;
  // ReadRankReply leaves found false so that case can be told apart.
  return RankStatus::kAnswered;
}

// How a request that got no reply at all is reported.
RankStatus WithoutReply(WebEnding ending) {
  switch (ending) {
    case WebEnding::kHostNotFound:
      return RankStatus::kHostNotFound;
    case WebEnding::kSilent:
    case WebEnding::kTimedOut:
      return RankStatus::kTimedOut;
    case WebEnding::kBrokenOff:
      return RankStatus::kIncomplete;
    default:
      // Every other ending, including any without a more specific report, is shown as unreachable.
      return RankStatus::kUnreachable;
  }
}

}  // namespace

RankValues CutRankValues(const Text& reply) {
  RankValues values;
  for (std::size_t i = 0; i < values.size(); ++i) {
    // Each value is taken from between its field's marker plus CRLF and "</td>", then narrowed to
    // what follows the last "<td>" in that piece.
    const Text cut = TextBetween(reply, ConcatText(constants::kRankFields[i].marker, kCrLf), "</td>");
    values[i] = TextAfterLast(cut, "<td>");
  }
  return values;
}

Text ShownValue(const Text& value) {
  std::size_t end = 0;
  for (int characters = 0; end < value.size() && characters < kShownCharacters; ++characters) {
    // A byte of 0x80 or above is taken as the lead of a two-byte GBK character. With a limit of 3,
    // "ab中文" (6 bytes) reaches end 4 after three characters, so the result is "ab中" plus the cut
    // mark.
    end += static_cast<unsigned char>(value[end]) >= 0x80 ? 2 : 1;
  }
  // Text that ends within the limit comes back whole. A lead byte in the last position pushes end
  // past the size, and >= also treats that as fitting.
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

int ReplyStatus(const Text& rawHeaders) {
  // "HTTP/", a version, a space and a three-digit code.
  if (rawHeaders.compare(0, 5, "HTTP/") != 0) return 0;
  const Text line = rawHeaders.substr(0, rawHeaders.find(kCrLf));
  const auto space = line.find(' ');
  // On "HTTP/1.1 404 Not Found" the space is at 8 and digits 9 to 11 give 404. If there is no
  // CRLF, find returns npos and the whole text is the line. Any other shape gives 0, which means
  // no status line.
  if (space == Text::npos || line.size() < space + 4) return 0;
  int code = 0;
  for (std::size_t i = space + 1; i < space + 4; ++i) {
    if (line[i] < '0' || line[i] > '9') return 0;
    code = code * 10 + (line[i] - '0');
  }
  return code;
}

// A reply counts as arrived when it has a body or a readable status line, so an empty body with
// headers still arrives.
bool ReplyArrived(const Text& rawHeaders, const Text& reply) { return !reply.empty() || ReplyStatus(rawHeaders) != 0; }

bool HoldsAnyField(const Text& reply) {
  for (const auto& field : constants::kRankFields) {
    // One marker is enough for the reply to count as a rank page; the search stops at the first
    // one found.
    if (FindText(reply, ConcatText(field.marker, kCrLf), 1, true) != -1) return true;
  }
  return false;
}

RankLookup ReadRankReply(const Text& reply, const Text& rawHeaders, const WebOutcome& exchange) {
  RankLookup lookup;
  // httpStatus is filled in on every path, so a kHttpError message can quote it.
  lookup.httpStatus = ReplyStatus(rawHeaders);
  // The order decides the report: a timeout or a cancel wins over everything, and a body cut at
  // the limit is kTooLarge even if it holds markers. found is only set once a reply has arrived.
  if (exchange.timedOut()) {
    lookup.status = RankStatus::kTimedOut;
  } else if (exchange.cancelled()) {
    lookup.status = RankStatus::kCancelled;
  } else if (exchange.bodyCut) {
    lookup.status = RankStatus::kTooLarge;
  } else if (!ReplyArrived(rawHeaders, reply)) {
    lookup.status = WithoutReply(exchange.ending);
  } else {
    lookup.found = HoldsAnyField(reply);
    lookup.status = *lookup.found ? RankStatus::kAnswered : WithoutValues(lookup.httpStatus, exchange.ending);
    if (lookup.status == RankStatus::kAnswered) lookup.values = CutRankValues(reply);
  }
  return lookup;
}

Text RankStatusMessage(const RankLookup& lookup) {
  switch (lookup.status) {
    case RankStatus::kAnswered:
      // RankLookupMessage never asks for kAnswered; here it falls through and gives empty text.
      break;
    case RankStatus::kUnreachable:
      return constants::kServiceUnreachable;
    case RankStatus::kHostNotFound:
      return constants::kServiceNotFound;
    case RankStatus::kTimedOut:
      return constants::kServiceTooSlow;
    case RankStatus::kHttpError:
      return ConcatText(constants::kServiceFailedBefore, std::to_string(lookup.httpStatus),
                        constants::kServiceFailedAfter);
    case RankStatus::kIncomplete:
      return constants::kReplyIncomplete;
    case RankStatus::kTooLarge:
      return constants::kReplyTooLarge;
    case RankStatus::kCancelled:
      return constants::kQueryCancelled;
  }
  return {};
}

Text RankLookupMessage(const Text& name, const RankLookup& lookup) {
  if (lookup.status != RankStatus::kAnswered) return RankStatusMessage(lookup);
  return RankMessage(name, lookup.values);
}
