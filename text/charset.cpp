// Reply bodies are re-encoded straight through the code-page layer. The text
// read under the source charset ends at its first NUL character, and so does
// the output.
#include "text/charset.h"

#include <algorithm>
#include <cstring>

#include "platform/codepage.h"

namespace {

// Input is converted in slices of this size.
constexpr std::size_t kSlice = std::size_t{64} * 1024;

std::optional<unsigned> CodePageOfCharset(const Text& charset) {
  const Text name = ToLowerCase(charset);
  if (name == "utf-8" || name == "utf8") return kCodePageUtf8;
  if (name == "gbk" || name == "gb2312" || name == "cp936") return kCodePageGbk;
  return std::nullopt;
}

bool IsContinuation(std::uint8_t byte) { return (byte & 0xC0) == 0x80; }
bool IsLead(std::uint8_t byte) { return byte >= 0xC2 && byte <= 0xF4; }

// Where the UTF-8 text `data`, which more input follows, may be cut. A reader
// starts a character at every byte that is no continuation byte, and at a
// continuation byte with no lead byte among the three before it (no
// character is longer than four bytes). The cut lies at least four bytes
// before `size`, so no character before it can reach the end of the whole
// input, whose reading differs.
std::size_t CutBefore(const std::uint8_t* data, std::size_t size) {
  std::size_t cut = size - 4;
  if (IsContinuation(data[cut])) {
    for (std::size_t back = 1; back <= 3 && back <= cut; ++back) {
      if (IsLead(data[cut - back])) return cut - back;
    }
  }
  return cut;
}

// Converts the UTF-8 bytes data[0, size) and appends the GBK to `text`. When
// more input follows, three bytes "AAA" stand in for it during the
// conversion: a lead byte near the cut then meets the same kind of byte (no
// continuation byte) as in the whole text, and is not taken for a character
// that the end of the input cut short. `data` must have three bytes to spare
// behind `size`; they are given back.
void AppendGbk(std::uint8_t* data, std::size_t size, bool moreFollows, ByteString& scratch, Text& text) {
  std::size_t length = size;
  std::uint8_t spare[3];
  if (moreFollows) {
    std::memcpy(spare, data + size, 3);
    std::memset(data + size, 'A', 3);
    length += 3;
  }
  if (length > 0 && ConvertCodePage(kCodePageUtf8, kCodePageGbk, data, length, scratch)) {
    const std::size_t keep = moreFollows && scratch.size() >= 3 ? scratch.size() - 3 : scratch.size();
    text.append(reinterpret_cast<const char*>(scratch.data()), keep);
  }
  if (moreFollows) std::memcpy(data + size, spare, 3);
}

}  // namespace

Text Utf8PiecesToGbk(std::vector<ByteString>& pieces) {
  std::size_t total = 0;
  for (const ByteString& piece : pieces) total += piece.size();
  Text text;
  text.reserve(total);  // GBK from UTF-8 never takes more bytes
  ByteString work;      // the input not yet converted: a few bytes carried over and a slice
  ByteString scratch;
  work.reserve(kSlice + 16);
  bool markChecked = false;
  bool ended = false;  // the text's first NUL reached
  for (ByteString& piece : pieces) {
    for (std::size_t at = 0; at < piece.size() && !ended;) {
      std::size_t take = std::min(kSlice, piece.size() - at);
      if (const void* nul = std::memchr(piece.data() + at, 0, take)) {
        take = static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - (piece.data() + at));
        ended = true;
      }
      work.insert(work.end(), piece.data() + at, piece.data() + at + take);
      at += take;
      if (!markChecked && (work.size() >= 3 || ended)) {
        // A byte-order mark is no character of the text.
        if (work.size() >= 3 && work[0] == 0xEF && work[1] == 0xBB && work[2] == 0xBF) {
          work.erase(work.begin(), work.begin() + 3);
        }
        markChecked = true;
      }
      if (ended || !markChecked || work.size() < 16) continue;
      const std::size_t cut = CutBefore(work.data(), work.size());
      AppendGbk(work.data(), cut, true, scratch, text);
      work.erase(work.begin(), work.begin() + static_cast<std::ptrdiff_t>(cut));
    }
    ByteString().swap(piece);
  }
  AppendGbk(work.data(), work.size(), false, scratch, text);
  if (text.capacity() > text.size() + text.size() / 4 + 64) text.shrink_to_fit();
  return text;
}

ByteString ConvertCharset(const ByteString& data, const Text& fromCharset, const Text& toCharset,
                          std::optional<int> startPosition) {
  return StreamConvert(data, fromCharset.empty() ? Text("UTF-8") : fromCharset,
                       toCharset.empty() ? Text("GBK") : toCharset, startPosition);
}

ByteString StreamConvert(const ByteString& data, const Text& fromCharset, const Text& toCharset,
                         std::optional<int> startPosition) {
  const std::optional<unsigned> from = CodePageOfCharset(fromCharset);
  const std::optional<unsigned> to = CodePageOfCharset(toCharset);
  if (!from || !to) return ByteString();
  const std::uint8_t* bytes = data.data();
  std::size_t size = data.size();
  // A byte-order mark is no character of the text.
  if (*from == kCodePageUtf8 && size >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
    bytes += 3;
    size -= 3;
  }
  // In UTF-8 and in GBK a zero byte is always the NUL character (a GBK lead
  // byte before it stands alone), so the text ends at the first zero byte.
  if (const void* nul = size > 0 ? std::memchr(bytes, 0, size) : nullptr)
    size = static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - bytes);
  ByteString out;
  if (size == 0 || !ConvertCodePage(*from, *to, bytes, size, out)) return ByteString();
  // A negative position is refused and the whole output read; one at or
  // beyond the end leaves nothing to read.
  if (startPosition && *startPosition > 0) {
    const auto skip = static_cast<std::size_t>(*startPosition);
    if (skip >= out.size()) return ByteString();
    out.erase(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(skip));
  }
  return out;
}

std::optional<Text> ExactGbkFromUtf8(std::string_view utf8) {
  if (utf8.empty()) return Text();
  if (utf8.find('\0') != std::string_view::npos) return std::nullopt;
  // Exact when the GBK bytes read back as the very same UTF-8 bytes: a lost
  // character comes back as "?", a near one (best fit) as itself, and a bad
  // sequence as U+FFFD, which GBK lacks.
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(utf8.data());
  ByteString gbk, back;
  if (!ConvertCodePage(kCodePageUtf8, kCodePageGbk, bytes, utf8.size(), gbk) ||
      !ConvertCodePage(kCodePageGbk, kCodePageUtf8, gbk.data(), gbk.size(), back) || back.size() != utf8.size() ||
      std::memcmp(back.data(), bytes, back.size()) != 0) {
    return std::nullopt;
  }
  return Text(gbk.begin(), gbk.end());
}
