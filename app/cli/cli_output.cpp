#include "app/cli/cli_output.h"

#include <array>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/constants.h"
#include "app/regions.h"
#include "text/charset.h"
#include "text/url_encode.h"

namespace {

constexpr std::array<const char*, 11> kKeys = {"name",        "region",          "tier",       "hidden_score",
                                               "ranked_wins", "ranked_win_rate", "last_login", "error",
                                               "error_code",  "http_status",     "found"};

// A field's value: text, a number or a truth, written as JSON writes it; none is null.
using Field = std::optional<nlohmann::ordered_json>;

std::string Utf8(const Text& gbk) { return AnsiToUtf8(gbk); }

// The name as records show it: a name that was sent is good UTF-8; one that
// was not may hold bad sequences, shown as U+FFFD, or a NUL, where it is cut.
std::string ShownName(const NameResult& result) {
  if (result.sent) return result.name;
  return ToText(StreamConvert(ToBytes(result.name), "utf-8", "utf-8"));
}

// The fields in key order, texts in UTF-8; absent where they have no value.
std::array<Field, kKeys.size()> Fields(const NameResult& result) {
  std::array<Field, kKeys.size()> fields;
  fields[0] = ShownName(result);
  fields[1] = Utf8(constants::kRegions[result.region]);
  if (result.lookup.status == RankStatus::kAnswered && result.sent) {
    for (std::size_t i = 0; i < result.lookup.values.size(); ++i) fields[2 + i] = Utf8(result.lookup.values[i]);
  } else {
    fields[7] = Utf8(ResultError(result));
    fields[8] = ErrorCode(result);
  }
  if (result.sent && result.lookup.httpStatus != 0) fields[9] = result.lookup.httpStatus;
  if (result.sent && result.lookup.found) fields[10] = *result.lookup.found;
  return fields;
}

// A field as a CSV cell: texts as they are, numbers in digits, truths as true or false.
std::string CsvText(const nlohmann::ordered_json& field) {
  return field.is_string() ? field.get<std::string>() : field.dump();
}

// What Excel would read as the start of a formula, or would drop at the
// start of a cell and then read the rest as one.
bool LooksLikeFormula(const std::string& cell) {
  return !cell.empty() && std::string_view("=+-@\t\r").find(cell.front()) != std::string_view::npos;
}

std::string CsvField(std::string field, bool excel) {
  if (excel && LooksLikeFormula(field)) field.insert(0, 1, '\'');
  if (field.find_first_of(",\"\r\n") == std::string::npos) return field;
  std::string quoted = "\"";
  for (const char c : field) {
    quoted += c;
    if (c == '"') quoted += '"';
  }
  return quoted + "\"";
}

template <std::size_t N>
std::string CsvLine(const std::array<Field, N>& fields, bool excel) {
  std::string line;
  bool first = true;
  for (const auto& field : fields) {
    if (!first) line += ',';
    first = false;
    if (field) line += CsvField(CsvText(*field), excel);
  }
  return line + "\r\n";
}

template <std::size_t N>
std::string CsvHeaderOf(const std::array<const char*, N>& keys) {
  std::string header;
  for (const char* key : keys) header += ConcatText(header.empty() ? "" : ",", key);
  return header + "\r\n";
}

constexpr std::array<const char*, 4> kRegionKeys = {"number", "item", "area", "label"};

std::array<Field, kRegionKeys.size()> RegionFields(int region) {
  const Text item = constants::kRegions[region];
  return {nlohmann::ordered_json(region + 1), Utf8(item), Utf8(RegionArea(item)), Utf8(RegionLabel(item))};
}

}  // namespace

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
  for (std::size_t i = 0; i < kKeys.size(); ++i) object[kKeys[i]] = fields[i] ? *fields[i] : nullptr;
  return object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

std::string CsvHeader() { return CsvHeaderOf(kKeys); }

std::string CsvRecord(const NameResult& result, bool excel) { return CsvLine(Fields(result), excel); }

std::string RegionJsonRecord(int region) {
  nlohmann::ordered_json object;
  const auto fields = RegionFields(region);
  for (std::size_t i = 0; i < kRegionKeys.size(); ++i) object[kRegionKeys[i]] = *fields[i];
  return object.dump() + "\n";
}

std::string RegionCsvHeader() { return CsvHeaderOf(kRegionKeys); }

std::string RegionCsvRecord(int region, bool excel) { return CsvLine(RegionFields(region), excel); }

std::string ErrorLine(const NameResult& result, const Text& service) {
  const Text where = !result.sent                      ? Text()
                     : service.find(':') == Text::npos ? ConcatText(service, ":80: ")
                                                       : ConcatText(service, ": ");
  return ConcatText(ShownName(result), ": ", where, ErrorCode(result), ": ", Utf8(ResultError(result)), "\n");
}
