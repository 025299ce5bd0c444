/*
 * Reads the settings run.py passes through the environment into one static TestServer, and talks
 * to the scripted server only through files in CONFORMANCE_DIR. Script writes a reply under
 * replies/ and returns the path "/r/ID" that replays it. Recorded reads back the bytes stored in
 * requests/ID-N, and ClientWentAway waits for a file under gone/. ParseRequest splits recorded
 * bytes into request line, trimmed headers and body, while Reply, OkReply and BigBody build the
 * texts tests compare against.
 */
#include "tests/conformance/test_server.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/support/time_factor.h"

namespace conformance {
namespace {

// The test's settings, read before any thread starts.
int EnvInt(const char* name) {
  const char* value = std::getenv(name);  // NOLINT(concurrency-mt-unsafe): nothing changes the environment
  if (value == nullptr) return 0;
  char* end = nullptr;
  // Unset, partly numeric, negative or above 65535 all give 0, the same as no setting; "8080x"
  // gives 0.
  const long number = std::strtol(value, &end, 10);
  return end != value && *end == '\0' && number >= 0 && number <= 65535 ? static_cast<int>(number) : 0;
}

std::string Trim(const std::string& text) {
  // Only spaces and tabs count as blank; an all-blank text gives an empty string.
  std::size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string::npos) return {};
  std::size_t end = text.find_last_not_of(" \t");
  return text.substr(begin, end - begin + 1);
}

bool EqualsIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Only ASCII A to Z fold, so GBK or UTF-8 bytes must match exactly.
    auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

// "/r/ID..." gives ID.
std::string ScriptId(const std::string& path) {
  // The path must start with the three characters "/r/", as Script's do; "/r/s4?x=1" gives "s4".
  std::string id = path.substr(3);
  std::size_t end = id.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_.-");
  return end == std::string::npos ? id : id.substr(0, end);
}

}  // namespace

const TestServer& TestServer::Get() {
  // Built once, on the first call, from the environment as it is then; CONFORMANCE_WINE counts
  // only when exactly 1.
  static const TestServer server = [] {
    TestServer s;
    s.port_ = EnvInt("CONFORMANCE_PORT");
    s.closedPort_ = EnvInt("CONFORMANCE_CLOSED_PORT");
    s.stalledPort_ = EnvInt("CONFORMANCE_STALLED_PORT");
    s.underWine_ = EnvInt("CONFORMANCE_WINE") == 1;
    const char* directory = std::getenv("CONFORMANCE_DIR");  // NOLINT(concurrency-mt-unsafe): as in EnvInt
    s.directory_ = directory != nullptr ? directory : "";
    return s;
  }();
  return server;
}

double Stretched(double seconds) { return test_time::Stretched(seconds); }

std::string TestServer::FilePath(const std::string& name) const { return directory_ + "/" + name; }

bool TestServer::ClientWentAway(const std::string& word, int seconds) const {
  // Checks every 100 ms, floor(stretched seconds × 10) + 1 times: 2 seconds at factor 1 makes 21
  // checks.
  for (int tenth = 0; tenth <= Stretched(seconds) * 10; ++tenth) {
    if (std::ifstream(FilePath("gone/" + word))) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

std::string TestServer::Script(const std::string& reply) const {
  static int counter = 0;
  // Ids run s1, s2 and so on within one process; binary mode keeps the reply's CRLFs as given.
  std::string id = std::to_string(++counter);
  id.insert(0, 1, 's');
  std::ofstream(FilePath("replies/" + id), std::ios::binary) << reply;
  return "/r/" + id;
}

std::string TestServer::Url(const std::string& path, const std::string& host) const {
  return "http://" + host + ":" + std::to_string(port_) + path;
}

std::string TestServer::RecordedBytes(const std::string& path, int n) const {
  // An unrecorded request leaves the result empty, which ParseRequest turns into present == false.
  std::ifstream file(FilePath("requests/" + ScriptId(path) + "-" + std::to_string(n)), std::ios::binary);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

RecordedRequest TestServer::Recorded(const std::string& path, int n) const {
  return ParseRequest(RecordedBytes(path, n));
}

std::string Reply(const std::string& statusLine, const std::vector<std::string>& headerLines, const std::string& body) {
  std::string reply = statusLine + "\r\n";
  for (const std::string& line : headerLines) reply += line + "\r\n";
  // headerLines go out as given, so their own Content-Length or Connection line would be sent
  // beside these.
  reply += "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
  return reply + body;
}

std::string OkReply(const std::string& body) { return Reply("HTTP/1.1 200 OK", {}, body); }

RecordedRequest ParseRequest(const std::string& bytes) {
  RecordedRequest request;
  std::size_t headEnd = bytes.find("\r\n\r\n");
  if (headEnd == std::string::npos) return request;
  request.present = true;
  request.body = bytes.substr(headEnd + 4);
  // The head keeps its last CRLF so every header line ends in one: "GET / HTTP/1.1\r\nA:
  // 1\r\n\r\nx" gives body "x".
  std::string head = bytes.substr(0, headEnd + 2);
  std::size_t at = head.find("\r\n");
  std::istringstream requestLine(head.substr(0, at));
  requestLine >> request.method >> request.target >> request.version;
  for (at += 2; at < head.size();) {
    std::size_t end = head.find("\r\n", at);
    std::string line = head.substr(at, end - at);
    at = end + 2;
    std::size_t colon = line.find(':');
    // Lines without a colon are dropped; "Host: h:80" gives ("Host", "h:80").
    if (colon == std::string::npos) continue;
    request.headers.emplace_back(Trim(line.substr(0, colon)), Trim(line.substr(colon + 1)));
  }
  return request;
}

std::vector<std::string> HeaderValues(const RecordedRequest& request, const std::string& name) {
  std::vector<std::string> values;
  for (const auto& [headerName, value] : request.headers) {
    if (EqualsIgnoringCase(headerName, name)) values.push_back(value);
  }
  return values;
}

std::string BigBody(std::size_t n) {
  static const std::string pattern = "abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ\n";
  std::string body;
  // The pattern is 63 bytes; n = 100 keeps one copy and 37 bytes of the next.
  body.reserve(n + pattern.size());
  while (body.size() < n) body += pattern;
  body.resize(n);
  return body;
}

}  // namespace conformance
