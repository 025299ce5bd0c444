// The rank query's reading of the service's reply: how the query ended, the
// five values cut out of the page, and the message made of them. No window
// and no network here, so every rule can be checked on its own; LookUpRank
// (app/rank_lookup.h) wires these and the request (app/rank_request.h) to
// WebAccess, and the window and the command line show what it found.
#pragma once

#include <array>
#include <optional>

#include "text/text.h"
#include "web/web_access.h"

// The five values of a reply, in the order of constants::kRankFields: tier,
// hidden score, ranked wins, ranked win rate, last login.
using RankValues = std::array<Text, 5>;

// How a query ended.
enum class RankStatus {
  kAnswered,      // the service answered; the values are cut out of its reply
  kUnreachable,   // no connection to the service could be made
  kHostNotFound,  // the service's host name did not resolve
  kTimedOut,      // the query had not ended when its time was up, or the service took it and went silent
  kHttpError,     // the service answered with an error status (400 or above) and none of the values
  kIncomplete,    // the reply broke off before it was whole, and none of the values had arrived
  kTooLarge,      // the reply passed the size limit; reading stopped
  kCancelled,     // the query was called off before it ended
};

struct RankLookup {
  RankStatus status = RankStatus::kUnreachable;
  RankValues values;          // cut out of the reply when answered, else empty
  int httpStatus = 0;         // the code of the reply's status line; 0 when none arrived
  std::optional<bool> found;  // whether any field's marker was in a reply taken in; none when
                              // no reply was (no answer, too slow, too large, called off)
};

// Each value is the text of the first "<td>" cell behind its field's header
// cell, which must end its line with CR LF: the cut runs from the end of
// marker + CR LF to the first "</td>", and the value is what follows the last
// "<td>" inside that cut. Markers match in any ASCII case, "<td>" in the cut
// only in small letters; a missing piece empties that field alone.
RankValues CutRankValues(const Text& reply);

// A value as the box shows it: at most kShownCharacters characters (a byte
// 0x80-0xFF starts a two-byte character, which is never split), followed by
// "…" when it was longer. A cell of megabytes would freeze the box while it
// lays the text out.
inline constexpr int kShownCharacters = 4000;
Text ShownValue(const Text& value);

// The six lines joined by CR LF, no CR LF at the end:
// "游戏ID：" + name, then each field's label and shown value ("段位 ：" + tier, ...).
Text RankMessage(const Text& name, const RankValues& values);

// The code of the status line that begins `rawHeaders` (what WebAccess hands
// back through its raw-header parameter): ReplyStatus("HTTP/1.1 503 Service
// Unavailable\r\n...") gives 503. 0 when it does not begin with one: a
// request that never got an answer leaves the text empty or blank.
int ReplyStatus(const Text& rawHeaders);

// Whether an HTTP response came back at all: a status line, or a non-empty
// body (a response whose header text did not fit the header buffer is still
// shown).
bool ReplyArrived(const Text& rawHeaders, const Text& reply);

// Whether the marker of any of the five fields, with its CR LF, is in the reply.
bool HoldsAnyField(const Text& reply);

// What a query found, from what WebAccess gave back and what it reported of
// the exchange.
// The deadline comes first: a query that ran out of time is reported so,
// whatever had arrived; then a cancel, then the size limit. A reply that
// holds any field's marker shows its values, whatever its status and however
// it ended. Otherwise an error status (400 or above) is the service's failure,
// and a reply that broke off, went silent or was cut off is incomplete or too
// slow; a
// whole reply without the table is an answer of five empty values. Without
// any reply, the transport tells whether no connection could be made, the
// host was not found, the service went silent or hung up.
RankLookup ReadRankReply(const Text& reply, const Text& rawHeaders, const WebOutcome& exchange);

// The notice for a query that was not answered ("" for an answered one); an
// error status names its code: "查询服务器出错（HTTP 503），请稍后再试。".
Text RankStatusMessage(const RankLookup& lookup);

// The message box text for one query: its notice when it was not answered,
// otherwise RankMessage of its values.
Text RankLookupMessage(const Text& name, const RankLookup& lookup);
