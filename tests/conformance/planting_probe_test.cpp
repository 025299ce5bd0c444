// DLLs planted beside a program (see planted_dll.cpp), run under Wine with
// native DLLs preferred: a wininet.dll, which WebAccess uses, and a
// dnsapi.dll, which system code loads by name later on (on Windows, WinINet's
// name resolution; the shell and input methods load others the same way).
// Neither may ever run, and queries must work. Windows only: the planting
// concerns the Windows loader.
#include <windows.h>
#include <gtest/gtest.h>

#include <shellapi.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/startup.h"
#include "tests/conformance/test_server.h"
#include "web/web_access.h"

namespace conformance {
namespace {

// Modes of this program when it runs itself in a fresh process (a module
// once loaded would be handed out again by name).
constexpr char kPlainLoad[] = "--load-plainly";       // NAME: a plain LoadLibrary, nothing before it
constexpr char kAfterStartUp[] = "--after-start-up";  // the program's start-up, a query, a link, a plain load

// Whether the planted `dll` ("wininet.dll") has run in any process so far.
bool Ran(const std::string& dll) {
  std::ifstream mark(TestServer::Get().FilePath("planted-mark"));
  std::stringstream text;
  text << mark.rdbuf();
  return text.str().find(dll + " ran") != std::string::npos;
}

// Runs this program again with `arguments` and waits for it; its exit code.
DWORD RunSelf(const std::wstring& arguments) {
  wchar_t self[MAX_PATH];
  if (GetModuleFileNameW(nullptr, self, MAX_PATH) == 0) return 100;
  std::wstring commandLine = L"\"" + std::wstring(self) + L"\" " + arguments;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(self, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
    return 101;
  DWORD exitCode = 102;
  if (WaitForSingleObject(process.hProcess, 600000) == WAIT_OBJECT_0) GetExitCodeProcess(process.hProcess, &exitCode);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return exitCode;
}

TEST(DllPlanting, PlantedWinInetNeverRunsAndTheQueryWorks) {
  const TestServer& server = TestServer::Get();
  ASSERT_NE(server.port(), 0) << "needs the scripted server: run through run.py (ctest does)";
  ASSERT_FALSE(Ran("wininet.dll")) << "the planted DLL ran before main";

  std::string path = server.Script(OkReply("rank page"));
  EXPECT_EQ(WebAccess(server.Url(path), 1, "daqu=a&nickname=b"), "rank page");
  EXPECT_EQ(server.Recorded(path).body, "daqu=a&nickname=b");
  EXPECT_FALSE(Ran("wininet.dll")) << "WebAccess loaded the planted wininet.dll";

  // Control: the ordinary search order does pick the planted copy, so the
  // check above would have seen it.
  EXPECT_EQ(RunSelf(L"--load-plainly wininet.dll"), 0u);
  EXPECT_TRUE(Ran("wininet.dll")) << "the planted DLL cannot be detected in this setup";
}

TEST(DllPlanting, AfterStartUpNoDllIsTakenFromTheProgramsFolder) {
  ASSERT_NE(TestServer::Get().port(), 0) << "needs the scripted server: run through run.py (ctest does)";
  // The program's start-up, then a query, a link handed to the shell and a
  // plain load of the planted name, as system code would do it.
  EXPECT_EQ(RunSelf(L"--after-start-up"), 0u);
  EXPECT_FALSE(Ran("dnsapi.dll")) << "a DLL was loaded from the program's folder after start-up";

  // Control: without the start-up, the same plain load takes the planted copy.
  EXPECT_EQ(RunSelf(L"--load-plainly dnsapi.dll"), 0u);
  EXPECT_TRUE(Ran("dnsapi.dll")) << "the planted DLL cannot be detected in this setup";
}

// The --after-start-up run. Exit code 0 when the query worked.
int AfterStartUp() {
  SecureStartup();
  const TestServer& server = TestServer::Get();
  std::string path = server.Script(OkReply("rank page"));
  const bool queried = WebAccess(server.Url(path), 1, "daqu=a&nickname=b") == "rank page";
  // A link the shell has no program for: it looks the scheme up and gives up,
  // without a box.
  SHELLEXECUTEINFOW link{};
  link.cbSize = sizeof link;
  link.fMask = SEE_MASK_FLAG_NO_UI;
  link.lpVerb = L"open";
  link.lpFile = L"lolrank-planting-test://nothing";
  link.nShow = SW_SHOWNORMAL;
  ShellExecuteExW(&link);
  LoadLibraryW(L"dnsapi.dll");
  return queried ? 0 : 1;
}

}  // namespace
}  // namespace conformance

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], conformance::kPlainLoad) == 0) {
    const std::wstring name(argv[2], argv[2] + std::strlen(argv[2]));
    LoadLibraryW(name.c_str());
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], conformance::kAfterStartUp) == 0) return conformance::AfterStartUp();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
