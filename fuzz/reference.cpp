/*
 * Reference text routines that walk GBK-style characters: a byte from 0x80 on starts a two-byte
 * character, and such a byte alone at the end is a cut character. Positions are 1-based, with -1
 * for not found, and every search compares only at character starts, so no match begins on a trail
 * byte. Find, FindReverse, Replace and Split are the building blocks for Between, AfterLast, the
 * URL routines and the cookie merge.
 */
#include "fuzz/reference.h"

#include <algorithm>
#include <cstdint>

namespace ref {

namespace {

unsigned char Byte(const Text& text, std::size_t at) { return static_cast<unsigned char>(text[at]); }

// Folds ASCII capitals only, so two-byte characters compare exactly even when case is ignored.
unsigned char Folded(unsigned char byte, bool fold) {
  return fold && byte >= 'A' && byte <= 'Z' ? static_cast<unsigned char>(byte + 0x20) : byte;
}

// Whether `needle` stands at the 0-based byte `at` (the caller made sure it fits).
bool MatchesAt(const Text& text, std::size_t at, const Text& needle, bool fold) {
  for (std::size_t k = 0; k < needle.size(); ++k)
    if (Folded(Byte(text, at + k), fold) != Folded(Byte(needle, k), fold)) return false;
  return true;
}

// A character of a walk: where it starts, how many bytes it has in the text.
struct Char {
  std::size_t at;
  std::size_t size;  // 1 for a cut character
  bool cut;
};

// A cut character gets size 1 so that a substr taken from it never claims a byte past the end.
std::vector<Char> Chars(const Text& text) {
  std::vector<Char> chars;
  for (std::size_t at = 0; at < text.size(); at += CharSize(text, at)) {
    const bool cut = IsCutAt(text, at);
    chars.push_back({at, cut ? 1 : CharSize(text, at), cut});
  }
  return chars;
}

// A cut character never counts as a space.
bool IsSpace(const Text& text, const Char& c) {
  if (c.cut) return false;
  if (c.size == 1) return text[c.at] == ' ';
  return Byte(text, c.at) == 0xA1 && Byte(text, c.at + 1) == 0xA1;
}

}  // namespace

bool IsCutAt(const Text& text, std::size_t at) { return at + 1 == text.size() && Byte(text, at) >= 0x80; }

int Find(const Text& text, const Text& needle, int start, bool ignoreCase) {
  const std::size_t size = text.size();
  // Any start below 2 searches from the first byte, and an empty needle gives 1 unless the start
  // lies past the end. Example: "aXb" with "X" returns 2.
  const std::size_t first = start < 2 ? 0 : static_cast<std::size_t>(start - 1);
  if (first >= size) return -1;
  if (needle.empty()) return 1;
  for (std::size_t at = first; at < size; at += CharSize(text, at))
    if (size - at >= needle.size() && MatchesAt(text, at, needle, ignoreCase)) return static_cast<int>(at + 1);
  return -1;
}

// Keeps the last match that lies wholly within the first start-1 bytes, or within the whole text
// when there is no start. Example: "a;b;c" with ";" gives 4, and with start 4 the 3-byte window
// gives 2.
int FindReverse(const Text& text, const Text& needle, std::optional<int> start, bool ignoreCase) {
  std::size_t window = text.size();
  if (start) window = *start <= 1 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(*start - 1), text.size());
  if (window == 0) return -1;
  if (needle.empty()) return 1;
  int last = -1;
  for (std::size_t at = 0; at < window; at += CharSize(text, at))
    if (window - at >= needle.size() && MatchesAt(text, at, needle, ignoreCase)) last = static_cast<int>(at + 1);
  return last;
}

// A negative count replaces every match, and a positive one stops after that many. Once fewer
// bytes than the needle remain, the tail is copied unchanged.
Text Replace(const Text& text, const Text& needle, const Text& replacement, int start, int count, bool caseSensitive) {
  const std::size_t size = text.size();
  const std::size_t first = start < 1 ? 0 : static_cast<std::size_t>(start - 1);
  if (text.empty() || needle.empty() || first >= size || count == 0) return text;
  Text result = text.substr(0, first);
  std::size_t at = first;
  while (at < size) {
    if (size - at < needle.size()) {
      result += text.substr(at);
      break;
    }
    if (MatchesAt(text, at, needle, !caseSensitive)) {
      result += replacement;
      at += needle.size();
      if (count > 0 && --count == 0) {
        result += text.substr(at);
        break;
      }
      continue;
    }
    if (IsCutAt(text, at)) break;  // reached and not the needle: dropped
    result += text.substr(at, CharSize(text, at));
    at += CharSize(text, at);
  }
  return result;
}

// Empty members before or between delimiters are kept, but none follows a trailing delimiter, so
// "a;;b;" gives "a", "", "b". Members past maxCount are dropped.
std::vector<Text> Split(const Text& text, const Text& delimiter, std::optional<int> maxCount) {
  std::vector<Text> members;
  if (text.empty() || (maxCount && *maxCount <= 0)) return members;
  if (delimiter.empty()) return {text};
  const std::size_t limit = maxCount ? static_cast<std::size_t>(*maxCount) : static_cast<std::size_t>(-1);
  std::size_t memberStart = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    if (text.size() - at >= delimiter.size() && MatchesAt(text, at, delimiter, false)) {
      members.push_back(text.substr(memberStart, at - memberStart));
      if (members.size() == limit) return members;
      at += delimiter.size();
      memberStart = at;
      continue;
    }
    at += CharSize(text, at);
  }
  if (memberStart < text.size()) members.push_back(text.substr(memberStart));
  return members;
}

// Leading spaces always go. At the end, either the cut character or the trailing spaces go, never
// both.
Text Trim(const Text& text) {
  const std::vector<Char> chars = Chars(text);
  std::size_t first = 0;
  while (first < chars.size() && IsSpace(text, chars[first])) ++first;
  std::size_t end = chars.size();
  if (end > 0 && chars[end - 1].cut) {
    --end;  // the cut character goes, and the spaces before it stay
  } else {
    while (end > first && IsSpace(text, chars[end - 1])) --end;
  }
  if (first >= end) return Text();
  const std::size_t from = chars[first].at;
  const std::size_t to = chars[end - 1].at + chars[end - 1].size;
  return text.substr(from, to - from);
}

Text RemoveSpaces(const Text& text) {
  Text result;
  for (const Char& c : Chars(text))
    if (!IsSpace(text, c) && !c.cut) result += text.substr(c.at, c.size);
  return result;
}

Text Lower(const Text& text) {
  Text result = text;
  for (const Char& c : Chars(text))
    if (c.size == 1 && !c.cut) result[c.at] = static_cast<char>(Folded(Byte(text, c.at), true));
  return result;
}

// Turns the two-byte characters listed below into single bytes, then skips blanks, reads one sign,
// and reads digits up to the first other byte. No digits gives 0.
int ToInteger(const Text& text) {
  Text halfWidth;
  for (const Char& c : Chars(text)) {
    if (c.cut) continue;
    if (c.size == 1) {
      halfWidth += text[c.at];
      continue;
    }
    const unsigned char lead = Byte(text, c.at);
    const unsigned char trail = Byte(text, c.at + 1);
    if (lead == 0xA3 && trail >= 0xA1 && trail <= 0xFE) {
      halfWidth += static_cast<char>(trail - 0x80);
    } else if (lead == 0xA1 && trail == 0xA1) {
      halfWidth += ' ';
    } else if (lead == 0xA1 && trail == 0xAB) {
      halfWidth += '~';
    } else if (lead == 0xA1 && (trail == 0xEE || trail == 0xEF)) {
      halfWidth += '*';
    } else {
      halfWidth += text.substr(c.at, 2);
    }
  }
  std::size_t at = 0;
  while (at < halfWidth.size() && (halfWidth[at] == ' ' || (halfWidth[at] >= 0x09 && halfWidth[at] <= 0x0D))) ++at;
  bool negative = false;
  if (at < halfWidth.size() && (halfWidth[at] == '+' || halfWidth[at] == '-')) negative = halfWidth[at++] == '-';
  // The unsigned sum wraps modulo 2^32 on overflow. Example: "-12" gives 0u - 12, which the cast
  // reads back as -12.
  std::uint32_t value = 0;
  for (; at < halfWidth.size() && halfWidth[at] >= '0' && halfWidth[at] <= '9'; ++at)
    value = value * 10u + static_cast<std::uint32_t>(halfWidth[at] - '0');
  return static_cast<int>(negative ? 0u - value : value);
}

Text Mid(const Text& text, int position, int n) {
  if (position < 1 || position > static_cast<int>(text.size()) || n <= 0) return Text();
  return text.substr(static_cast<std::size_t>(position - 1), static_cast<std::size_t>(n));
}

// The quote-mark literal in a marker stands for a double quote. Example: "a\"b\"c" with both
// markers the literal: the left is at 2, behind is 3 and the right is at 4, so Mid gives "b".
Text Between(const Text& text, const Text& left, const Text& right, int start, bool caseSensitive) {
  static const Text quoteMark = "#引号";
  const Text leftMarker = Replace(left, quoteMark, "\"", 1, -1, true);
  const Text rightMarker = Replace(right, quoteMark, "\"", 1, -1, true);
  const int leftAt = Find(text, leftMarker, start, !caseSensitive);
  if (leftAt == -1) return Text();
  const int behind = leftAt + static_cast<int>(leftMarker.size());
  const int rightAt = Find(text, rightMarker, behind, !caseSensitive);
  if (rightAt == -1) return Text();
  return Mid(text, behind, rightAt - behind);
}

// An empty delimiter matches at 1, so a non-empty text comes back whole.
Text AfterLast(const Text& text, const Text& delimiter, bool ignoreCase) {
  const int at = FindReverse(text, delimiter, std::nullopt, ignoreCase);
  if (at == -1) return Text();
  return text.substr(std::min(text.size(), static_cast<std::size_t>(at - 1) + delimiter.size()));
}

Text HeaderValue(const Text& text) {
  const int colon = Find(text, ":");
  return colon == -1 ? Text() : Trim(text.substr(static_cast<std::size_t>(colon)));
}

Text UrlHost(const Text& url, bool mainDomainOnly, bool keepPort) {
  Text host = Lower(url);
  if (host.empty() || host.back() != '/') host += '/';
  if (host.compare(0, 8, "https://") == 0) {
    host = Between(host, "https://", "/");
  } else {
    if (Find(host, "http://") == -1) host = "http://" + host;
    host = Between(host, "http://", "/");
  }
  if (mainDomainOnly) {
    const std::vector<Text> labels = Split(host, ".");
    if (labels.size() > 1) host = labels[labels.size() - 2] + "." + labels.back();
  }
  if (keepPort) return host;
  const int colon = Find(host, ":");
  return colon == -1 ? host : host.substr(0, static_cast<std::size_t>(colon - 1));
}

// With no colon in the host, the first five bytes decide: "https" in any case gives 443, and
// anything else gives 80.
int UrlPort(const Text& url) {
  const Text host = UrlHost(url, false, true);
  const int colon = FindReverse(host, ":");
  if (colon != -1) return ToInteger(host.substr(static_cast<std::size_t>(colon)));
  return Lower(url.substr(0, 5)) == "https" ? 443 : 80;
}

// A host that is not found gives -1, which Find takes as the beginning, so the path then starts at
// the first '/' anywhere. No '/' gives "/".
Text UrlPath(const Text& url) {
  const int hostAt = Find(url, UrlHost(url), 1, true);
  const int slash = Find(url, "/", hostAt, true);
  return slash > 0 ? url.substr(static_cast<std::size_t>(slash - 1)) : Text("/");
}

Text CookieName(const Text& item) {
  const int equals = Find(item, "=");
  return Trim(equals == -1 ? item : item.substr(0, static_cast<std::size_t>(equals - 1)));
}

// Keeps the first of equal members in order and drops the final delimiter. Example: "a,b,a" with
// "," gives "a,b", while ";" with ";" gives empty.
Text DedupeJoined(const Text& text, const Text& delimiter) {
  std::vector<Text> seen;
  Text result;
  for (const Text& member : Split(text, delimiter)) {
    if (std::find(seen.begin(), seen.end(), member) != seen.end()) continue;
    seen.push_back(member);
    result += member + delimiter;
  }
  return result.size() > delimiter.size() ? result.substr(0, result.size() - delimiter.size()) : Text();
}

// An old item is appended only when no item gathered so far has its name, so returned items beat
// old ones, and the first old item of a name beats later ones. Dropping "=deleted" items
// afterwards also removes any old item of that name. The rest, joined with "; " and deduplicated,
// is written back into cookies.
Text CookieMerge(Text& cookies, Text& returnedCookies) {
  cookies = RemoveSpaces(cookies);
  returnedCookies = RemoveSpaces(returnedCookies);
  std::vector<Text> items = Split(returnedCookies, ";");
  for (const Text& old : Split(cookies, ";")) {
    const Text name = CookieName(old);
    const auto named = [&](const Text& item) { return CookieName(item) == name; };
    if (std::none_of(items.begin(), items.end(), named)) items.push_back(old);
  }
  static const Text mark = "=deleted";
  Text merged;
  for (const Text& item : items) {
    if (item.size() >= mark.size() && item.compare(item.size() - mark.size(), mark.size(), mark) == 0) continue;
    merged += item + "; ";
  }
  merged = merged.size() > 2 ? merged.substr(0, merged.size() - 2) : Text();
  cookies = DedupeJoined(merged, "; ");
  return cookies;
}

}  // namespace ref
