// One rank query, as the window's 查询 button and the command line both run
// it: the request, the limits it is read under, and what came of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "app/rank_reply.h"
#include "text/text.h"

#ifndef LOLRANK_QUERY_DEADLINE_MS
#define LOLRANK_QUERY_DEADLINE_MS 120000
#endif

// A reply is read up to this size; a larger one is not a rank page.
inline constexpr std::size_t kRankReplyLimit = 16u << 20;
// A query not ended this long after it began is abandoned (a test build of
// the program may set a shorter time).
inline constexpr std::uint32_t kRankQueryDeadlineMilliseconds = LOLRANK_QUERY_DEADLINE_MS;

// What a caller may change about one query.
struct RankQueryOptions {
  std::uint32_t deadlineMilliseconds = kRankQueryDeadlineMilliseconds;
  std::optional<Text> proxy;          // an HTTP proxy, "host:port"
  std::shared_ptr<WebCancel> cancel;  // lets another thread call the query off
};

// Posts the region label of `regionItem` and `name` to the rank service at
// `host` (a host name, optionally ":port") and cuts the five values out of
// the reply. Blocks until the reply has been read, the limit has been passed,
// the deadline has come or the query was called off.
RankLookup LookUpRank(const Text& host, const Text& regionItem, const Text& name, const RankQueryOptions& options = {});
