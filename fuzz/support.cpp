/*
 * Splits a fuzz input into an option byte and zero-separated fields, renders texts as escaped
 * literals for failure reports, and aborts on a broken property so that libFuzzer keeps the input.
 * The literal check below runs during static initialization, before the first input.
 */
#include "fuzz/support.h"

#include <cstdio>
#include <cstdlib>

#include "text/extract.h"

namespace fuzz {

namespace {

// The program's own GBK literal ("#引号" in the extraction routines) must be
// the bytes this file's literal has; checked before the first input runs.
const bool programLiteralsAreGbk = [] {
  if (TextBetween("a\"b\"c", "#引号", "#引号") != "b") {
    std::fprintf(stderr, "The program's narrow literals are not GBK: compile the GB18030 copies.\n");
    std::abort();
  }
  return true;
}();

}  // namespace

// Example: bytes 0x05 'a' 0 'b' give options 5 and the fields "a" and "b". A final zero adds an
// empty field, and an empty input leaves no fields.
Input::Input(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return;
  options_ = data[0];
  rest_ = std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::size_t from = 0;
  for (;;) {
    const std::size_t zero = rest_.find('\0', from);
    fields_.emplace_back(rest_.substr(from, zero == std::string_view::npos ? std::string_view::npos : zero - from));
    if (zero == std::string_view::npos) break;
    from = zero + 1;
  }
}

// Fields past the end read as one shared empty text.
const Text& Input::Field(std::size_t index) const {
  static const Text empty;
  return index < fields_.size() ? fields_[index] : empty;
}

// Printable ASCII other than backslash and quote is kept, and every other byte becomes \xNN, so
// the output stays on one line.
std::string Shown(std::string_view bytes) {
  // A long text shows its two ends.
  if (bytes.size() > 600) {
    return Shown(bytes.substr(0, 300)) + " ... (" + std::to_string(bytes.size() - 600) + " bytes) ... " +
           Shown(bytes.substr(bytes.size() - 300));
  }
  std::string shown = "\"";
  for (const unsigned char byte : bytes) {
    if (byte >= 0x20 && byte < 0x7F && byte != '\\' && byte != '"') {
      shown += static_cast<char>(byte);
    } else {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02X", byte);
      shown += escape;
    }
  }
  return shown + "\"";
}

std::string Shown(const ByteString& bytes) {
  return Shown(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::string Shown(const std::u16string& units) {
  std::string shown = "u\"";
  for (const char16_t unit : units) {
    char escape[8];
    std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(unit));
    shown += escape;
  }
  return shown + "\"";
}

std::string Shown(long long value) { return std::to_string(value); }

void Fail(const char* check, const char* file, int line, const std::string& detail) {
  std::fprintf(stderr, "\n== property broken at %s:%d: %s\n%s\n", file, line, check, detail.c_str());
  std::fflush(stderr);
  std::abort();
}

}  // namespace fuzz
