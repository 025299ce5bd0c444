// The code-page layer in every direction: MultiByteToUtf16 and
// Utf16ToMultiByte with their lengths and capacities, and ConvertCodePage
// between every pair of code pages.
//
// Input: option bits 0-1 pick the code page (0, 936, 65001, or 1252, which
// the layer does not serve), 2-3 the length (-1, exact, 0, -2), 4-5 the
// capacity (0 to count, exact, one short, ample), 6 the direction (bytes to
// UTF-16, or UTF-16 to bytes); then the text, zero bytes included. With bits
// 7, 5 and 4 all set and a first text byte below 32 (long runs are slow), the
// text instead ends a run longer than the 64 KiB the layer converts at a
// time, converted from the code page of bits 0-1 to that of bits 2-3 (with
// bit 6: to and from UTF-16); the first byte tells how far before the end of
// the first 64 KiB the text begins.
//
// Checked: every conversion equals the reference, ConvertCodePage between
// every pair of code pages included; counting gives the size a conversion
// writes; a capacity one short gives 0 and writes nothing; nothing is written
// past the count; a GBK text made only of characters that survive a trip
// alone survives the trip through UTF-16 and through UTF-8 whole; UTF-16
// without lone surrogates survives UTF-8 and back.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "fuzz/charset_reference.h"
#include "fuzz/support.h"
#include "platform/codepage.h"

namespace {

constexpr unsigned kCodePages[] = {kCodePageAnsi, kCodePageGbk, kCodePageUtf8, 1252};
constexpr char16_t kUnitSentinel = 0xA5A5;
constexpr char kByteSentinel = '\x5A';

// The text read with length -1: up to its first zero (the zero itself is read too).
template <typename Char>
std::basic_string<Char> UpToZero(const std::basic_string<Char>& text) {
  const auto zero = text.find(Char{0});
  return zero == std::basic_string<Char>::npos ? text + Char{0} : text.substr(0, zero + 1);
}

int LengthFor(int mode, std::size_t size) {
  switch (mode) {
    case 0:
      return -1;
    case 1:
      return static_cast<int>(size);
    case 2:
      return 0;
  }
  return -2;
}

int CapacityFor(int mode, std::size_t needed) {
  switch (mode) {
    case 0:
      return 0;
    case 1:
      return static_cast<int>(needed);
    case 2:
      return static_cast<int>(needed) - 1;
  }
  return static_cast<int>(needed) + 8;
}

// The conversions of `bytes` after `asciiLead` letters "a" (which the
// reference need not read: ASCII converts to itself in every code page).
void CheckToUtf16(unsigned codePage, const std::string& bytes, int lengthMode, int capacityMode,
                  std::size_t asciiLead = 0) {
  const std::optional<ref::Form> form = ref::FormOfCodePage(codePage);
  const int length = LengthFor(lengthMode, asciiLead + bytes.size());
  // The text with a zero after it, so that length -1 finds an end.
  const std::string text = std::string(asciiLead, 'a') + bytes + '\0';
  std::u16string expected;
  const bool converts = form && length != 0 && length >= -1;
  if (converts) {
    const std::string read = length == -1 ? UpToZero(bytes) : bytes;
    expected = std::u16string(asciiLead, u'a') + ref::Units(ref::Convert(*form, ref::Form::kUtf16, read));
  }
  const int counted = MultiByteToUtf16(codePage, text.c_str(), length, nullptr, 0);
  FUZZ_CHECK_EQ(counted, converts ? static_cast<int>(expected.size()) : 0);
  if (!converts || expected.empty()) return;
  const int capacity = CapacityFor(capacityMode, expected.size());
  if (capacity <= 0) return;
  std::u16string out(static_cast<std::size_t>(capacity) + 4, kUnitSentinel);
  const int written = MultiByteToUtf16(codePage, text.c_str(), length, out.data(), capacity);
  if (static_cast<std::size_t>(capacity) < expected.size()) {
    FUZZ_CHECK_EQ(written, 0);
    FUZZ_CHECK(std::all_of(out.begin(), out.end(), [](char16_t u) { return u == kUnitSentinel; }));
    return;
  }
  FUZZ_CHECK_EQ(out.substr(0, static_cast<std::size_t>(written)), expected);
  FUZZ_CHECK(std::all_of(out.begin() + written, out.end(), [](char16_t u) { return u == kUnitSentinel; }));
}

void CheckFromUtf16(unsigned codePage, const std::u16string& units, int lengthMode, int capacityMode,
                    std::size_t asciiLead = 0) {
  const std::optional<ref::Form> form = ref::FormOfCodePage(codePage);
  const int length = LengthFor(lengthMode, asciiLead + units.size());
  const std::u16string text = std::u16string(asciiLead, u'a') + units + u'\0';
  std::string expected;
  const bool converts = form && length != 0 && length >= -1;
  if (converts) {
    const std::u16string read = length == -1 ? UpToZero(units) : units;
    expected = std::string(asciiLead, 'a') + ref::Write(*form, ref::ReadUtf16(read));
  }
  const int counted = Utf16ToMultiByte(codePage, text.c_str(), length, nullptr, 0);
  FUZZ_CHECK_EQ(counted, converts ? static_cast<int>(expected.size()) : 0);
  if (!converts || expected.empty()) return;
  const int capacity = CapacityFor(capacityMode, expected.size());
  if (capacity <= 0) return;
  std::string out(static_cast<std::size_t>(capacity) + 4, kByteSentinel);
  const int written = Utf16ToMultiByte(codePage, text.c_str(), length, out.data(), capacity);
  if (static_cast<std::size_t>(capacity) < expected.size()) {
    FUZZ_CHECK_EQ(written, 0);
    FUZZ_CHECK(std::all_of(out.begin(), out.end(), [](char b) { return b == kByteSentinel; }));
    return;
  }
  FUZZ_CHECK_EQ(out.substr(0, static_cast<std::size_t>(written)), expected);
  FUZZ_CHECK(std::all_of(out.begin() + written, out.end(), [](char b) { return b == kByteSentinel; }));
}

std::string Converted(unsigned from, unsigned to, const std::string& bytes, bool* supported) {
  std::vector<std::uint8_t> out = {1, 2, 3};
  *supported = ConvertCodePage(from, to, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), out);
  return std::string(out.begin(), out.end());
}

// The GBK characters of `bytes` that come back as themselves after a trip alone.
std::string RoundTrippingGbk(const std::string& bytes) {
  std::string kept;
  for (std::size_t at = 0; at < bytes.size();) {
    const auto lead = static_cast<unsigned char>(bytes[at]);
    const std::size_t size = lead >= 0x81 && lead != 0xFF && at + 1 < bytes.size() && bytes[at + 1] != 0 ? 2 : 1;
    const std::string character = bytes.substr(at, size);
    if (character != std::string(1, '\0') && ref::GbkRoundTrips(character)) kept += character;
    at += size;
  }
  return kept;
}

bool AsksForLongRun(const fuzz::Input& input) {
  return (input.Options() & 0xB0) == 0xB0 && !input.Rest().empty() && static_cast<unsigned char>(input.Rest()[0]) < 32;
}

// One long run: ASCII, which the layer converts fast, up to just before the
// end of its first 64 KiB output chunk, then the input, so that the chunk
// boundary falls inside the input (the first byte of the input tells how far).
void CheckLongRun(const fuzz::Input& input) {
  constexpr std::size_t kChunk = 64 * 1024;
  const std::string tail(input.Rest());
  const std::size_t shift = static_cast<unsigned char>(tail[0]);
  const unsigned from = kCodePages[input.Options() & 3];
  const unsigned to = kCodePages[input.Options() >> 2 & 3];
  if (input.Option(6)) {
    CheckToUtf16(from, tail, 1, 3, kChunk / 2 - shift);
    CheckFromUtf16(to, ref::Units(tail), 1, 3, kChunk - shift);
    return;
  }
  const std::string lead(kChunk - shift, 'a');
  bool supported = false;
  const std::string out = Converted(from, to, lead + tail, &supported);
  const std::optional<ref::Form> fromForm = ref::FormOfCodePage(from);
  const std::optional<ref::Form> toForm = ref::FormOfCodePage(to);
  FUZZ_CHECK_EQ(supported, fromForm && toForm);
  if (supported) FUZZ_CHECK_EQ(out, lead + ref::Convert(*fromForm, *toForm, tail));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzz::Input input(data, size);
  if (AsksForLongRun(input)) {
    CheckLongRun(input);
    return 0;
  }
  const std::string bytes(input.Rest());
  const unsigned codePage = kCodePages[input.Options() & 3];
  const int lengthMode = input.Options() >> 2 & 3;
  const int capacityMode = input.Options() >> 4 & 3;

  if (input.Option(6)) {
    CheckFromUtf16(codePage, ref::Units(bytes), lengthMode, capacityMode);
  } else {
    CheckToUtf16(codePage, bytes, lengthMode, capacityMode);
  }

  // Whole runs between every pair of code pages.
  for (const unsigned from : kCodePages) {
    for (const unsigned to : kCodePages) {
      bool supported = false;
      const std::string out = Converted(from, to, bytes, &supported);
      const std::optional<ref::Form> fromForm = ref::FormOfCodePage(from);
      const std::optional<ref::Form> toForm = ref::FormOfCodePage(to);
      FUZZ_CHECK_EQ(supported, fromForm && toForm);
      if (!supported) {
        FUZZ_CHECK(out.empty());
        continue;
      }
      FUZZ_CHECK_EQ(out, ref::Convert(*fromForm, *toForm, bytes));
    }
  }

  // What survives alone survives together.
  const std::string gbk = RoundTrippingGbk(bytes);
  if (!gbk.empty()) {
    bool supported = false;
    const std::string utf8 = Converted(kCodePageGbk, kCodePageUtf8, gbk, &supported);
    FUZZ_CHECK_EQ(Converted(kCodePageUtf8, kCodePageGbk, utf8, &supported), gbk);
    std::u16string units(gbk.size() + 1, u'\0');
    const int count = MultiByteToUtf16(kCodePageGbk, gbk.data(), static_cast<int>(gbk.size()), units.data(),
                                       static_cast<int>(units.size()));
    std::string back(2 * gbk.size() + 2, '\0');
    const int written = Utf16ToMultiByte(kCodePageGbk, units.data(), count, back.data(), static_cast<int>(back.size()));
    FUZZ_CHECK_EQ(back.substr(0, static_cast<std::size_t>(written)), gbk);
  }
  const std::u16string units = ref::Units(bytes);
  const std::u32string chars = ref::ReadUtf16(units);
  if (std::none_of(chars.begin(), chars.end(), [](char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }) &&
      !units.empty()) {
    std::string utf8(4 * units.size(), '\0');
    const int count = Utf16ToMultiByte(kCodePageUtf8, units.data(), static_cast<int>(units.size()), utf8.data(),
                                       static_cast<int>(utf8.size()));
    std::u16string back(units.size() + 1, u'\0');
    const int written = MultiByteToUtf16(kCodePageUtf8, utf8.data(), count, back.data(), static_cast<int>(back.size()));
    FUZZ_CHECK_EQ(back.substr(0, static_cast<std::size_t>(written)), units);
  }
  return 0;
}
