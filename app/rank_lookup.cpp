/*
 * Runs one rank query: the caller's options become WebLimits (a reply size cap, the deadline, a
 * cancel), WebAccess posts the region and name to the service URL, and ReadRankReply turns body,
 * raw headers and outcome into the result.
 */
#include "app/rank_lookup.h"

#include "app/rank_request.h"
#include "web/web_access.h"

RankLookup LookUpRank(const Text& host, const Text& regionItem, const Text& name, const RankQueryOptions& options) {
  WebLimits limits;
  limits.maxBodyBytes = kRankReplyLimit;
  limits.deadlineMilliseconds = options.deadlineMilliseconds;
  limits.cancel = options.cancel;
  WebOutcome outcome;
  Text rawHeaders;
  const Text* proxy = options.proxy ? &*options.proxy : nullptr;
  const Text reply = WebAccess(RankServiceUrl(host), 1, RankRequestBody(regionItem, name), nullptr, nullptr, nullptr,
                               nullptr, false, nullptr, proxy, &rawHeaders, &limits, &outcome);
  return ReadRankReply(reply, rawHeaders, outcome);
}
