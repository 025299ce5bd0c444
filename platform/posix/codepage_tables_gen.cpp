// Writes the tables of the direct conversion between UTF-8 and GBK
// (codepage_tables.h) by asking the conversion through iconv about every
// single byte, every lead byte with every byte behind it, and every code
// point of the Basic Multilingual Plane. Run by the build:
//   codepage_tables_gen OUTPUT
// It fails, and the build with it, where a character does not convert the
// way the tables can hold (one code point for a GBK character read alone; one
// or two bytes, a lead byte first, for a code point written alone).
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/posix/codepage_iconv.h"

namespace {

using codepage_iconv::Form;
using Bytes = std::vector<std::uint8_t>;

[[noreturn]] void Fail(const char* what, unsigned code) {
  static_cast<void>(std::fprintf(stderr, "codepage_tables_gen: %s (%04X)\n", what, code));
  std::exit(1);  // NOLINT(concurrency-mt-unsafe): the generator runs on one thread
}

Bytes Convert(Form from, Form to, const Bytes& bytes) {
  Bytes out;
  if (!codepage_iconv::Convert(from, to, bytes.data(), bytes.size(), out)) Fail("iconv cannot convert", 0);
  return out;
}

Bytes Utf8Of(char32_t c) {
  if (c < 0x80) return {static_cast<std::uint8_t>(c)};
  if (c < 0x800) return {static_cast<std::uint8_t>(0xC0 | c >> 6), static_cast<std::uint8_t>(0x80 | (c & 0x3F))};
  return {static_cast<std::uint8_t>(0xE0 | c >> 12), static_cast<std::uint8_t>(0x80 | (c >> 6 & 0x3F)),
          static_cast<std::uint8_t>(0x80 | (c & 0x3F))};
}

// The UTF-8 bytes of the one code point of the BMP that a GBK character
// reads as, the first byte lowest, their count in the top byte.
unsigned ReadAlone(const Bytes& gbk, unsigned code) {
  const Bytes utf8 = Convert(Form::kGbk, Form::kUtf8, gbk);
  const codepage_iconv::Char c = codepage_iconv::ReadUtf8(utf8.data(), utf8.size());
  if (utf8.empty() || c.length != utf8.size() || c.value >= 0x10000 || (c.value >= 0xD800 && c.value <= 0xDFFF) ||
      Utf8Of(c.value) != utf8) {
    Fail("a GBK character does not read as one code point of the BMP", code);
  }
  unsigned bytes = static_cast<unsigned>(utf8.size()) << 24;
  for (std::size_t i = 0; i < utf8.size(); ++i) bytes |= unsigned{utf8[i]} << 8 * i;
  return bytes;
}

// A code point's GBK bytes as one number: below 0x100 one byte, else the lead
// byte (0x81 or above) times 256 plus the byte behind it.
std::uint16_t WriteAlone(char32_t c) {
  const Bytes gbk = Convert(Form::kUtf8, Form::kGbk, Utf8Of(c));
  if (gbk.size() == 1) return gbk[0];
  if (gbk.size() == 2 && gbk[0] >= 0x81) return static_cast<std::uint16_t>(gbk[0] << 8 | gbk[1]);
  Fail("a code point does not write as one GBK character", c);
}

void WriteArray(std::ofstream& file, const char* type, const char* name, const std::vector<unsigned>& values) {
  file << "inline constexpr " << type << ' ' << name << '[' << values.size() << "] = {";
  for (std::size_t i = 0; i < values.size(); ++i) file << (i % 16 == 0 ? "\n    " : " ") << values[i] << ',';
  file << "\n};\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    static_cast<void>(std::fprintf(stderr, "usage: codepage_tables_gen OUTPUT\n"));
    return 2;
  }
  // Each byte alone, then each lead byte with each byte behind it.
  std::vector<unsigned> utf8(std::size_t{127} * 256);
  for (unsigned byte = 0; byte < 0x100; ++byte) utf8[byte] = ReadAlone({static_cast<std::uint8_t>(byte)}, byte);
  for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
    // A lead byte before a NUL stands alone; that entry is never read.
    const std::size_t row = std::size_t{lead - 0x80} * 256;
    utf8[row] = utf8[lead];
    for (unsigned trail = 1; trail < 0x100; ++trail) {
      utf8[row + trail] =
          ReadAlone({static_cast<std::uint8_t>(lead), static_cast<std::uint8_t>(trail)}, lead << 8 | trail);
    }
  }

  std::vector<unsigned> pageOf(256), pages;
  std::map<std::vector<unsigned>, unsigned> seen;
  for (unsigned page = 0; page < 256; ++page) {
    std::vector<unsigned> codes(256);
    for (unsigned low = 0; low < 256; ++low) {
      const char32_t c = page << 8 | low;
      codes[low] = c >= 0xD800 && c <= 0xDFFF ? '?' : WriteAlone(c);
    }
    const auto [at, added] = seen.emplace(codes, static_cast<unsigned>(seen.size()));
    if (added) pages.insert(pages.end(), codes.begin(), codes.end());
    pageOf[page] = at->second;
  }
  std::ofstream file(argv[1]);
  file << "// Made by codepage_tables_gen from the conversion through iconv when the\n"
          "// program was built. Not to be edited.\n"
          "#pragma once\n\n#include <cstdint>\n\nnamespace cp936_tables {\n\n"
          "// GBK characters in UTF-8: the bytes, the first one lowest, and their count in\n"
          "// the top byte. kUtf8[byte] for a byte read alone (a lead byte alone reads as\n"
          "// \"?\"), kUtf8[(lead - 0x80) * 256 + trail] for a lead byte and the byte behind it.\n";
  WriteArray(file, "std::uint32_t", "kUtf8", utf8);
  file << "// Each code point of the BMP written as GBK: one byte when below 0x100, else\n"
          "// the lead byte times 256 plus the trail byte.\n";
  WriteArray(file, "std::uint8_t", "kPageOf", pageOf);
  WriteArray(file, "std::uint16_t", "kPages", pages);
  file << "\n}  // namespace cp936_tables\n";
  file.close();
  if (!file) Fail("cannot write the tables", 0);
  return 0;
}
