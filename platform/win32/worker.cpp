// A worker on a thread of the C runtime, waited for on an event: no C++
// thread, mutex or condition variable, which would bring their error classes
// into a program that has no other use for them.
#include "platform/worker.h"

#include <windows.h>

#include <process.h>

namespace {

struct Job {
  std::function<void()> work;
  HANDLE done = nullptr;
  LONG owners = 2;  // the caller and the thread; the last one frees the job
};

void Release(Job* job) {
  if (InterlockedDecrement(&job->owners) != 0) return;
  CloseHandle(job->done);
  delete job;
}

unsigned __stdcall RunJob(void* parameter) {
  auto* job = static_cast<Job*>(parameter);
  job->work();
  SetEvent(job->done);
  Release(job);
  return 0;
}

}  // namespace

bool RunWithin(std::function<void()> work, std::uint32_t milliseconds) {
  auto* job = new Job;
  job->work = std::move(work);
  job->done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  const uintptr_t thread = job->done != nullptr ? _beginthreadex(nullptr, 0, RunJob, job, 0, nullptr) : 0;
  if (thread == 0) {
    job->work();
    if (job->done != nullptr) CloseHandle(job->done);
    delete job;
    return true;
  }
  CloseHandle(reinterpret_cast<HANDLE>(thread));
  const bool ended = WaitForSingleObject(job->done, milliseconds) == WAIT_OBJECT_0;
  Release(job);
  return ended;
}
