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

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: window_probe ITEM NAME\n");
    return 2;
  }
  const std::optional<Text> name = ExactGbkFromUtf8(argv[2]);
  if (!name) {
    std::fprintf(stderr, "window_probe: GBK cannot hold the name\n");
    return 2;
  }
  transport::StartTransport();
  HeadlessCreateWindow(MainWindowDescription());
  HeadlessSelectListItem(kRegionList, std::atoi(argv[1]) - 1);
  HeadlessSetControlText(kNameBox, *name);
  HeadlessClick(kQueryButton);
  HeadlessReset();
  return 0;
}
