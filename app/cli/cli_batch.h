// Many names at once: up to `jobs` queries in flight, each on a thread of
// its own, their results handed on in the order of the names, each as soon
// as it and all before it are done. Names may keep coming while the first
// are asked (a pipe that stays open); they are taken no more than
// kReadAheadPerJob × jobs ahead of the last one handed on, and each is let go
// once it has been handed on, so a stream of any length takes the same memory.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "app/cli/cli_result.h"

class WebCancel;

// How many names per job the batch holds at most, read and not yet handed on.
inline constexpr int kReadAheadPerJob = 4;

struct BatchSettings {
  int jobs = 6;
  // After the first name that fails for the service (FailsForService), no
  // further name is started; those in flight finish and are handed on.
  bool failFast = false;
  // The names are all known from the start: NextName never waits. With one
  // job the batch then runs on the calling thread alone, one name after the
  // other, and starts no thread at all.
  bool namesAtHand = false;
};

class Batch {
 public:
  // Waits until the next name has come and gives it; false once there are
  // no more. Called on a thread of its own, which is left waiting when the
  // batch ends before the names do: it must own, or share, all it touches.
  // Not called while the batch holds as many names as it may.
  using NextName = std::function<bool(std::string& name)>;
  // Asks for one name; `cancel` calls the query off. Called on the batch's
  // threads, several at once.
  using Query = std::function<NameResult(const std::string& name, const std::shared_ptr<WebCancel>& cancel)>;
  // What the batch tells its caller, on the thread that runs it, one call at
  // a time: a name has been started (`number` counts from 1), and a name is
  // done, in the order of the names.
  struct Events {
    std::function<void(std::size_t number, const std::string& name)> started;
    std::function<void(const NameResult& result)> done;
  };
  enum class Ending {
    kAllDone,      // every name was asked and handed on
    kFailedFast,   // a name failed for the service; the rest were not started
    kInterrupted,  // Interrupt(): the rest were not started, those in flight called off and not handed on
  };

  Batch(BatchSettings settings, Query query);

  // Runs the names `next` gives until they are all done (or the batch stops).
  Ending Run(NextName next, const Events& events);

  // From any thread, at any time, more than once: no name is started any
  // more, the queries in flight are called off, and nothing more is handed
  // on; Run returns once its threads have stopped.
  void Interrupt();

  struct State;

 private:
  Ending RunHere(const NextName& next, const Events& events);

  BatchSettings settings_;
  Query query_;
  std::shared_ptr<State> state_;
};
