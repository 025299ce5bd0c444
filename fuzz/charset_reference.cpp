/*
 * Gives a second, independent answer for every conversion the code-page layer makes. Bytes are
 * read into code points by form and written back out, and Convert chains the two steps. UTF-8 and
 * UTF-16 are handled by hand. GBK goes through tables that Tables() builds once, on first use, by
 * asking the layer about every nonzero byte alone, every lead and nonzero trail pair, and every
 * nonzero UTF-16 unit alone. GbkRoundTrips and ExactGbk build on the readers and writers to judge
 * single characters and whole texts.
 */
#include "fuzz/charset_reference.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/codepage.h"

namespace ref {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// A GBK lead byte is 0x81 to 0xFE; the fuzzers use the same test to split text into characters.
bool IsLead(unsigned char byte) { return byte >= 0x81 && byte != 0xFF; }
bool IsSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// Ends the process at once. A layer that breaks the one-unit or one-to-two-byte rule would leave
// the tables meaningless.
[[noreturn]] void LayerFault(const char* what, unsigned code) {
  std::fprintf(stderr, "code-page layer: %s (code %04X)\n", what, code);
  std::abort();
}

// What the layer makes of each GBK character alone, and of each UTF-16 unit
// alone in GBK. Every two-byte GBK character must read as one unit: a lead
// byte takes whatever byte follows it.
class GbkTables {
 public:
  // pair_ has 126 rows for leads 0x81..0xFE, each with 256 slots indexed by trail byte. written_
  // holds one string per UTF-16 unit.
  GbkTables() : pair_(126 * 256), written_(0x10000) {
    char16_t units[8];
    for (unsigned byte = 1; byte < 0x100; ++byte) {
      const char text[2] = {static_cast<char>(byte), 0};
      if (MultiByteToUtf16(kCodePageGbk, text, 1, units, 8) != 1) LayerFault("a byte alone is not one unit", byte);
      single_[byte] = units[0];
    }
    // Byte 0 is never asked of the layer; it reads as U+0000 by rule.
    single_[0] = 0;
    for (unsigned lead = 0x81; lead < 0xFF; ++lead) {
      for (unsigned trail = 1; trail < 0x100; ++trail) {
        const char text[2] = {static_cast<char>(lead), static_cast<char>(trail)};
        if (MultiByteToUtf16(kCodePageGbk, text, 2, units, 8) != 1)
          LayerFault("a two-byte character is not one unit", lead << 8 | trail);
        // Lead 0x81 with trail 0x40 lands at index 64. Lead 0xFE with trail 0xFF lands at
        // 125*256+255 = 32255, the last slot.
        pair_[(lead - 0x81) * 256 + trail] = units[0];
      }
    }
    char bytes[8];
    for (unsigned unit = 1; unit < 0x10000; ++unit) {
      const char16_t alone = static_cast<char16_t>(unit);
      const int count = Utf16ToMultiByte(kCodePageGbk, &alone, 1, bytes, 8);
      if (count < 1 || count > 2) LayerFault("a unit is not one or two GBK bytes", unit);
      written_[unit].assign(bytes, static_cast<std::size_t>(count));
    }
    written_[0] = std::string(1, '\0');
  }

  char32_t Single(unsigned char byte) const { return single_[byte]; }
  // Pair needs a lead of 0x81..0xFE, and Written needs a unit below 0x10000; other values index
  // outside the tables.
  char32_t Pair(unsigned char lead, unsigned char trail) const { return pair_[(lead - 0x81u) * 256 + trail]; }
  const std::string& Written(char32_t unit) const { return written_[unit]; }

 private:
  char32_t single_[256];
  std::vector<char32_t> pair_;
  std::vector<std::string> written_;
};

const GbkTables& Tables() {
  // The constructor makes close to 100,000 layer calls, so the tables are built once and shared by
  // every later read and write.
  static const GbkTables tables;
  return tables;
}

}  // namespace

std::optional<Form> FormOfCodePage(unsigned codePage) {
  // The ANSI code page is treated as GBK.
  if (codePage == kCodePageAnsi || codePage == kCodePageGbk) return Form::kGbk;
  if (codePage == kCodePageUtf8) return Form::kUtf8;
  return std::nullopt;
}

// A bad run ends before the first byte that cannot continue its sequence; the
// second byte of an overlong form, a surrogate or a value above U+10FFFF still
// belongs to it; a sequence the end cuts off takes the rest of the input.
std::u32string ReadUtf8(std::string_view bytes) {
  std::u32string chars;
  std::size_t at = 0;
  while (at < bytes.size()) {
    const auto lead = static_cast<unsigned char>(bytes[at]);
    std::size_t more;
    // The narrowed second-byte ranges reject overlong forms (E0 needs A0+, F0 needs 90+),
    // surrogates (ED stops at 9F) and values above U+10FFFF (F4 stops at 8F).
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    if (lead < 0x80) {
      chars += lead;
      ++at;
      continue;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      more = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      more = 2;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      more = 3;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      // Bytes 0x80..0xC1 and 0xF5..0xFF each become one U+FFFD on their own.
      chars += kReplacement;
      ++at;
      continue;
    }
    // This counts the bytes left after the lead. For example, E2 82 at the end gives a single
    // U+FFFD and stops, whatever those bytes are.
    if (bytes.size() - at - 1 < more) {
      chars += kReplacement;
      break;
    }
    // The lead keeps its low 5, 4 or 3 bits. For E2 82 AC: 0x02, then 0x82, then 0x20AC.
    char32_t value = lead & (0x3F >> more);
    std::size_t k = 1;  // bytes of the sequence read so far
    bool good = true;
    for (; k <= more; ++k) {
      const auto byte = static_cast<unsigned char>(bytes[at + k]);
      if ((byte & 0xC0) != 0x80) {
        good = false;  // the run ends before this byte
        break;
      }
      // A second byte outside the range still counts as part of the bad run, so k moves past it.
      // For example, E0 80 41 reads as U+FFFD followed by 'A'.
      if (k == 1 && (byte < low || byte > high)) {
        good = false;  // the run ends with this byte
        ++k;
        break;
      }
      value = value << 6 | (byte & 0x3F);
    }
    chars += good ? value : kReplacement;
    at += good ? more + 1 : k;
  }
  return chars;
}

std::u32string ReadGbk(std::string_view bytes) {
  const GbkTables& tables = Tables();
  std::u32string chars;
  for (std::size_t at = 0; at < bytes.size();) {
    const auto lead = static_cast<unsigned char>(bytes[at]);
    // A lead byte at the end of the input, or one followed by a zero, is read as a single byte.
    if (IsLead(lead) && at + 1 < bytes.size() && bytes[at + 1] != 0) {
      chars += tables.Pair(lead, static_cast<unsigned char>(bytes[at + 1]));
      at += 2;
    } else {
      chars += tables.Single(lead);
      ++at;
    }
  }
  return chars;
}

std::u32string ReadUtf16(std::u16string_view units) {
  std::u32string chars;
  for (std::size_t at = 0; at < units.size(); ++at) {
    const char16_t unit = units[at];
    if (unit >= 0xD800 && unit <= 0xDBFF && at + 1 < units.size() && units[at + 1] >= 0xDC00 &&
        units[at + 1] <= 0xDFFF) {
      // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. A surrogate with no partner takes the
      // else branch and stays as it is.
      chars += 0x10000 + ((char32_t{unit} - 0xD800) << 10) + (units[at + 1] - 0xDC00);
      ++at;
    } else {
      chars += unit;
    }
  }
  return chars;
}

std::string WriteUtf8(std::u32string_view chars) {
  std::string bytes;
  for (char32_t c : chars) {
    // Surrogate code points are written as EF BF BD.
    if (IsSurrogate(c)) c = kReplacement;
    if (c < 0x80) {
      bytes += static_cast<char>(c);
    } else if (c < 0x800) {
      bytes += static_cast<char>(0xC0 | c >> 6);
      bytes += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      bytes += static_cast<char>(0xE0 | c >> 12);
      bytes += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      bytes += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      bytes += static_cast<char>(0xF0 | c >> 18);
      bytes += static_cast<char>(0x80 | (c >> 12 & 0x3F));
      bytes += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      bytes += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return bytes;
}

// A character beyond the BMP is two units, each of which GBK lacks.
std::string WriteGbk(std::u32string_view chars) {
  const GbkTables& tables = Tables();
  std::string bytes;
  for (const char32_t c : chars) bytes += c < 0x10000 ? tables.Written(c) : std::string("??");
  return bytes;
}

std::u16string WriteUtf16(std::u32string_view chars) {
  std::u16string units;
  for (const char32_t c : chars) {
    if (c < 0x10000) {
      units += static_cast<char16_t>(c);
    } else {
      units += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      units += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    }
  }
  return units;
}

std::u32string Read(Form form, std::string_view bytes) {
  switch (form) {
    case Form::kUtf8:
      return ReadUtf8(bytes);
    case Form::kGbk:
      return ReadGbk(bytes);
    case Form::kUtf16:
      break;
  }
  // The kUtf16 case falls out of the switch and reads the bytes as units.
  return ReadUtf16(Units(bytes));
}

std::string Write(Form form, std::u32string_view chars) {
  switch (form) {
    case Form::kUtf8:
      return WriteUtf8(chars);
    case Form::kGbk:
      return WriteGbk(chars);
    case Form::kUtf16:
      break;
  }
  return Bytes(WriteUtf16(chars));
}

std::string Convert(Form from, Form to, std::string_view bytes) { return Write(to, Read(from, bytes)); }

bool GbkRoundTrips(std::string_view character) {
  const std::u32string chars = ReadGbk(character);
  // Requiring exactly one character rejects bytes that read as two singles, such as a lead byte
  // followed by a zero.
  return chars.size() == 1 && WriteGbk(chars) == character;
}

std::optional<std::string> ExactGbk(std::string_view bytes) {
  const std::u32string chars = ReadUtf8(bytes);
  // Writing the text back only gives the same bytes when there was no bad run, because each bad
  // run reads as U+FFFD and writes as EF BF BD.
  if (bytes.find('\0') != std::string_view::npos || WriteUtf8(chars) != bytes) return std::nullopt;
  for (const char32_t c : chars) {
    const std::string alone = WriteGbk(std::u32string(1, c));
    if (!GbkRoundTrips(alone) || ReadGbk(alone) != std::u32string(1, c)) return std::nullopt;
  }
  return WriteGbk(chars);
}

std::u16string Units(std::string_view bytes) {
  // Each unit takes its low byte first. An odd last byte is dropped by the halving.
  std::u16string units(bytes.size() / 2, u'\0');
  for (std::size_t i = 0; i < units.size(); ++i)
    units[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                     static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
  return units;
}

std::string Bytes(std::u16string_view units) {
  std::string bytes;
  for (const char16_t unit : units) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}

}  // namespace ref
