/*
 * Turns how one name's query ended into what scripts see: a notice, a short failure code, an exit
 * status and whether a failing service should stop the batch. ResultExitStatus and FailsForService
 * both match on ErrorCode's strings. sent is checked first, so an unsent name is unencodable_name
 * whatever its lookup holds.
 */
#include "app/cli/cli_result.h"

#include "app/constants.h"

Text ResultError(const NameResult& result) {
  if (!result.sent) return constants::kCliNameNotGbk;
  return RankStatusMessage(result.lookup);
}

std::string ErrorCode(const NameResult& result) {
  if (!result.sent) return "unencodable_name";
  switch (result.lookup.status) {
    case RankStatus::kAnswered:
      break;
    case RankStatus::kUnreachable:
    case RankStatus::kHostNotFound:
      return "unreachable";
    case RankStatus::kTimedOut:
      return "timeout";
    case RankStatus::kHttpError:
      return "http_status";
    case RankStatus::kIncomplete:
      return "incomplete";
    case RankStatus::kTooLarge:
      return "too_large";
    case RankStatus::kCancelled:
      return "cancelled";
  }
  // Reached for kAnswered, and for any status value the switch does not list.
  return {};
}

int ResultExitStatus(const NameResult& result) {
  const std::string code = ErrorCode(result);
  if (code.empty()) return 0;
  // incomplete counts as a service failure for the exit status, but not in FailsForService.
  for (const char* serviceFailure : {"unreachable", "timeout", "http_status", "incomplete"}) {
    if (code == serviceFailure) return 3;
  }
  return 1;
}

bool FailsForService(const NameResult& result) {
  const std::string code = ErrorCode(result);
  return code == "unreachable" || code == "timeout" || code == "http_status";
}

int WorseExitStatus(int a, int b) {
  // 3 outranks 1 in either argument; otherwise the non-zero one wins, e.g. (0, 1) gives 1 and (0,
  // 0) gives 0.
  for (const int status : {3, 1}) {
    if (a == status || b == status) return status;
  }
  return a != 0 ? a : b;
}
