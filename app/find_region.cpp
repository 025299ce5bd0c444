// FindRegion and RegionList (app/regions.h), which the command line uses,
// apart from the rest of the region names, which the window links too: a
// static library hands the linker whole files, so the window does not carry
// them.
#include <optional>
#include <string>

#include "app/regions.h"
#include "text/charset.h"

namespace {

// What counts as a space around a name, in UTF-8: the ASCII space and the
// full-width one.
constexpr std::string_view kSpaces[] = {" ", "\xE3\x80\x80"};

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

}  // namespace

int FindRegion(std::string_view utf8) {
  // Spaces go before the text is read as GBK: in UTF-8 no space can be the
  // tail of another character.
  bool trimmed = true;
  while (trimmed) {
    trimmed = false;
    for (const std::string_view space : kSpaces) {
      if (StartsWith(utf8, space)) {
        utf8.remove_prefix(space.size());
        trimmed = true;
      }
      if (utf8.size() >= space.size() && utf8.substr(utf8.size() - space.size()) == space) {
        utf8.remove_suffix(space.size());
        trimmed = true;
      }
    }
  }
  const std::optional<Text> gbk = ExactGbkFromUtf8(utf8);
  if (!gbk) return -1;
  const Text wanted = ToLowerCase(*gbk);
  if (wanted.empty()) return -1;
  if (wanted.size() <= 3 && wanted.find_first_not_of("0123456789") == Text::npos) {
    const int number = std::stoi(wanted);
    return number >= 1 && number <= kRegionCount ? number - 1 : -1;
  }
  for (int i = 0; i < kRegionCount; ++i) {
    const Text item = ToLowerCase(constants::kRegions[i]);
    const Text label = RegionLabel(item);
    if (wanted == item || wanted == RegionArea(item) || (!label.empty() && wanted == label)) return i;
  }
  return -1;
}

Text RegionList() {
  Text list;
  for (int i = 0; i < kRegionCount; ++i) {
    const Text number = std::to_string(i + 1);
    list += ConcatText(number.size() < 2 ? " " : "", number, "  ", constants::kRegions[i], "\n");
  }
  return list;
}
