// A worker on a thread of the C runtime, waited for through its handle: no C++
// thread, mutex or condition variable, which would bring their error classes
// into a program that has no other use for them.
//
// The caller waits for the thread itself to end, not for a signal the work
// gives before it returns: a thread still on its way out when the program
// ends right after can take the whole process down under Wine (seen as a
// console query dying at its exit now and then, after a correct answer).
#include "platform/worker.h"

#include <windows.h>

#include <process.h>

#include <algorithm>

namespace {

struct Job {
  std::function<void()> work;
  LONG owners = 2;  // the caller and the thread; the last one frees the job
};

void Release(Job* job) {
  if (InterlockedDecrement(&job->owners) == 0) delete job;
}

unsigned __stdcall RunJob(void* parameter) {
  auto* job = static_cast<Job*>(parameter);
  job->work();
  Release(job);
  return 0;
}

}  // namespace

bool RunWithin(std::function<void()> work, std::uint32_t milliseconds, std::function<bool()> giveUp) {
  auto* job = new Job;
  job->work = std::move(work);
  const uintptr_t thread = _beginthreadex(nullptr, 0, RunJob, job, 0, nullptr);
  if (thread == 0) {
    job->work();
    delete job;
    return true;
  }
  const ULONGLONG until = GetTickCount64() + milliseconds;
  bool ended = false;
  for (;;) {
    const ULONGLONG now = GetTickCount64();
    if (now >= until) break;
    const DWORD left = static_cast<DWORD>(until - now);
    const DWORD wait = giveUp ? std::min<DWORD>(left, kGiveUpPollMilliseconds) : left;
    ended = WaitForSingleObject(reinterpret_cast<HANDLE>(thread), wait) == WAIT_OBJECT_0;
    if (ended || (giveUp && giveUp())) break;
  }
  // The last look: a thread that ended on the stroke of the deadline counts as in time.
  ended = ended || WaitForSingleObject(reinterpret_cast<HANDLE>(thread), 0) == WAIT_OBJECT_0;
  CloseHandle(reinterpret_cast<HANDLE>(thread));
  Release(job);
  return ended;
}
