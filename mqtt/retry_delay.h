#pragma once

#include <chrono>

namespace otbor::mqtt {

// How long the link waits before it tries the broker again. A broker that cannot be
// reached is tried every few seconds at most, so that the column's events reach the
// phone soon after the broker is back; one that answers but refuses (the password, the
// certificate) is tried ever more rarely, up to a minute, since only a corrected setting
// helps. A connection the broker accepted starts the count again.
class RetryDelay {
public:
    enum class Failure {
        kUnreachable,  // no answer, no such host, a broker going down or not up yet
        kRefused,      // the broker answered and refused: login, client id, TLS
    };

    static constexpr std::chrono::seconds kFirst{1};
    static constexpr std::chrono::seconds kLongestUnreachable{5};
    static constexpr std::chrono::seconds kLongestRefused{60};

    // The delay after an attempt that ended in `failure`, from that attempt's start;
    // `wasConnected` when the broker had accepted it before it was lost.
    std::chrono::seconds After(Failure failure, bool wasConnected);

private:
    std::chrono::seconds next_ = kFirst;
};

}  // namespace otbor::mqtt
