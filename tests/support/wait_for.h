#pragma once

#include <chrono>
#include <functional>

namespace otbor::testing {

// Polls `condition` every 20 ms until it holds (true) or `limit` has passed (false), for
// tests that watch another process.
bool WaitFor(const std::function<bool()>& condition, std::chrono::seconds limit);

}  // namespace otbor::testing
