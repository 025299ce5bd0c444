#include "app/cli/cli_batch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/time_factor.h"
#include "web/web_access.h"

namespace {

using namespace std::chrono_literals;

// Long enough for any thread to get going on a loaded machine (stretched on a
// slow host), short enough for a test that hangs to fail instead.
const auto kPatience = test_time::Stretched(20s);

NameResult Result(const std::string& name, RankStatus status) {
  NameResult result;
  result.name = name;
  result.sent = true;
  result.gbkName = name;
  result.lookup.status = status;
  return result;
}

Batch::NextName NamesOf(std::vector<std::string> names) {
  auto left = std::make_shared<std::deque<std::string>>(names.begin(), names.end());
  return [left](std::string& name) {
    if (left->empty()) return false;
    name = left->front();
    left->pop_front();
    return true;
  };
}

// A gate a test opens once; waiting on it gives false when it stayed shut.
class Gate {
 public:
  void Open() {
    std::lock_guard<std::mutex> guard(lock_);
    open_ = true;
    changed_.notify_all();
  }
  bool Wait() {
    std::unique_lock<std::mutex> lock(lock_);
    return changed_.wait_for(lock, kPatience, [&] { return open_; });
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  bool open_ = false;
};

// What a batch handed on, by name, in order. `handedOn` hears each name
// after it is recorded.
struct Record {
  std::mutex lock;
  std::vector<std::string> started, done;
  Batch::Events Events(const std::function<void(const std::string&)>& handedOn = {}) {
    Batch::Events events;
    events.started = [this](std::size_t number, const std::string& name) {
      std::lock_guard<std::mutex> guard(lock);
      EXPECT_EQ(number, started.size() + 1);
      started.push_back(name);
    };
    events.done = [this, handedOn](const NameResult& result) {
      {
        std::lock_guard<std::mutex> guard(lock);
        // A name is handed on only after its start has been told.
        EXPECT_LT(done.size(), started.size()) << result.name;
        done.push_back(result.name);
      }
      if (handedOn) handedOn(result.name);
    };
    return events;
  }
};

TEST(Batch, HandsOnInTheOrderOfTheNamesWhateverOrderTheyEndIn) {
  // Each name waits for the one after it, so they end last to first.
  std::vector<std::string> names = {"a", "b", "c", "d"};
  std::map<std::string, Gate> gates;
  std::vector<std::string> ended;
  std::mutex lock;
  Batch batch({4, false}, [&](const std::string& name, const std::shared_ptr<WebCancel>&) {
    if (name != "d") {
      EXPECT_TRUE(gates.at(name).Wait()) << name;
    }
    {
      std::lock_guard<std::mutex> guard(lock);
      ended.push_back(name);
    }
    if (name != "a") gates.at(std::string(1, static_cast<char>(name[0] - 1))).Open();
    return Result(name, RankStatus::kAnswered);
  });
  for (const auto& name : names) gates[name];
  Record record;
  EXPECT_EQ(batch.Run(NamesOf(names), record.Events()), Batch::Ending::kAllDone);
  EXPECT_EQ(ended, (std::vector<std::string>{"d", "c", "b", "a"}));
  EXPECT_EQ(record.done, names);
  EXPECT_EQ(record.started, names);
}

TEST(Batch, HandsANameOnAsSoonAsItAndAllBeforeItAreDone) {
  // "slow" ends only once "first" has been handed on.
  Gate firstHandedOn;
  Batch batch({2, false}, [&](const std::string& name, const std::shared_ptr<WebCancel>&) {
    if (name == "slow") {
      EXPECT_TRUE(firstHandedOn.Wait());
    }
    return Result(name, RankStatus::kAnswered);
  });
  Record record;
  const Batch::Events events = record.Events([&](const std::string& name) {
    if (name == "first") firstHandedOn.Open();
  });
  EXPECT_EQ(batch.Run(NamesOf({"first", "slow"}), events), Batch::Ending::kAllDone);
  EXPECT_EQ(record.done, (std::vector<std::string>{"first", "slow"}));
}

TEST(Batch, KeepsAtMostJobsNamesInFlight) {
  for (const int jobs : {1, 3, 16}) {
    SCOPED_TRACE(jobs);
    std::mutex lock;
    std::condition_variable changed;
    int running = 0, most = 0;
    Batch batch({jobs, false}, [&](const std::string& name, const std::shared_ptr<WebCancel>&) {
      std::unique_lock<std::mutex> guard(lock);
      most = std::max(most, ++running);
      changed.notify_all();
      // Wait until the batch has as many in flight as it may: it must get there.
      EXPECT_TRUE(changed.wait_for(guard, kPatience, [&] { return most == jobs; }));
      --running;
      return Result(name, RankStatus::kAnswered);
    });
    std::vector<std::string> names;
    names.reserve(static_cast<std::size_t>(jobs) * 3);
    for (int i = 0; i < jobs * 3; ++i) names.push_back("n" + std::to_string(i));
    Record record;
    EXPECT_EQ(batch.Run(NamesOf(names), record.Events()), Batch::Ending::kAllDone);
    EXPECT_EQ(most, jobs);
    EXPECT_EQ(record.done, names);
  }
}

TEST(Batch, AsksForNamesThatArriveWhileTheFirstAreInFlight) {
  // The second name comes only after the first has been handed on, and the
  // input ends only after the second has.
  Gate firstHandedOn, secondHandedOn;
  auto step = std::make_shared<int>(0);
  Batch::NextName next = [&, step](std::string& name) {
    switch ((*step)++) {
      case 0:
        name = "first";
        return true;
      case 1:
        EXPECT_TRUE(firstHandedOn.Wait());
        name = "second";
        return true;
      default:
        EXPECT_TRUE(secondHandedOn.Wait());
        return false;
    }
  };
  Batch batch({6, false}, [](const std::string& name, const std::shared_ptr<WebCancel>&) {
    return Result(name, RankStatus::kAnswered);
  });
  Record record;
  const Batch::Events events =
      record.Events([&](const std::string& name) { (name == "first" ? firstHandedOn : secondHandedOn).Open(); });
  EXPECT_EQ(batch.Run(next, events), Batch::Ending::kAllDone);
  EXPECT_EQ(record.done, (std::vector<std::string>{"first", "second"}));
}

TEST(Batch, FailingFastStartsNoNameAfterAServiceFailure) {
  const struct {
    RankStatus failure;
    bool stops;
  } cases[] = {
      {RankStatus::kHttpError, true},   {RankStatus::kUnreachable, true}, {RankStatus::kTimedOut, true},
      {RankStatus::kIncomplete, false}, {RankStatus::kTooLarge, false},
  };
  for (const auto& c : cases) {
    std::vector<std::string> asked;
    Batch batch({1, true}, [&](const std::string& name, const std::shared_ptr<WebCancel>&) {
      asked.push_back(name);
      return Result(name, name == "bad" ? c.failure : RankStatus::kAnswered);
    });
    Record record;
    const Batch::Ending ending = batch.Run(NamesOf({"a", "bad", "b", "c"}), record.Events());
    const std::vector<std::string> expected =
        c.stops ? std::vector<std::string>{"a", "bad"} : std::vector<std::string>{"a", "bad", "b", "c"};
    EXPECT_EQ(ending, c.stops ? Batch::Ending::kFailedFast : Batch::Ending::kAllDone);
    EXPECT_EQ(asked, expected);
    EXPECT_EQ(record.done, expected);
  }
}

TEST(Batch, FailingFastLetsTheNamesInFlightEndAndHandsThemOn) {
  // Three in flight: "bad" fails while "a" and "b" are still going; they end
  // after it has been handed on, and "c" is never started.
  Gate othersInFlight, badHandedOn;
  std::atomic<int> others{0};
  std::atomic<bool> cAsked{false};
  Batch batch({3, true}, [&](const std::string& name, const std::shared_ptr<WebCancel>&) {
    if (name == "bad") {
      EXPECT_TRUE(othersInFlight.Wait());
      return Result(name, RankStatus::kHttpError);
    }
    if (name == "c") cAsked = true;
    if (++others == 2) othersInFlight.Open();
    EXPECT_TRUE(badHandedOn.Wait());
    return Result(name, RankStatus::kAnswered);
  });
  Record record;
  const Batch::Events events = record.Events([&](const std::string& name) {
    if (name == "bad") badHandedOn.Open();
  });
  EXPECT_EQ(batch.Run(NamesOf({"bad", "a", "b", "c"}), events), Batch::Ending::kFailedFast);
  EXPECT_EQ(record.done, (std::vector<std::string>{"bad", "a", "b"}));
  EXPECT_FALSE(cAsked);
}

TEST(Batch, AnInterruptCallsOffTheNamesInFlightAndHandsNothingMoreOn) {
  // "a" ends at once; "b" and "c" wait until they are called off. The input
  // never ends: the batch must not wait for it.
  Gate bothWaiting;
  auto inputReleased = std::make_shared<Gate>();  // shared with the reader, which may outlive the test
  std::atomic<int> waiting{0};
  std::atomic<bool> laterAsked{false};
  Batch batch({2, false}, [&](const std::string& name, const std::shared_ptr<WebCancel>& cancel) {
    if (name == "a") return Result(name, RankStatus::kAnswered);
    if (name != "b" && name != "c") laterAsked = true;
    if (++waiting == 2) bothWaiting.Open();
    const auto until = std::chrono::steady_clock::now() + kPatience;
    while (!cancel->Cancelled() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(cancel->Cancelled());
    return Result(name, RankStatus::kCancelled);
  });
  auto step = std::make_shared<int>(0);
  const char* names[] = {"a", "b", "c", "d"};
  Batch::NextName next = [inputReleased, step, names](std::string& name) {
    if (*step == 4) {
      inputReleased->Wait();
      return false;
    }
    name = names[(*step)++];
    return true;
  };
  Gate aHandedOn;
  std::thread interrupter([&] {
    EXPECT_TRUE(bothWaiting.Wait());
    EXPECT_TRUE(aHandedOn.Wait());
    batch.Interrupt();
    batch.Interrupt();  // a second Ctrl+C changes nothing
  });
  Record record;
  const Batch::Events events = record.Events([&](const std::string&) { aHandedOn.Open(); });
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(batch.Run(next, events), Batch::Ending::kInterrupted);
  EXPECT_LT(std::chrono::steady_clock::now() - started, kPatience);
  interrupter.join();
  inputReleased->Open();
  EXPECT_EQ(record.done, std::vector<std::string>{"a"});
  EXPECT_FALSE(laterAsked);
}

// Names given on the command line, one job: the batch runs them on the
// calling thread, one after the other, and still fails fast.
TEST(Batch, NamesAtHandWithOneJobRunOnTheCallingThread) {
  const std::thread::id caller = std::this_thread::get_id();
  std::vector<std::string> asked;
  Batch batch({1, true, true}, [&](const std::string& name, const std::shared_ptr<WebCancel>&) {
    EXPECT_EQ(std::this_thread::get_id(), caller) << name;
    asked.push_back(name);
    return Result(name, name == "bad" ? RankStatus::kTimedOut : RankStatus::kAnswered);
  });
  Record record;
  EXPECT_EQ(batch.Run(NamesOf({"a", "b", "bad", "c"}), record.Events()), Batch::Ending::kFailedFast);
  EXPECT_EQ(asked, (std::vector<std::string>{"a", "b", "bad"}));
  EXPECT_EQ(record.done, asked);
  EXPECT_EQ(record.started, asked);
}

// On the calling thread, an interrupt calls off the name in flight, which is
// not handed on, and no name starts after it.
TEST(Batch, NamesAtHandWithOneJobStopAtAnInterrupt) {
  std::vector<std::string> asked;
  Gate bWaiting;
  Batch batch({1, false, true}, [&](const std::string& name, const std::shared_ptr<WebCancel>& cancel) {
    asked.push_back(name);
    if (name == "a") return Result(name, RankStatus::kAnswered);
    bWaiting.Open();
    const auto until = std::chrono::steady_clock::now() + kPatience;
    while (!cancel->Cancelled() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(cancel->Cancelled());
    return Result(name, RankStatus::kCancelled);
  });
  std::thread interrupter([&] {
    EXPECT_TRUE(bWaiting.Wait());
    batch.Interrupt();
  });
  Record record;
  EXPECT_EQ(batch.Run(NamesOf({"a", "b", "c"}), record.Events()), Batch::Ending::kInterrupted);
  interrupter.join();
  EXPECT_EQ(asked, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(record.done, std::vector<std::string>{"a"});
}

// Names from a stream that never ends, into a batch whose queries wait: it
// takes only a few names per job ahead of the last one handed on, however
// far the stream goes.
TEST(Batch, ReadsAFewNamesPerJobAheadOfTheLastOneHandedOn) {
  for (const int jobs : {1, 6}) {
    SCOPED_TRACE(jobs);
    const std::size_t most = static_cast<std::size_t>(jobs) * kReadAheadPerJob;
    auto taken = std::make_shared<std::atomic<std::size_t>>(0);  // shared with the reader, which may outlive the test
    Batch::NextName endless = [taken](std::string& name) {
      name = "n" + std::to_string((*taken)++);
      return true;
    };
    std::mutex lock;
    std::size_t handedOn = 0, mostAhead = 0;
    Batch batch({jobs, false}, [&](const std::string& name, const std::shared_ptr<WebCancel>&) {
      // Each query waits a moment, so that the reader could run far ahead.
      std::this_thread::sleep_for(2ms);
      {
        std::lock_guard<std::mutex> guard(lock);
        mostAhead = std::max(mostAhead, taken->load() - handedOn);
      }
      return Result(name, RankStatus::kAnswered);
    });
    Batch::Events events;
    events.done = [&](const NameResult&) {
      std::lock_guard<std::mutex> guard(lock);
      if (++handedOn == 300) batch.Interrupt();
    };
    EXPECT_EQ(batch.Run(endless, events), Batch::Ending::kInterrupted);
    EXPECT_EQ(handedOn, 300u);
    // The one the reader is taking may come on top.
    EXPECT_LE(mostAhead, most + 1);
    EXPECT_GE(mostAhead, static_cast<std::size_t>(jobs));
    EXPECT_LE(taken->load(), 300 + most + 1);
  }
}

// While a name is handed on (the caller writes it, slowly), the next ones
// are started and done: each is still told started before it is handed on,
// and handed on in order.
TEST(Batch, TellsEachStartBeforeHandingTheNameOn) {
  Batch batch({4, false}, [](const std::string& name, const std::shared_ptr<WebCancel>&) {
    return Result(name, RankStatus::kAnswered);
  });
  std::vector<std::string> names;
  names.reserve(60);
  for (int i = 0; i < 60; ++i) names.push_back("n" + std::to_string(i));
  Record record;
  const Batch::Events events = record.Events([](const std::string&) { std::this_thread::sleep_for(2ms); });
  EXPECT_EQ(batch.Run(NamesOf(names), events), Batch::Ending::kAllDone);
  EXPECT_EQ(record.started, names);
  EXPECT_EQ(record.done, names);
}

}  // namespace
