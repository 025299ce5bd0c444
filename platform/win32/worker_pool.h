// The worker threads of the Windows side: the window that waits for a query
// hands its work to them.
//
// A worker thread, once started, never ends: when its work is done it waits
// for the next. Under Wine, a process that ends while one of its threads is on
// its way out is now and then killed instead of ending with its exit code (14
// runs of 580 with four threads ending as main returns; none of 580 with the
// same threads waiting instead). A thread that waits is ended with the
// process cleanly, on Windows as on Wine. There are only ever as many threads
// as there was work running at one time.
#pragma once

#include <windows.h>

#include <functional>

struct WorkerJob;

// Takes `work` over (leaving it empty) and runs it on an idle worker thread
// or a new one. Null when no thread can be had; `work` is left as it was then.
// The job belongs to the caller and the thread together until both are done
// with it; the caller lets go with ReleaseWork, ended or not.
WorkerJob* StartWork(std::function<void()>& work);
// Set (manual reset) once the work has returned, or ended with an exception,
// which ends there: the thread goes on.
HANDLE WorkEnded(const WorkerJob* job);
// Whether the work ended with an exception; read it once WorkEnded is set.
bool WorkFailed(const WorkerJob* job);
void ReleaseWork(WorkerJob* job);

// Waits until no work handed out is running any more, for at most
// `milliseconds`; true when none is. Before the process ends, so that it does
// not end under work that is about to finish.
bool WaitForIdleWorkers(DWORD milliseconds);
