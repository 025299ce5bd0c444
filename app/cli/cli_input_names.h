// The names lolrank-cli reads from standard input, taken as the input
// arrives: one a line, LF or CR LF, blank lines skipped, a UTF-8 byte-order
// mark at the very start dropped. Spaces inside and around a name stay, as in
// the window's box. Where the text is cut between two pieces does not change
// the names.
#pragma once

#include <string>
#include <string_view>
#include <vector>

class InputNames {
 public:
  // Takes the next piece of the input; gives the names of the lines it ended.
  std::vector<std::string> Add(std::string_view utf8);
  // The input is over: gives the name of a last line without a line feed.
  std::vector<std::string> End();

 private:
  std::vector<std::string> TakeLines();

  std::string pending_;  // the input from the start of the line not ended yet
  bool begun_ = false;   // the start has been looked at for a byte-order mark
};

// The names in the whole of an input at once, by the same rules.
// NamesFromInput("Abc\r\n\r\nFaker Jr") gives Abc; Faker Jr.
std::vector<std::string> NamesFromInput(std::string_view utf8);
