// The Windows worker: when it says the work ended in time, its thread is gone
// too, so a program that ends right after leaves no thread on its way out.
#include "platform/worker.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <tlhelp32.h>

#include <atomic>
#include <memory>

namespace {

// The threads of this process, as the system lists them.
int ThreadsOfThisProcess() {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return -1;
  int count = 0;
  THREADENTRY32 entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
    if (entry.th32OwnerProcessID == GetCurrentProcessId()) ++count;
  }
  CloseHandle(snapshot);
  return count;
}

TEST(Worker, WorkThatEndsInTimeHasItsThreadEndedWhenTheCallerGoesOn) {
  const int before = ThreadsOfThisProcess();
  ASSERT_GT(before, 0);
  for (int round = 0; round < 20; ++round) {
    int ran = 0;
    ASSERT_TRUE(RunWithin([&ran] { ++ran; }, 60000));
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(ThreadsOfThisProcess(), before) << "round " << round;
  }
}

TEST(Worker, WorkThatOutlastsItsTimeIsLeftToFinishAlone) {
  const int before = ThreadsOfThisProcess();
  ASSERT_GT(before, 0);
  HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(release, nullptr);
  auto finished = std::make_shared<std::atomic<bool>>(false);
  EXPECT_FALSE(RunWithin(
      [release, finished] {
        WaitForSingleObject(release, INFINITE);
        *finished = true;
      },
      50));
  EXPECT_FALSE(*finished);
  SetEvent(release);
  // Then its thread ends by itself (and is not left on its way out when the
  // tests end).
  for (int i = 0; i < 3000 && !(*finished && ThreadsOfThisProcess() == before); ++i) Sleep(20);
  EXPECT_TRUE(*finished);
  EXPECT_EQ(ThreadsOfThisProcess(), before);
  CloseHandle(release);
}

}  // namespace
