// Workers on threads of the C runtime that never end (see worker_pool.h),
// waited for through events: no C++ thread, mutex or condition variable,
// which would bring their error classes into a program that has no other use
// for them.
#include "platform/worker.h"

#include <process.h>

#include <algorithm>

#include "platform/win32/worker_pool.h"

struct WorkerJob {
  std::function<void()> work;
  HANDLE ended = nullptr;
  bool failed = false;
  LONG owners = 2;  // the caller and the thread; the last one frees the job
};

namespace {

// A worker thread and the job it is given next.
struct Worker {
  HANDLE wake = nullptr;  // auto-reset: a job is in `job`
  WorkerJob* job = nullptr;
  Worker* nextIdle = nullptr;
};

// Guards the idle list and the count of running jobs. Set up once, never
// torn down: a worker may still be running when the process ends.
SRWLOCK g_lock = SRWLOCK_INIT;
Worker* g_idle = nullptr;
long g_running = 0;
HANDLE g_allIdle = nullptr;  // manual reset, set while no job runs

void Release(WorkerJob* job) {
  if (InterlockedDecrement(&job->owners) != 0) return;
  CloseHandle(job->ended);
  delete job;
}

void RunJob(WorkerJob& job) {
  // An exception must not leave the thread, which would end the process.
  try {
    job.work();
  } catch (...) {
    job.failed = true;
  }
  // What the work holds is let go of here, before the caller is told.
  job.work = nullptr;
}

unsigned __stdcall Serve(void* parameter) {
  auto* self = static_cast<Worker*>(parameter);
  for (;;) {
    WaitForSingleObject(self->wake, INFINITE);
    WorkerJob* job = self->job;
    RunJob(*job);
    // Idle before the caller hears the work ended: a caller that goes on to
    // start more work at once finds this thread free, and no thread is added
    // for work that does not run beside other work.
    AcquireSRWLockExclusive(&g_lock);
    self->job = nullptr;
    self->nextIdle = g_idle;
    g_idle = self;
    if (--g_running == 0) SetEvent(g_allIdle);
    ReleaseSRWLockExclusive(&g_lock);
    SetEvent(job->ended);
    Release(job);
  }
}

// A new worker thread, waiting; null when none can be started.
Worker* NewWorker() {
  auto* worker = new Worker;
  worker->wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  const uintptr_t thread = worker->wake ? _beginthreadex(nullptr, 0, Serve, worker, 0, nullptr) : 0;
  if (thread == 0) {
    if (worker->wake) CloseHandle(worker->wake);
    delete worker;
    return nullptr;
  }
  CloseHandle(reinterpret_cast<HANDLE>(thread));
  return worker;
}

}  // namespace

WorkerJob* StartWork(std::function<void()>& work) {
  HANDLE ended = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!ended) return nullptr;
  Worker* worker = nullptr;
  AcquireSRWLockExclusive(&g_lock);
  if (!g_allIdle) g_allIdle = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  const bool counted = g_allIdle != nullptr;
  if (counted) {
    worker = g_idle;
    if (worker) g_idle = worker->nextIdle;
    if (g_running++ == 0) ResetEvent(g_allIdle);
  }
  ReleaseSRWLockExclusive(&g_lock);
  if (counted && !worker) worker = NewWorker();
  if (!worker) {
    CloseHandle(ended);
    AcquireSRWLockExclusive(&g_lock);
    if (counted && --g_running == 0) SetEvent(g_allIdle);
    ReleaseSRWLockExclusive(&g_lock);
    return nullptr;
  }
  auto* job = new WorkerJob;
  job->work = std::move(work);
  work = nullptr;
  job->ended = ended;
  worker->job = job;
  SetEvent(worker->wake);
  return job;
}

HANDLE WorkEnded(const WorkerJob* job) { return job->ended; }

bool WorkFailed(const WorkerJob* job) { return job->failed; }

void ReleaseWork(WorkerJob* job) { Release(job); }

bool WaitForIdleWorkers(DWORD milliseconds) {
  AcquireSRWLockExclusive(&g_lock);
  HANDLE allIdle = g_allIdle;
  ReleaseSRWLockExclusive(&g_lock);
  return !allIdle || WaitForSingleObject(allIdle, milliseconds) == WAIT_OBJECT_0;
}

bool RunWithin(std::function<void()> work, std::uint32_t milliseconds, const std::function<bool()>& giveUp) {
  WorkerJob* job = StartWork(work);
  if (!job) {
    work();
    return true;
  }
  HANDLE ended = WorkEnded(job);
  const ULONGLONG until = GetTickCount64() + milliseconds;
  bool done = false;
  for (;;) {
    const ULONGLONG now = GetTickCount64();
    if (now >= until) break;
    const DWORD left = static_cast<DWORD>(until - now);
    const DWORD wait = giveUp ? std::min<DWORD>(left, kGiveUpPollMilliseconds) : left;
    done = WaitForSingleObject(ended, wait) == WAIT_OBJECT_0;
    if (done || (giveUp && giveUp())) break;
  }
  // The last look: work that ended on the stroke of the deadline counts as in time.
  done = done || WaitForSingleObject(ended, 0) == WAIT_OBJECT_0;
  ReleaseWork(job);
  return done;
}
