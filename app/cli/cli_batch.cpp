#include "app/cli/cli_batch.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "web/web_access.h"

struct Batch::State {
  std::mutex lock;
  std::condition_variable changed;
  std::deque<std::string> names;  // the names come and not yet handed on, in order, from number firstHeld
  std::size_t firstHeld = 0;
  std::size_t come = 0;      // how many names have come
  std::size_t mostHeld = 0;  // how many names the batch may hold at once
  bool inputEnded = false;
  std::size_t nextToStart = 0;
  std::size_t startsTold = 0;
  std::size_t nextToHandOn = 0;
  std::map<std::size_t, NameResult> finished;  // done, not handed on yet
  std::map<std::size_t, std::shared_ptr<WebCancel>> inFlight;
  int workers = 0;  // still running
  bool stopStarting = false;
  bool failedFast = false;
  bool interrupted = false;
};

Batch::Batch(BatchSettings settings, Query query)
    : settings_(settings), query_(std::move(query)), state_(std::make_shared<State>()) {
  state_->mostHeld = static_cast<std::size_t>(std::max(settings_.jobs, 1)) * kReadAheadPerJob;
}

void Batch::Interrupt() {
  std::lock_guard<std::mutex> guard(state_->lock);
  state_->interrupted = state_->stopStarting = true;
  for (auto& [index, cancel] : state_->inFlight) cancel->Cancel();
  state_->changed.notify_all();
}

namespace {

// Takes names from `next` until they end or the batch stops starting them,
// while the batch may hold more.
void ReadNames(const std::shared_ptr<Batch::State>& state, const Batch::NextName& next) {
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(state->lock);
      state->changed.wait(lock, [&] { return state->stopStarting || state->names.size() < state->mostHeld; });
      if (state->stopStarting) return;
    }
    std::string name;
    const bool more = next(name);
    std::lock_guard<std::mutex> guard(state->lock);
    if (!more) state->inputEnded = true;
    if (!more || state->stopStarting) {
      state->changed.notify_all();
      return;
    }
    state->names.push_back(std::move(name));
    ++state->come;
    state->changed.notify_all();
  }
}

void Work(Batch::State& state, const Batch::Query& query, bool failFast) {
  std::unique_lock<std::mutex> lock(state.lock);
  for (;;) {
    state.changed.wait(lock, [&] { return state.stopStarting || state.nextToStart < state.come || state.inputEnded; });
    if (state.stopStarting || state.nextToStart == state.come) break;
    const std::size_t index = state.nextToStart++;
    const std::string name = state.names[index - state.firstHeld];
    auto cancel = std::make_shared<WebCancel>();
    state.inFlight.emplace(index, cancel);
    state.changed.notify_all();
    lock.unlock();
    NameResult result = query(name, cancel);
    lock.lock();
    state.inFlight.erase(index);
    if (failFast && FailsForService(result) && !state.stopStarting) state.stopStarting = state.failedFast = true;
    state.finished.emplace(index, std::move(result));
    state.changed.notify_all();
  }
  --state.workers;
  state.changed.notify_all();
}

}  // namespace

Batch::Ending Batch::RunHere(const NextName& next, const Events& events) {
  State& state = *state_;
  std::unique_lock<std::mutex> lock(state.lock);
  for (std::string name; !state.stopStarting;) {
    lock.unlock();
    const bool more = next(name);
    lock.lock();
    if (!more || state.stopStarting) break;
    const std::size_t number = ++state.nextToStart;
    auto cancel = std::make_shared<WebCancel>();
    state.inFlight.emplace(number, cancel);
    lock.unlock();
    if (events.started) events.started(number, name);
    const NameResult result = query_(name, cancel);
    lock.lock();
    state.inFlight.erase(number);
    // Called off: not handed on.
    if (state.interrupted) break;
    if (settings_.failFast && FailsForService(result)) state.stopStarting = state.failedFast = true;
    lock.unlock();
    if (events.done) events.done(result);
    lock.lock();
  }
  if (state.interrupted) return Ending::kInterrupted;
  return state.failedFast ? Ending::kFailedFast : Ending::kAllDone;
}

Batch::Ending Batch::Run(NextName next, const Events& events) {
  if (settings_.namesAtHand && settings_.jobs <= 1) return RunHere(next, events);
  State& state = *state_;
  // The reader may wait for standard input longer than the batch lasts: it
  // is left behind then, holding what it uses.
  std::thread([state = state_, next = std::move(next)] { ReadNames(state, next); }).detach();
  std::vector<std::thread> workers;
  {
    std::lock_guard<std::mutex> guard(state.lock);
    state.workers = std::max(settings_.jobs, 1);
  }
  for (int i = 0; i < std::max(settings_.jobs, 1); ++i) {
    workers.emplace_back([this] { Work(*state_, query_, settings_.failFast); });
  }

  std::unique_lock<std::mutex> lock(state.lock);
  for (;;) {
    state.changed.wait(lock, [&] {
      return state.interrupted || state.startsTold < state.nextToStart || state.finished.contains(state.nextToHandOn) ||
             state.workers == 0;
    });
    if (state.interrupted) break;
    while (state.startsTold < state.nextToStart && !state.interrupted) {
      const std::size_t number = ++state.startsTold;
      const std::string name = state.names[number - 1 - state.firstHeld];
      lock.unlock();
      if (events.started) events.started(number, name);
      lock.lock();
    }
    // Only names whose start has been told are handed on: a name started
    // and done while the last one was handed on waits for the next round,
    // which tells its start first.
    for (auto at = state.finished.find(state.nextToHandOn);
         at != state.finished.end() && state.nextToHandOn < state.startsTold && !state.interrupted;
         at = state.finished.find(state.nextToHandOn)) {
      const NameResult result = std::move(at->second);
      state.finished.erase(at);
      ++state.nextToHandOn;
      // Its name is let go, and the reader may take another.
      state.names.pop_front();
      ++state.firstHeld;
      state.changed.notify_all();
      lock.unlock();
      if (events.done) events.done(result);
      lock.lock();
    }
    if (state.workers == 0 && state.finished.empty() && !state.interrupted) break;
  }
  const bool interrupted = state.interrupted, failedFast = state.failedFast;
  lock.unlock();
  for (std::thread& worker : workers) worker.join();
  if (interrupted) return Ending::kInterrupted;
  return failedFast ? Ending::kFailedFast : Ending::kAllDone;
}
