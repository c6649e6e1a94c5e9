#pragma once

#include <gtest/gtest.h>

#include <string>

#include "window/monotonic_alarm.h"

namespace otbor::testing {

// Names the cases of a suite run on each alarm backend: ".../Timerfd", ".../QTimer".
inline std::string BackendName(const ::testing::TestParamInfo<MonotonicAlarm::Backend>& info) {
    return info.param == MonotonicAlarm::Backend::kTimerfd ? "Timerfd" : "QTimer";
}

}  // namespace otbor::testing
