// Plays the user of the window on Linux, where the toolkit is headless: picks
// list item ITEM (1-26; 0 picks none), types NAME (UTF-8), clicks 查询. The
// toolkit writes the box to standard output ("[caption]", then the message).
// Built against the sample rank service on loopback, so that the test can set
// the window's request beside the command line's.
//
//   window_probe ITEM NAME
#include <cstdio>
#include <cstdlib>

#include "app/main_window.h"
#include "platform/http_transport.h"
#include "platform/posix/headless_toolkit.h"
#include "text/charset.h"

namespace {

// A number from 0 to 1000 in decimal digits, or -1.
int Number(const char* text) {
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  return end != text && *end == '\0' && value >= 0 && value <= 1000 ? static_cast<int>(value) : -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || Number(argv[1]) < 0) {
    static_cast<void>(std::fprintf(stderr, "usage: window_probe ITEM NAME\n"));
    return 2;
  }
  const std::optional<Text> name = ExactGbkFromUtf8(argv[2]);
  if (!name) {
    static_cast<void>(std::fprintf(stderr, "window_probe: GBK cannot hold the name\n"));
    return 2;
  }
  transport::StartTransport();
  HeadlessCreateWindow(MainWindowDescription());
  HeadlessSelectListItem(kRegionList, Number(argv[1]) - 1);
  HeadlessSetControlText(kNameBox, *name);
  HeadlessClick(kQueryButton);
  HeadlessReset();
  return 0;
}
