#include "platform/worker.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

bool RunWithin(std::function<void()> work, std::uint32_t milliseconds) {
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
  std::unique_lock<std::mutex> lock(job->mutex);
  return job->ended.wait_for(lock, std::chrono::milliseconds(milliseconds), [&] { return job->done; });
}
