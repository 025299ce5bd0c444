/*
 * Splits input that arrives in pieces into names, one per line. Add appends each piece to
 * pending_, decides once whether a leading byte-order mark is there, and passes the text to
 * TakeLines, which hands back every finished line. End flushes the unfinished last line.
 * NamesFromInput runs both steps on one whole text.
 */
#include "app/cli/cli_input_names.h"

#include <cstddef>
#include <utility>

std::vector<std::string> InputNames::Add(std::string_view utf8) {
  pending_ += utf8;
  if (!begun_) {
    constexpr std::string_view kMark = "\xEF\xBB\xBF";
    // Wait for three bytes, unless those there already are no mark.
    if (pending_.size() < kMark.size() && kMark.substr(0, pending_.size()) == pending_) return {};
    // Setting begun_ before the erase means the mark is checked only at the very start, so a mark
    // in a later line stays part of that name.
    begun_ = true;
    if (std::string_view(pending_).substr(0, kMark.size()) == kMark) pending_.erase(0, kMark.size());
  }
  return TakeLines();
}

std::vector<std::string> InputNames::End() {
  begun_ = true;
  std::vector<std::string> names = TakeLines();
  std::string_view last = pending_;
  // A last line that ends in a lone CR gives the same name as one that ends in CR LF: "last\r"
  // gives last.
  if (!last.empty() && last.back() == '\r') last.remove_suffix(1);
  if (!last.empty()) names.emplace_back(last);
  pending_.clear();
  return names;
}

std::vector<std::string> InputNames::TakeLines() {
  std::vector<std::string> names;
  std::size_t start = 0;
  // Each search starts after the previous LF. When the loop ends, start points past the last LF,
  // so the erase leaves only the unfinished line.
  for (std::size_t end = pending_.find('\n'); end != std::string::npos; end = pending_.find('\n', start)) {
    std::string_view line(pending_.data() + start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.empty()) names.emplace_back(line);
    start = end + 1;
  }
  pending_.erase(0, start);
  return names;
}

std::vector<std::string> NamesFromInput(std::string_view utf8) {
  InputNames input;
  std::vector<std::string> names = input.Add(utf8);
  for (std::string& name : input.End()) names.push_back(std::move(name));
  return names;
}
