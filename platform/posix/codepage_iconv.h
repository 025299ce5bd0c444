// The conversion through iconv, made to give Windows' bytes, between any two
// of UTF-8, GBK and UTF-16 (native order). codepage.cpp serves UTF-8 and GBK
// through tables made from it at build time (codepage_tables_gen.cpp) and
// every other pair through it; the tests hold the tables to it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace codepage_iconv {

enum class Form { kUtf8, kGbk, kUtf16 };

struct Char {
  char32_t value;
  std::size_t length;  // bytes read
};

// One UTF-8 character as Windows reads it (`n` bytes are left in the input).
// A bad run, which reads as U+FFFD, ends at the first byte that cannot
// continue it, and the continuation byte that shows a sequence to be overlong,
// a surrogate or above U+10FFFF still belongs to the bad run. A lead byte with
// fewer bytes behind it than its sequence needs makes the rest of the input
// one bad run, whatever those bytes are (a terminating NUL included).
Char ReadUtf8(const std::uint8_t* p, std::size_t n);

// Re-encodes `size` bytes, zero bytes included; `out` is sized to the result.
// False when iconv cannot open the pair.
bool Convert(Form from, Form to, const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& out);

}  // namespace codepage_iconv
