#include "tests/support/busy_cores.h"

#include <algorithm>
#include <stop_token>

namespace otbor {

BusyCores::BusyCores() {
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i < cores; ++i) {
        spinners_.emplace_back([](std::stop_token stop) {
            while (!stop.stop_requested()) {
            }
        });
    }
}

}  // namespace otbor
