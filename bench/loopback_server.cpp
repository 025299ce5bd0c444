/*
 * Starts python3 on a script from the source tree in a scratch folder named by tag and process id,
 * then polls that folder's port file until a nonzero port appears; ok() stays false when none
 * does. The destructor stops the child and deletes the folder.
 */
#include "bench/loopback_server.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

namespace {

// __FILE__ lies in bench/, so two parent_path steps give the source root.
std::filesystem::path SourceRoot() { return std::filesystem::path(__FILE__).parent_path().parent_path(); }

}  // namespace

LoopbackServer::LoopbackServer(const std::string& tag, const std::string& script,
                               const std::vector<std::string>& arguments, bool quiet) {
  directory_ = std::filesystem::temp_directory_path() / (tag + "-" + std::to_string(getpid()));
  std::filesystem::create_directories(directory_);
  std::vector<std::string> words = {"python3", (SourceRoot() / script).string()};
  for (std::string argument : arguments) {
    // 5 is the length of "{dir}"; every occurrence is replaced.
    for (std::size_t at; (at = argument.find("{dir}")) != std::string::npos;) {
      argument.replace(at, 5, directory_.string());
    }
    words.push_back(argument);
  }
  std::vector<char*> argv;
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_ = fork();
  if (pid_ == 0) {
    if (quiet) {
      const int null = open("/dev/null", O_RDWR);
      dup2(null, STDOUT_FILENO);
      dup2(null, STDERR_FILENO);
    }
    execvp("python3", argv.data());
    _exit(127);
  }
  // 400 tries 25 ms apart: about 10 seconds at most.
  for (int i = 0; i < 400 && port_ == 0; ++i) {
    std::ifstream(directory_ / "port") >> port_;
    if (port_ == 0) usleep(25000);
  }
}

LoopbackServer::~LoopbackServer() {
  // A failed fork leaves -1, which must not reach kill.
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  std::filesystem::remove_all(directory_);
}
