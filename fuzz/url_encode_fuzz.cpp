// UrlEncode with every option, and the conversions under it: AnsiToUtf8,
// AnsiToUnicode and UnicodeToAnsi with each code page.
//
// Input: option bits 0-2 pick the code page of AnsiToUnicode and
// UnicodeToAnsi (omitted, 0, 936, 65001, or 1252, which is not served); then
// the text; the bytes after the option byte, zero bytes included, are also
// read as a UTF-16 buffer for UnicodeToAnsi.
//
// Checked: the encoding decodes back to the input bytes (to the UTF-8 bytes
// with toUtf8); every "%" starts a triplet with two capital hex digits;
// without keepSafe every byte is encoded, with it exactly the 64 safe bytes
// stay plain; the encoding equals the reference; AnsiToUtf8 equals the
// reference GBK to UTF-8 conversion; AnsiToUnicode gives the reference units
// and ends in a zero unit; UnicodeToAnsi gives the reference text up to the
// first zero unit; a GBK text made of characters that survive a trip alone
// survives AnsiToUnicode and UnicodeToAnsi whole.
#include <cstdint>
#include <optional>

#include "fuzz/charset_reference.h"
#include "fuzz/support.h"
#include "text/url_encode.h"

namespace {

constexpr std::optional<unsigned> kCodePages[] = {std::nullopt, 0u, 936u, 65001u, 1252u};

bool IsSafe(unsigned char byte) {
  return byte == '-' || byte == '.' || (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') ||
         (byte >= 'a' && byte <= 'z');
}

int HexValue(char digit) {
  if (digit >= '0' && digit <= '9') return digit - '0';
  if (digit >= 'A' && digit <= 'F') return digit - 'A' + 10;
  return -1;  // small letters too: the digits are capitals
}

// Decodes percent triplets, checking the form of each piece on the way.
std::string Decoded(const Text& encoded, bool keepSafe) {
  std::string bytes;
  for (std::size_t at = 0; at < encoded.size();) {
    if (encoded[at] == '%') {
      FUZZ_CHECK(at + 2 < encoded.size() && HexValue(encoded[at + 1]) >= 0 && HexValue(encoded[at + 2]) >= 0);
      const auto byte = static_cast<unsigned char>(HexValue(encoded[at + 1]) * 16 + HexValue(encoded[at + 2]));
      FUZZ_CHECK(!(keepSafe && IsSafe(byte)));
      bytes += static_cast<char>(byte);
      at += 3;
    } else {
      FUZZ_CHECK(keepSafe && IsSafe(static_cast<unsigned char>(encoded[at])));
      bytes += encoded[at++];
    }
  }
  return bytes;
}

std::string Reference(const std::string& bytes, bool keepSafe) {
  static const char digits[] = "0123456789ABCDEF";
  std::string encoded;
  for (const unsigned char byte : bytes) {
    if (keepSafe && IsSafe(byte)) {
      encoded += static_cast<char>(byte);
    } else {
      encoded += '%';
      encoded += digits[byte >> 4];
      encoded += digits[byte & 15];
    }
  }
  return encoded;
}

ByteString ToByteString(std::string_view bytes) { return ByteString(bytes.begin(), bytes.end()); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzz::Input input(data, size);
  const Text& text = input.Field(0);
  const std::optional<unsigned> codePage = kCodePages[(input.Options() & 7) % 5];

  const Text utf8 = AnsiToUtf8(text);
  FUZZ_CHECK_EQ(utf8, ref::Convert(ref::Form::kGbk, ref::Form::kUtf8, text));

  for (const bool keepSafe : {false, true}) {
    for (const bool toUtf8 : {false, true}) {
      const Text encoded = UrlEncode(text, keepSafe, toUtf8);
      const std::string bytes = toUtf8 ? utf8 : text;
      FUZZ_CHECK_EQ(Decoded(encoded, keepSafe), bytes);
      FUZZ_CHECK_EQ(encoded, Reference(bytes, keepSafe));
    }
  }

  // AnsiToUnicode reads the text and its terminating zero in the code page.
  const std::optional<ref::Form> form = ref::FormOfCodePage(codePage.value_or(65001));
  const ByteString units = AnsiToUnicode(text, codePage);
  if (text.empty() || !form) {
    FUZZ_CHECK_EQ(units, ByteString());
  } else {
    std::string expected = ref::Convert(*form, ref::Form::kUtf16, text + '\0');
    if (expected.size() < 2 || expected.compare(expected.size() - 2, 2, std::string(2, '\0')) != 0)
      expected.append(2, '\0');  // a cut sequence at the end took the terminator with it
    FUZZ_CHECK_EQ(units, ToByteString(expected));
  }

  // UnicodeToAnsi reads units up to the first zero unit.
  const std::string_view rest = input.Rest();
  const ByteString buffer = ToByteString(rest);
  const std::optional<ref::Form> target = ref::FormOfCodePage(codePage.value_or(0));
  std::u16string wide = ref::Units(rest);
  wide = wide.substr(0, wide.find(u'\0'));
  const Text ansi = UnicodeToAnsi(buffer, codePage);
  FUZZ_CHECK_EQ(ansi, buffer.size() < 2 || !target ? Text() : ref::Write(*target, ref::ReadUtf16(wide)));

  // What survives alone survives together.
  std::string gbk;
  for (std::size_t at = 0; at < text.size();) {
    const auto lead = static_cast<unsigned char>(text[at]);
    const std::size_t length = lead >= 0x81 && lead != 0xFF && at + 1 < text.size() ? 2 : 1;
    if (ref::GbkRoundTrips(text.substr(at, length))) gbk += text.substr(at, length);
    at += length;
  }
  FUZZ_CHECK_EQ(UnicodeToAnsi(AnsiToUnicode(gbk, 936), 936), gbk);
  return 0;
}
