// What every fuzz target shares: how an input is cut into option bits and
// fields, and the checks that stop a run with a readable report.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "text/text.h"

// This build compiles GB18030 copies of its sources (fuzz/CMakeLists.txt); a
// Chinese literal must come out as GBK bytes, as in the program.
static_assert(static_cast<unsigned char>("段"[0]) == 0xB6 && static_cast<unsigned char>("段"[1]) == 0xCE &&
                  sizeof("段") == 3,
              "narrow literals are not GBK: compile the GB18030 copies");

namespace fuzz {

// An input: the first byte holds option bits, the rest is cut at zero bytes
// into fields (a Text never holds a zero byte). A field past the last is empty.
class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size);
  bool Option(int bit) const { return (options_ >> bit & 1) != 0; }
  std::uint8_t Options() const { return options_; }
  const Text& Field(std::size_t index) const;
  // The bytes after the option byte, zero bytes included.
  std::string_view Rest() const { return rest_; }

 private:
  std::uint8_t options_ = 0;
  std::string_view rest_;
  std::vector<Text> fields_;
};

// Printable forms for the failure report: bytes outside 0x20-0x7E as \xNN.
std::string Shown(std::string_view bytes);
std::string Shown(const ByteString& bytes);
std::string Shown(const std::u16string& units);
std::string Shown(long long value);
inline std::string Shown(int value) { return Shown(static_cast<long long>(value)); }
inline std::string Shown(unsigned value) { return Shown(static_cast<long long>(value)); }
inline std::string Shown(std::size_t value) { return std::to_string(value); }
inline std::string Shown(bool value) { return value ? "true" : "false"; }
inline std::string Shown(const Text& text) { return Shown(std::string_view(text)); }
inline std::string Shown(const char* text) { return Shown(std::string_view(text)); }

// Ends the run: libFuzzer keeps the input that got here.
[[noreturn]] void Fail(const char* check, const char* file, int line, const std::string& detail);

}  // namespace fuzz

#define FUZZ_CHECK(condition) ((condition) ? void() : ::fuzz::Fail(#condition, __FILE__, __LINE__, std::string()))

#define FUZZ_CHECK_EQ(actual, expected)                                                                      \
  do {                                                                                                       \
    const auto& fuzzActual = (actual);                                                                       \
    const auto& fuzzExpected = (expected);                                                                   \
    if (!(fuzzActual == fuzzExpected))                                                                       \
      ::fuzz::Fail(#actual " == " #expected, __FILE__, __LINE__,                                             \
                   "actual:   " + ::fuzz::Shown(fuzzActual) + "\nexpected: " + ::fuzz::Shown(fuzzExpected)); \
  } while (false)
