/*
 * Checks, from one table, that each lookup status maps to its error code, exit status and
 * fail-fast verdict. Also checks that WorseExitStatus ranks 3 over 1 over 0 in both argument
 * orders.
 */
#include "app/cli/cli_result.h"

#include <gtest/gtest.h>

namespace {

// A name that ended with `status`; `sent` false: GBK could not hold it.
NameResult Result(RankStatus status, bool sent = true) {
  // Only the name, sent flag, gbkName and status are set; region stays 0 and the other lookup
  // fields keep their defaults.
  NameResult result;
  result.name = "a";
  result.sent = sent;
  result.gbkName = sent ? "a" : "";
  result.lookup.status = status;
  return result;
}

TEST(ErrorCode, NamesEachKindOfFailureForScripts) {
  const struct {
    NameResult result;
    const char* code;
    int exitStatus;
    bool failsForService;
  } cases[] = {
      {Result(RankStatus::kAnswered), "", 0, false},
      {Result(RankStatus::kUnreachable), "unreachable", 3, true},
      {Result(RankStatus::kHostNotFound), "unreachable", 3, true},
      {Result(RankStatus::kTimedOut), "timeout", 3, true},
      {Result(RankStatus::kHttpError), "http_status", 3, true},
      {Result(RankStatus::kIncomplete), "incomplete", 3, false},
      {Result(RankStatus::kTooLarge), "too_large", 1, false},
      {Result(RankStatus::kCancelled), "cancelled", 1, false},
      // Not sent, whatever the lookup says.
      {Result(RankStatus::kAnswered, false), "unencodable_name", 1, false},
      {Result(RankStatus::kUnreachable, false), "unencodable_name", 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(ErrorCode(c.result), c.code);
    EXPECT_EQ(ResultExitStatus(c.result), c.exitStatus);
    EXPECT_EQ(FailsForService(c.result), c.failsForService);
    // ResultError must be empty exactly when the error code is empty, for sent and unsent names
    // alike.
    EXPECT_EQ(ResultError(c.result).empty(), c.code[0] == '\0');
  }
}

TEST(WorseExitStatus, KeepsThreeThenOneThenZero) {
  // Each row holds a, b and the expected result; mixed pairs are tried in both orders.
  const int table[][3] = {{0, 0, 0}, {0, 1, 1}, {1, 0, 1}, {1, 3, 3}, {3, 1, 3}, {0, 3, 3}, {3, 0, 3}};
  for (const auto& row : table) EXPECT_EQ(WorseExitStatus(row[0], row[1]), row[2]) << row[0] << " " << row[1];
}

}  // namespace
