// Code pages on Linux, made to give Windows' bytes.
//
// UTF-8 and GBK convert into each other directly: ASCII is copied sixteen
// bytes at a time, and every other character goes through tables that the build
// makes from the conversion through iconv (codepage_tables_gen.cpp), so both
// give the same bytes. Every other pair (UTF-16 either way, a code page into
// itself) goes through iconv (codepage_iconv.cpp).
#include "platform/codepage.h"

#include <bit>
#include <climits>
#include <cstring>
#include <optional>

#include "platform/memory.h"
#include "platform/posix/codepage_iconv.h"
#include "platform/posix/codepage_tables.h"

namespace {

using codepage_iconv::Form;
using Output = std::vector<std::uint8_t>;

std::optional<Form> FormOfCodePage(unsigned codePage) {
  switch (codePage) {
    case kCodePageAnsi:
    case kCodePageGbk:
      return Form::kGbk;
    case kCodePageUtf8:
      return Form::kUtf8;
    default:
      return std::nullopt;
  }
}

// Output is made in a small buffer that stays in the cache and appended to
// the result a block at a time: the result is reserved in advance, at the
// size it is expected to reach, and advised to the system as memory to be
// filled whole, so its bytes are written once and never zero-filled first.
// The loops keep their place in the buffer in a local pointer, which the
// bytes they store cannot alias.
class Sink {
 public:
  Sink(Output& out, std::size_t expected) : out_(out) {
    out.reserve(expected);
    PrepareLargeFill(out.data(), out.capacity());
  }
  std::uint8_t* begin() { return buffer_; }
  // Where fewer than the sixteen bytes that one step of a loop may write are left.
  std::uint8_t* limit() { return buffer_ + sizeof buffer_ - 16; }
  // Appends the buffer up to `o` to the result; gives where to go on.
  std::uint8_t* Flush(std::uint8_t* o) {
    out_.insert(out_.end(), buffer_, o);
    return buffer_;
  }

 private:
  Output& out_;
  std::uint8_t buffer_[32 * 1024];
};

// The number of bytes before the first one with its high bit set, in a word
// of eight bytes as they lie in memory, given that word's high bits.
inline unsigned LowBytes(std::uint64_t highBits) {
  const int bits = std::endian::native == std::endian::little ? std::countr_zero(highBits) : std::countl_zero(highBits);
  return static_cast<unsigned>(bits) / 8;
}

// Copies the run of ASCII at `p`, sixteen bytes a step. The last step of a
// run stores all sixteen and moves on by the run's bytes alone, so that the
// length of a short run costs no jump that the processor could mispredict.
inline void CopyAscii(const std::uint8_t*& p, const std::uint8_t* end, std::uint8_t*& o, Sink& sink) {
  constexpr std::uint64_t kHighBits = 0x8080808080808080ull;
  for (;;) {
    if (o > sink.limit()) o = sink.Flush(o);
    if (end - p < 16) break;
    std::uint64_t low, high;
    std::memcpy(&low, p, 8);
    std::memcpy(&high, p + 8, 8);
    std::memcpy(o, &low, 8);
    std::memcpy(o + 8, &high, 8);
    const std::uint64_t lowHigh = low & kHighBits, highHigh = high & kHighBits;
    if ((lowHigh | highHigh) == 0) {
      o += 16;
      p += 16;
      continue;
    }
    const unsigned n = lowHigh != 0 ? LowBytes(lowHigh) : 8 + LowBytes(highHigh);
    o += n;
    p += n;
    return;
  }
  // Near the end of the input.
  while (p < end && *p < 0x80) *o++ = *p++;
}

// The GBK bytes of a code point of the BMP.
inline std::uint8_t* WriteGbk(char32_t c, std::uint8_t* o) {
  const unsigned code = cp936_tables::kPages[cp936_tables::kPageOf[c >> 8] * 256u + (c & 0xFF)];
  const bool two = code > 0xFF;
  o[0] = static_cast<std::uint8_t>(two ? code >> 8 : code);
  o[1] = static_cast<std::uint8_t>(code);
  return o + (two ? 2 : 1);
}

void Utf8ToGbk(const std::uint8_t* data, std::size_t size, Output& out) {
  Sink sink(out, size);  // no character takes more bytes in GBK
  std::uint8_t* o = sink.begin();
  const std::uint8_t* p = data;
  const std::uint8_t* const end = data + size;
  while (p < end) {
    if (o > sink.limit()) o = sink.Flush(o);
    const std::uint8_t lead = p[0];
    if (lead < 0x80) {
      CopyAscii(p, end, o, sink);
      continue;
    }
    // Good two- and three-byte sequences here, tested as one word; the rest
    // as Windows reads them.
    if (end - p >= 4) {
      std::uint32_t word;
      std::memcpy(&word, p, 4);
      if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap32(word);
      if ((word & 0xC0C0F0) == 0x8080E0) {
        const char32_t c = (word & 0x0F) << 12 | (word & 0x3F00) >> 2 | (word & 0x3F0000) >> 16;
        if (c >= 0x800 && c - 0xD800 >= 0x800) {
          o = WriteGbk(c, o);
          p += 3;
          continue;
        }
      } else if ((word & 0xC0E0) == 0x80C0 && lead >= 0xC2) {
        o = WriteGbk((word & 0x1F) << 6 | (word & 0x3F00) >> 8, o);
        p += 2;
        continue;
      }
    }
    // Four bytes, a bad run, or a sequence the end cuts off. A character
    // beyond the BMP is two UTF-16 units, each of which GBK lacks.
    const codepage_iconv::Char c = codepage_iconv::ReadUtf8(p, static_cast<std::size_t>(end - p));
    p += c.length;
    if (c.value < 0x10000) {
      o = WriteGbk(c.value, o);
    } else {
      o[0] = o[1] = '?';
      o += 2;
    }
  }
  sink.Flush(o);
}

// Stores an entry of kUtf8: the bytes, the first one lowest, and their count
// in the top byte.
inline std::uint8_t* StoreUtf8(std::uint32_t bytes, std::uint8_t* o) {
  const std::uint32_t stored = std::endian::native == std::endian::little ? bytes : __builtin_bswap32(bytes);
  std::memcpy(o, &stored, 4);
  return o + (bytes >> 24);
}

void GbkToUtf8(const std::uint8_t* data, std::size_t size, Output& out) {
  // Two bytes of GBK take three in UTF-8; only the bytes 0x80 and 0xFF alone
  // take more, and the result grows for them.
  Sink sink(out, size + size / 2 + 16);
  std::uint8_t* o = sink.begin();
  const std::uint8_t* p = data;
  const std::uint8_t* const end = data + size;
  while (p < end) {
    if (o > sink.limit()) o = sink.Flush(o);
    const std::uint8_t lead = p[0];
    if (lead < 0x80) {
      CopyAscii(p, end, o, sink);
    } else if (lead - 0x81u < 0x7Eu && end - p >= 2 && p[1] != 0) {
      // A lead byte takes whatever byte follows it, unless that is NUL. A run
      // of such pairs, the bulk of Chinese text, stays in this loop.
      do {
        o = StoreUtf8(cp936_tables::kUtf8[(p[0] - 0x80u) * 256 + p[1]], o);
        p += 2;
      } while (end - p >= 2 && p[0] - 0x81u < 0x7Eu && p[1] != 0 && o <= sink.limit());
    } else {
      o = StoreUtf8(cp936_tables::kUtf8[lead], o);
      p += 1;
    }
  }
  sink.Flush(o);
}

bool ConvertForms(Form from, Form to, const std::uint8_t* data, std::size_t size, Output& out) {
  if (from == Form::kUtf8 && to == Form::kGbk) {
    out.clear();
    Utf8ToGbk(data, size, out);
    return true;
  }
  if (from == Form::kGbk && to == Form::kUtf8) {
    out.clear();
    GbkToUtf8(data, size, out);
    return true;
  }
  return codepage_iconv::Convert(from, to, data, size, out);
}

}  // namespace

int MultiByteToUtf16(unsigned codePage, const char* text, int length, char16_t* out, int capacity) {
  const std::optional<Form> form = FormOfCodePage(codePage);
  if (!form || text == nullptr || length == 0 || length < -1 || capacity < 0) return 0;
  const std::size_t size = length == -1 ? std::strlen(text) + 1 : static_cast<std::size_t>(length);
  std::vector<std::uint8_t> bytes;
  ConvertForms(*form, Form::kUtf16, reinterpret_cast<const std::uint8_t*>(text), size, bytes);
  const std::size_t units = bytes.size() / 2;
  if (units > INT_MAX) return 0;
  if (capacity == 0) return static_cast<int>(units);
  if (units > static_cast<std::size_t>(capacity)) return 0;
  if (units > 0) std::memcpy(out, bytes.data(), units * 2);
  return static_cast<int>(units);
}

int Utf16ToMultiByte(unsigned codePage, const char16_t* units, int length, char* out, int capacity) {
  const std::optional<Form> form = FormOfCodePage(codePage);
  if (!form || units == nullptr || length == 0 || length < -1 || capacity < 0) return 0;
  std::size_t count = static_cast<std::size_t>(length);
  if (length == -1) {
    count = 0;
    while (units[count] != 0) ++count;
    ++count;
  }
  std::vector<std::uint8_t> bytes;
  ConvertForms(Form::kUtf16, *form, reinterpret_cast<const std::uint8_t*>(units), count * 2, bytes);
  if (bytes.size() > INT_MAX) return 0;
  if (capacity == 0) return static_cast<int>(bytes.size());
  if (bytes.size() > static_cast<std::size_t>(capacity)) return 0;
  if (!bytes.empty()) std::memcpy(out, bytes.data(), bytes.size());
  return static_cast<int>(bytes.size());
}

bool ConvertCodePage(unsigned fromCodePage, unsigned toCodePage, const std::uint8_t* data, std::size_t size,
                     std::vector<std::uint8_t>& out) {
  out.clear();
  const std::optional<Form> from = FormOfCodePage(fromCodePage);
  const std::optional<Form> to = FormOfCodePage(toCodePage);
  if (!from || !to) return false;
  return ConvertForms(*from, *to, data, size, out);
}

unsigned AnsiCodePage() { return kCodePageGbk; }
