// TextBetween, TextAfterLast and HeaderValue on any text and markers.
//
// Input: option bits 0: caseSensitive; 1: ignoreCase for TextAfterLast; 2-7:
// `start` plus 8 (so from -8 to 55); then the text, left marker, right marker
// and delimiter, separated by zero bytes. TextBetween also runs with the
// defaults every caller uses.
//
// Checked: each result equals the reference walk; a cut value is the text
// right behind the first left marker and holds no right marker where the
// same search would see one; TextAfterLast gives a tail holding no later
// delimiter; HeaderValue gives trimmed text from behind the first colon.
#include <cstdint>

#include "fuzz/reference.h"
#include "fuzz/support.h"
#include "text/extract.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzz::Input input(data, size);
  const Text& text = input.Field(0);
  const Text& left = input.Field(1);
  const Text& right = input.Field(2);
  const Text& delimiter = input.Field(3);
  const bool caseSensitive = input.Option(0);
  const bool ignoreCase = input.Option(1);
  const int start = (input.Options() >> 2) - 8;

  // TextBetween, once with the defaults the program uses and once as chosen.
  for (const bool chosen : {false, true}) {
    const int from = chosen ? start : 1;
    const bool exact = chosen && caseSensitive;
    const Text between = TextBetween(text, left, right, from, exact);
    FUZZ_CHECK_EQ(between, ref::Between(text, left, right, from, exact));
    const Text leftMarker = ref::Replace(left, "#引号", "\"", 1, -1, true);
    const Text rightMarker = ref::Replace(right, "#引号", "\"", 1, -1, true);
    const int leftAt = ref::Find(text, leftMarker, from, !exact);
    if (!between.empty()) {
      FUZZ_CHECK(leftAt != -1);
      const std::size_t behind = static_cast<std::size_t>(leftAt - 1) + leftMarker.size();
      FUZZ_CHECK_EQ(text.substr(behind, between.size()), between);
      // The search for the right marker starts where the value starts, so the
      // value is walked with the same character starts: it holds none.
      FUZZ_CHECK_EQ(ref::Find(between, rightMarker, 1, !exact), -1);
      FUZZ_CHECK(ref::Find(text, rightMarker, static_cast<int>(behind + 1), !exact) ==
                 static_cast<int>(behind + between.size() + 1));
    }
  }

  const Text tail = TextAfterLast(text, delimiter, ignoreCase);
  FUZZ_CHECK_EQ(tail, ref::AfterLast(text, delimiter, ignoreCase));
  FUZZ_CHECK(tail.size() <= text.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0);
  if (!tail.empty() && !delimiter.empty()) {
    const int last = ref::FindReverse(text, delimiter, std::nullopt, ignoreCase);
    FUZZ_CHECK_EQ(static_cast<std::size_t>(last - 1) + delimiter.size() + tail.size(), text.size());
  }

  const Text value = HeaderValue(text);
  FUZZ_CHECK_EQ(value, ref::HeaderValue(text));
  if (!value.empty()) {
    FUZZ_CHECK(value[0] != ' ' && value.compare(0, 2, "\xA1\xA1") != 0);
    const std::size_t colon = static_cast<std::size_t>(ref::Find(text, ":"));
    FUZZ_CHECK(text.find(value, colon) != Text::npos);
  }
  return 0;
}
