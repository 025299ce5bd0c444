// Work that a caller waits for only so long.
#pragma once

#include <cstdint>
#include <functional>

// Runs `work` on a thread of its own and waits for it until `milliseconds`
// have passed, or until `giveUp` (when given; asked every few milliseconds)
// says to stop waiting. True when it ended by then. Otherwise the caller goes
// on, and the thread runs `work` to its end alone: `work` must own, or share,
// all it touches. When no thread can be started, `work` runs on the caller's
// thread.
bool RunWithin(std::function<void()> work, std::uint32_t milliseconds, const std::function<bool()>& giveUp = {});

// How often RunWithin asks `giveUp`.
inline constexpr std::uint32_t kGiveUpPollMilliseconds = 20;
