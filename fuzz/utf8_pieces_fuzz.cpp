// Utf8PiecesToGbk: a UTF-8 body that arrived in pieces of any sizes, as the
// request routine converts it, slice by slice, without joining the pieces.
//
// Input: option bits 0-3: how many piece sizes follow; 4: a long text, when
// the byte that follows the sizes is below 64 (long texts are slow): 64 KiB
// of filler, less that byte, comes before the data, so that a slice of the
// conversion ends inside the data; 5: the filler is the three-byte character
// 中 rather than ASCII, so that slices end inside characters too. Then the
// piece sizes (one byte each, 0 an empty piece), and the data, zero bytes
// included; what the sizes leave is the last piece.
//
// Checked: the text equals ToText(ConvertCharset(the pieces joined)), which the
// routine promises, and the reference conversion of the pieces joined up to the
// first zero byte after a byte-order mark; every piece is released.
#include <cstdint>
#include <vector>

#include "fuzz/charset_reference.h"
#include "fuzz/support.h"
#include "text/charset.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzz::Input input(data, size);
  std::string_view rest = input.Rest();
  const std::size_t count = std::min<std::size_t>(input.Options() & 15, rest.size());
  const std::string sizes(rest.substr(0, count));
  rest.remove_prefix(count);

  // The filler converts to `fillerGbk`; the reference reads only what follows.
  std::string joined;
  std::string fillerGbk;
  std::string partial;
  if (input.Option(4) && !rest.empty() && static_cast<unsigned char>(rest[0]) < 64) {
    const std::size_t shift = static_cast<unsigned char>(rest[0]);
    rest.remove_prefix(1);
    const std::size_t length = 64 * 1024 - shift;
    if (input.Option(5)) {
      const std::string character = "\xE4\xB8\xAD";  // 中
      const std::string converted = ref::Convert(ref::Form::kUtf8, ref::Form::kGbk, character);
      for (std::size_t n = 0; n < length / 3; ++n) {
        joined += character;
        fillerGbk += converted;
      }
      // A piece of one more, which the reference reads with the data.
      partial = character.substr(0, length % 3);
    } else {
      joined.assign(length, 'a');
      fillerGbk = joined;
    }
  }
  const std::size_t fillerSize = joined.size();
  joined += partial;
  joined += rest;

  std::vector<ByteString> pieces;
  std::size_t at = 0;
  for (const char sizeByte : sizes) {
    const std::size_t pieceSize = std::min<std::size_t>(static_cast<unsigned char>(sizeByte), joined.size() - at);
    pieces.emplace_back(joined.begin() + static_cast<std::ptrdiff_t>(at),
                        joined.begin() + static_cast<std::ptrdiff_t>(at + pieceSize));
    at += pieceSize;
  }
  pieces.emplace_back(joined.begin() + static_cast<std::ptrdiff_t>(at), joined.end());

  const ByteString whole(joined.begin(), joined.end());
  const Text text = Utf8PiecesToGbk(pieces);
  for (const ByteString& piece : pieces) FUZZ_CHECK(piece.empty());
  FUZZ_CHECK_EQ(text, ToText(ConvertCharset(whole)));

  std::string_view read = joined;
  read.remove_prefix(fillerSize);
  if (fillerSize == 0 && read.substr(0, 3) == "\xEF\xBB\xBF") read.remove_prefix(3);
  read = read.substr(0, read.find('\0'));
  FUZZ_CHECK_EQ(text, fillerGbk + ref::Convert(ref::Form::kUtf8, ref::Form::kGbk, read));
  return 0;
}
