// A Python server from this source tree, on a loopback port it picks itself,
// for the length of one benchmark run.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

class LoopbackServer {
 public:
  // Runs python3 with the script at `script` (relative to the source root)
  // and `arguments`; each "{dir}" in them stands for a scratch folder of the
  // server's own. The server writes its port to "{dir}/port". `quiet` sends
  // its output to /dev/null.
  LoopbackServer(const std::string& tag, const std::string& script, const std::vector<std::string>& arguments,
                 bool quiet);
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  bool ok() const { return port_ != 0; }
  int port() const { return port_; }
  const std::filesystem::path& directory() const { return directory_; }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
  std::filesystem::path directory_;
};
