// ConvertCharset and StreamConvert: any bytes, between any two of the
// charset names they know (in any letter case), an empty one, or an unknown
// one, from any start position.
//
// Input: option bits 0-2 pick the source charset name, 3-5 the target one,
// 6 calls StreamConvert instead of ConvertCharset, 7 passes a start position;
// then the start position (the first byte, less 16) when bit 7 is set, and
// the data, zero bytes included.
//
// Checked: the result equals the reference conversion of the data after a
// UTF-8 byte-order mark and before the first zero byte, from the start
// position on; an unknown name, and for StreamConvert an empty one, gives
// nothing; the start position only drops leading bytes; GBK text made of
// characters that survive a trip alone comes back from UTF-8 unchanged, and
// UTF-8 text from GBK unchanged when GBK holds all its characters.
// ExactGbkFromUtf8 of the data gives GBK exactly when the data is good UTF-8
// without a NUL and GBK holds each of its characters, and then the GBK the
// reference writes for them.
#include <cstdint>
#include <optional>

#include "fuzz/charset_reference.h"
#include "fuzz/support.h"
#include "text/charset.h"

namespace {

const Text kNames[] = {"UTF-8", "utf8", "GBK", "Gb2312", "CP936", "", "Utf-16", "gb18030"};

std::optional<ref::Form> FormOfName(const Text& name) {
  Text lower;
  for (const char c : name) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 0x20 : c);
  if (lower == "utf-8" || lower == "utf8") return ref::Form::kUtf8;
  if (lower == "gbk" || lower == "gb2312" || lower == "cp936") return ref::Form::kGbk;
  return std::nullopt;
}

ByteString ToByteString(std::string_view bytes) { return ByteString(bytes.begin(), bytes.end()); }

std::string Expected(std::string_view data, std::optional<ref::Form> from, std::optional<ref::Form> to,
                     std::optional<int> start) {
  if (!from || !to) return std::string();
  if (*from == ref::Form::kUtf8 && data.substr(0, 3) == "\xEF\xBB\xBF") data.remove_prefix(3);
  data = data.substr(0, data.find('\0'));
  std::string out = ref::Convert(*from, *to, data);
  if (start && *start > 0) out = static_cast<std::size_t>(*start) < out.size() ? out.substr(*start) : std::string();
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzz::Input input(data, size);
  std::string_view bytes = input.Rest();
  std::optional<int> start;
  if (input.Option(7) && !bytes.empty()) {
    start = static_cast<unsigned char>(bytes[0]) - 16;
    bytes.remove_prefix(1);
  }
  const Text& fromName = kNames[input.Options() & 7];
  const Text& toName = kNames[input.Options() >> 3 & 7];
  const bool stream = input.Option(6);
  const ByteString dataBytes = ToByteString(bytes);

  const ByteString out =
      stream ? StreamConvert(dataBytes, fromName, toName, start) : ConvertCharset(dataBytes, fromName, toName, start);
  const Text from = !stream && fromName.empty() ? Text("UTF-8") : fromName;
  const Text to = !stream && toName.empty() ? Text("GBK") : toName;
  FUZZ_CHECK_EQ(out, ToByteString(Expected(bytes, FormOfName(from), FormOfName(to), start)));

  // The start position drops the leading bytes of the whole output and nothing else.
  if (start) {
    const ByteString whole =
        stream ? StreamConvert(dataBytes, fromName, toName) : ConvertCharset(dataBytes, fromName, toName);
    const std::size_t skip = *start > 0 ? static_cast<std::size_t>(*start) : 0;
    FUZZ_CHECK_EQ(out, skip < whole.size() ? ByteString(whole.begin() + static_cast<std::ptrdiff_t>(skip), whole.end())
                                           : ByteString());
  }

  // What GBK holds comes back.
  const std::string text(bytes.substr(0, bytes.find('\0')));
  std::string gbk;
  for (std::size_t at = 0; at < text.size();) {
    const auto lead = static_cast<unsigned char>(text[at]);
    const std::size_t length = lead >= 0x81 && lead != 0xFF && at + 1 < text.size() ? 2 : 1;
    if (ref::GbkRoundTrips(text.substr(at, length))) gbk += text.substr(at, length);
    at += length;
  }
  if (!gbk.empty()) {
    const ByteString utf8 = ConvertCharset(ToByteString(gbk), "GBK", "UTF-8");
    FUZZ_CHECK_EQ(ConvertCharset(utf8, "UTF-8", "GBK"), ToByteString(gbk));
  }
  const std::u32string chars = ref::ReadUtf8(text);
  std::u32string held;
  for (const char32_t c : chars) {
    const std::string alone = ref::WriteGbk(std::u32string(1, c));
    if (ref::GbkRoundTrips(alone) && ref::ReadGbk(alone) == std::u32string(1, c)) held += c;
  }
  if (!held.empty() && held[0] != 0xFEFF) {
    const std::string utf8 = ref::WriteUtf8(held);
    const ByteString gbkBytes = ConvertCharset(ToByteString(utf8), "UTF-8", "GBK");
    FUZZ_CHECK_EQ(ConvertCharset(gbkBytes, "GBK", "UTF-8"), ToByteString(utf8));
  }
  // ExactGbkFromUtf8: all or nothing.
  const std::optional<Text> exact = ExactGbkFromUtf8(bytes);
  const std::optional<std::string> expected = ref::ExactGbk(bytes);
  FUZZ_CHECK_EQ(exact.has_value(), expected.has_value());
  if (exact) FUZZ_CHECK_EQ(*exact, Text(*expected));
  return 0;
}
