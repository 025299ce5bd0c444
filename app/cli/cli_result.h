// What became of one name lolrank-cli asked, and what that means for a
// script: the kind of failure and the exit status. The output formats
// (app/cli/cli_output.h) write it; the batch (app/cli/cli_batch.h) decides by
// it whether to go on.
#pragma once

#include <string>

#include "app/rank_reply.h"
#include "text/text.h"

struct NameResult {
  std::string name;   // UTF-8, as given
  int region = 0;     // 0-based index into constants::kRegions
  bool sent = false;  // false: GBK cannot hold the name, so nothing was asked
  Text gbkName;       // the name as sent, when sent
  RankLookup lookup;  // how the query ended, and the five values cut from an answer
};

// The message for a name that got no values (GBK): the window's notice of how
// the query failed, or the notice that the name was not sent. Empty when the
// service answered.
Text ResultError(const NameResult& result);

// The kind of failure, for scripts: "unreachable" (no connection, or the host
// not found), "timeout", "http_status", "incomplete", "too_large",
// "unencodable_name"; "cancelled" for a query called off; "" when the service
// answered.
std::string ErrorCode(const NameResult& result);

// Exit status for one name: 0 answered (a player the service does not know is
// still an answer); 3 the service failed it: unreachable, timeout,
// http_status, incomplete; 1 anything else: too_large, unencodable_name.
// WorseExitStatus keeps the one that matters most: 3, then 1, then 0.
int ResultExitStatus(const NameResult& result);
int WorseExitStatus(int a, int b);

// Whether the service failed the name in a way that says it is down or
// refusing: unreachable, timeout, http_status. What stops a batch that fails
// fast.
bool FailsForService(const NameResult& result);
