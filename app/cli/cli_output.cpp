#include "app/cli/cli_output.h"

#include <array>

#include <nlohmann/json.hpp>

#include "app/constants.h"
#include "text/charset.h"
#include "text/url_encode.h"

namespace {

constexpr std::array<const char*, 8> kKeys = {"name",        "region",          "tier",       "hidden_score",
                                              "ranked_wins", "ranked_win_rate", "last_login", "error"};

std::string Utf8(const Text& gbk) { return AnsiToUtf8(gbk); }

// The name as records show it: a name that was sent is good UTF-8; one that
// was not may hold bad sequences, shown as U+FFFD, or a NUL, where it is cut.
std::string ShownName(const NameResult& result) {
  if (result.sent) return result.name;
  return ToText(StreamConvert(ToBytes(result.name), "utf-8", "utf-8"));
}

// The eight fields in key order, UTF-8; the five values and error are absent
// where they have no value.
std::array<std::optional<std::string>, 8> Fields(const NameResult& result) {
  std::array<std::optional<std::string>, 8> fields;
  fields[0] = ShownName(result);
  fields[1] = Utf8(constants::kRegions[result.region]);
  if (result.lookup.status == RankStatus::kAnswered && result.sent) {
    for (std::size_t i = 0; i < result.lookup.values.size(); ++i) fields[2 + i] = Utf8(result.lookup.values[i]);
  } else {
    fields[7] = Utf8(ResultError(result));
  }
  return fields;
}

std::string CsvField(const std::string& field) {
  if (field.find_first_of(",\"\r\n") == std::string::npos) return field;
  std::string quoted = "\"";
  for (const char c : field) {
    quoted += c;
    if (c == '"') quoted += '"';
  }
  return quoted + "\"";
}

}  // namespace

Text ResultError(const NameResult& result) {
  if (!result.sent) return constants::kCliNameNotGbk;
  return RankStatusMessage(result.lookup.status);
}

int ResultExitStatus(const NameResult& result) {
  if (!result.sent) return 1;
  switch (result.lookup.status) {
    case RankStatus::kAnswered:
      return 0;
    case RankStatus::kUnreachable:
    case RankStatus::kTimedOut:
      return 3;
    case RankStatus::kTooLarge:
      break;
  }
  return 1;
}

int WorseExitStatus(int a, int b) {
  for (const int status : {3, 1}) {
    if (a == status || b == status) return status;
  }
  return a != 0 ? a : b;
}

std::string TextRecord(const NameResult& result) {
  if (!ResultError(result).empty()) return {};
  const Text message = RankLookupMessage(result.gbkName, result.lookup);
  std::string record;
  for (const char c : Utf8(message)) {
    if (c != '\r') record += c;
  }
  return record + "\n\n";
}

std::string JsonRecord(const NameResult& result) {
  nlohmann::ordered_json object;
  const auto fields = Fields(result);
  for (std::size_t i = 0; i < kKeys.size(); ++i) {
    object[kKeys[i]] = fields[i] ? nlohmann::ordered_json(*fields[i]) : nlohmann::ordered_json(nullptr);
  }
  return object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

std::string CsvHeader() {
  std::string header;
  for (const char* key : kKeys) header += ConcatText(header.empty() ? "" : ",", key);
  return header + "\r\n";
}

std::string CsvRecord(const NameResult& result) {
  std::string record;
  bool first = true;
  for (const auto& field : Fields(result)) {
    if (!first) record += ',';
    first = false;
    if (field) record += CsvField(*field);
  }
  return record + "\r\n";
}

std::string ErrorLine(const NameResult& result) {
  return ConcatText(ShownName(result), ": ", Utf8(ResultError(result)), "\n");
}
