#pragma once

// The time a reading in a file was taken at, in UTC seconds, as the file gives it. A
// damaged or foreign file can give any 64-bit number, and arithmetic on one near the
// ends of the range overflows; only a time from 2000 to 2100 is a reading's, and no
// other is used or computed with.

namespace otbor {

inline constexpr long long kEarliestReadingTime = 946684800;   // 2000-01-01 00:00:00 UTC
inline constexpr long long kLatestReadingTime = 4102444800;    // 2100-01-01 00:00:00 UTC

constexpr bool IsPlausibleReadingTime(long long utcSeconds) {
    return utcSeconds >= kEarliestReadingTime && utcSeconds <= kLatestReadingTime;
}

}  // namespace otbor
