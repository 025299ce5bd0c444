/*
 * Parses the driver's own "--NAME=VALUE" arguments from the wide command line into a map at
 * construction, then Text and Number look names up and fall back to the caller's default.
 * Arguments of any other shape are ignored.
 */
#include "tests/support/driver_options.h"

#include <windows.h>
#include <shellapi.h>

#include <cstddef>
#include <cstdlib>

namespace window_driver {

DriverOptions::DriverOptions() {
  int count = 0;
  wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  for (int i = 1; arguments != nullptr && i < count; ++i) {
    const std::wstring argument = arguments[i];
    const std::size_t equals = argument.find(L'=');
    if (argument.rfind(L"--", 0) == 0 && equals != std::wstring::npos) {
      // The name runs from after "--" to the first '=' and the value is everything after it, so
      // "--out=a=b" gives name "out" and value "a=b". A repeated name keeps its last value.
      given_[argument.substr(2, equals - 2)] = argument.substr(equals + 1);
    }
  }
  LocalFree(arguments);
}

std::wstring DriverOptions::Text(const wchar_t* name, const std::wstring& otherwise) const {
  const auto found = given_.find(name);
  return found == given_.end() ? otherwise : found->second;
}

int DriverOptions::Number(const wchar_t* name, int otherwise) const {
  const auto found = given_.find(name);
  // _wtoi gives 0 for a value that is not a number, so "--count=x" reads as 0 rather than the
  // default.
  return found == given_.end() ? otherwise : _wtoi(found->second.c_str());
}

}  // namespace window_driver
