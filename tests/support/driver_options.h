// A test driver's own options, "--NAME=VALUE", read from the wide command
// line so that paths keep any character. Other arguments are left to others.
#pragma once

#include <map>
#include <string>

namespace window_driver {

class DriverOptions {
 public:
  DriverOptions();
  // The value of --NAME, or `otherwise` when it was not given.
  std::wstring Text(const wchar_t* name, const std::wstring& otherwise = {}) const;
  int Number(const wchar_t* name, int otherwise) const;

 private:
  std::map<std::wstring, std::wstring> given_;
};

}  // namespace window_driver
