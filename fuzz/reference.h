// Plain reference versions of the text routines the fuzz targets compare
// against: each walks its text one character at a time, straight from the
// rules in text/text.h and the routines' headers, with none of the program's
// word-at-a-time scanning, tables or caches. Slow, and meant to be obviously
// right.
#pragma once

#include <optional>
#include <vector>

#include "text/text.h"

namespace ref {

// Byte length of the character starting at `at` (0-based): 2 for a byte from
// 0x80 on, 1 otherwise; a cut character at the very end counts 2 as well.
inline std::size_t CharSize(const Text& text, std::size_t at) {
  return static_cast<unsigned char>(text[at]) >= 0x80 ? 2 : 1;
}
bool IsCutAt(const Text& text, std::size_t at);  // a lead byte with nothing after it

int Find(const Text& text, const Text& needle, int start = 1, bool ignoreCase = false);
int FindReverse(const Text& text, const Text& needle, std::optional<int> start = std::nullopt, bool ignoreCase = false);
Text Replace(const Text& text, const Text& needle, const Text& replacement, int start, int count, bool caseSensitive);
std::vector<Text> Split(const Text& text, const Text& delimiter, std::optional<int> maxCount = std::nullopt);
Text Trim(const Text& text);
Text RemoveSpaces(const Text& text);
Text Lower(const Text& text);
int ToInteger(const Text& text);
Text Mid(const Text& text, int position, int n);  // 1-based, clamped

Text Between(const Text& text, const Text& left, const Text& right, int start = 1, bool caseSensitive = false);
Text AfterLast(const Text& text, const Text& delimiter, bool ignoreCase = false);
Text HeaderValue(const Text& text);

Text UrlHost(const Text& url, bool mainDomainOnly = false, bool keepPort = false);
int UrlPort(const Text& url);
Text UrlPath(const Text& url);

Text CookieName(const Text& item);
Text DedupeJoined(const Text& text, const Text& delimiter);
// Rewrites both variables as the program's CookieMerge does; gives the merged text.
Text CookieMerge(Text& cookies, Text& returnedCookies);

}  // namespace ref
