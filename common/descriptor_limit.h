#pragma once

#include <sys/resource.h>

#include <optional>
#include <string>

namespace otbor {

// How many descriptors each program that checks its limit needs open at once, with a
// margin. At its busiest otbor held 39 (a window on X, the guard,
// both buses, the alarm sounding through PulseAudio, a save), otbor-report 21,
// otbor-calibrate 18, otbor-logger 7; Qt's painting adds a thread with its own
// descriptor for each further processor core. A program that runs out in the middle of
// its work fails in ways that mislead: otbor could neither save nor take a termination
// signal, a sensor directory that cannot be listed looks empty, Qt ends with an English
// message.
inline constexpr rlim_t kOtborDescriptors = 128;
inline constexpr rlim_t kCalibrateDescriptors = 128;
inline constexpr rlim_t kReportDescriptors = 128;
inline constexpr rlim_t kLoggerDescriptors = 16;

// Whether `needed` descriptors may be open at once (RLIMIT_NOFILE): a soft limit below
// it is raised to it where the hard limit allows. The refusal, in Russian and without the
// program's name, where it does not.
std::optional<std::string> DescriptorLimitRefusal(rlim_t needed);

}  // namespace otbor
