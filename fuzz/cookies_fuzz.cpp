// CookieMerge (and DedupeJoined under it) on any pair of cookie texts.
//
// Input: option bit 0 also runs DedupeJoined with a delimiter of its own;
// then the old cookie text, the returned cookie text and that delimiter,
// separated by zero bytes.
//
// Checked: both variables and the result equal the reference merge; the
// result is the variable; the returned text loses its blanks and nothing
// else; read back as items, the result holds every non-empty returned item
// that does not carry the deletion mark, every named old cookie the reply did
// not name (unless the first old item of that name carries the mark), no item
// twice, no item with the mark, no blank, and no name that came from neither
// side.
#include <algorithm>
#include <cstdint>
#include <set>

#include "fuzz/reference.h"
#include "fuzz/support.h"
#include "web/cookies.h"

namespace {

bool CarriesDeletionMark(const Text& item) {
  static const Text mark = "=deleted";
  return item.size() >= mark.size() && item.compare(item.size() - mark.size(), mark.size(), mark) == 0;
}

bool HasSpace(const Text& text) { return ref::RemoveSpaces(text) != text; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzz::Input input(data, size);
  const Text oldText = input.Field(0);
  const Text returnedText = input.Field(1);

  Text cookies = oldText;
  Text returned = returnedText;
  const Text merged = CookieMerge(cookies, returned);
  Text expectedCookies = oldText;
  Text expectedReturned = returnedText;
  const Text expected = ref::CookieMerge(expectedCookies, expectedReturned);
  FUZZ_CHECK_EQ(merged, expected);
  FUZZ_CHECK_EQ(cookies, merged);
  FUZZ_CHECK_EQ(returned, expectedReturned);
  FUZZ_CHECK_EQ(returned, ref::RemoveSpaces(returnedText));

  const std::vector<Text> items = ref::Split(merged, "; ");
  std::set<Text> names;
  for (const Text& item : items) {
    FUZZ_CHECK(!CarriesDeletionMark(item));
    FUZZ_CHECK(!HasSpace(item));
    names.insert(ref::CookieName(item));
  }
  FUZZ_CHECK_EQ(std::set<Text>(items.begin(), items.end()).size(), items.size());

  const std::vector<Text> newItems = ref::Split(returned, ";");
  std::set<Text> newNames;
  for (const Text& item : newItems) {
    newNames.insert(ref::CookieName(item));
    if (!item.empty() && !CarriesDeletionMark(item))
      FUZZ_CHECK(std::find(items.begin(), items.end(), item) != items.end());
  }
  std::set<Text> oldNames;
  for (const Text& item : ref::Split(ref::RemoveSpaces(oldText), ";")) {
    const Text name = ref::CookieName(item);
    const bool firstOfItsName = oldNames.insert(name).second;
    if (firstOfItsName && !name.empty() && !newNames.count(name) && !CarriesDeletionMark(item)) {
      FUZZ_CHECK(names.count(name) == 1);
      FUZZ_CHECK(std::find(items.begin(), items.end(), item) != items.end());
    }
  }
  for (const Text& name : names) FUZZ_CHECK(newNames.count(name) + oldNames.count(name) > 0);

  if (input.Option(0)) {
    const Text& text = input.Field(2);
    const Text& delimiter = input.Field(3);
    const Text deduped = DedupeJoined(text, delimiter);
    FUZZ_CHECK_EQ(deduped, ref::DedupeJoined(text, delimiter));
    if (!delimiter.empty()) {
      const std::vector<Text> members = ref::Split(deduped, delimiter);
      FUZZ_CHECK_EQ(std::set<Text>(members.begin(), members.end()).size(), members.size());
    }
  }
  return 0;
}
