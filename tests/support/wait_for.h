#pragma once

#include <chrono>
#include <functional>

namespace otbor::testing {

// Checks `condition` every few milliseconds until it holds (true) or `limit` has
// passed (false). The limits tests give are guards against hanging, not timings.
bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit);

}  // namespace otbor::testing
