#include "app/rank_lookup.h"

#include "web/web_access.h"

RankLookup LookUpRank(const Text& host, const Text& regionItem, const Text& name) {
  WebLimits limits;
  limits.maxBodyBytes = kRankReplyLimit;
  limits.deadlineMilliseconds = kRankQueryDeadlineMilliseconds;
  Text rawHeaders;
  const Text reply = WebAccess(RankServiceUrl(host), 1, RankRequestBody(regionItem, name), nullptr, nullptr,
                               nullptr, nullptr, false, nullptr, nullptr, &rawHeaders, &limits);
  return ReadRankReply(reply, rawHeaders, limits.bodyCut, limits.timedOut);
}
