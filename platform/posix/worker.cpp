/*
 * Runs `work` on a detached thread and waits for it until the time limit ends or `giveUp` says
 * stop. The job is shared with the thread, so the work can outlive the call. If no thread can be
 * started, the work runs on the caller's thread instead.
 */
#include "platform/worker.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

bool RunWithin(std::function<void()> work, std::uint32_t milliseconds, const std::function<bool()>& giveUp) {
  struct Job {
    std::function<void()> work;
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
  };
  auto job = std::make_shared<Job>();
  job->work = std::move(work);
  try {
    std::thread([job] {
      job->work();
      std::lock_guard<std::mutex> lock(job->mutex);
      job->done = true;
      job->ended.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    job->work();
    return true;
  }
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  std::unique_lock<std::mutex> lock(job->mutex);
  while (!job->done) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= until) break;
    // With `giveUp`, the wait is cut into slices of at most kGiveUpPollMilliseconds, so it is
    // asked between slices.
    const auto slice = giveUp ? std::min<std::chrono::steady_clock::duration>(
                                    until - now, std::chrono::milliseconds(kGiveUpPollMilliseconds))
                              : until - now;
    job->ended.wait_for(lock, slice, [&] { return job->done; });
    if (job->done) break;
    if (giveUp) {
      // The lock is released so the worker can set `done` while `giveUp` runs.
      lock.unlock();
      const bool stop = giveUp();
      lock.lock();
      if (stop) break;
    }
  }
  // False on timeout or give-up, while the work may still be running.
  return job->done;
}
