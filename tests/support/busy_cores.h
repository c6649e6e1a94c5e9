#pragma once

#include <thread>
#include <vector>

namespace otbor {

// One thread spinning on every core the machine reports, at the program's own
// priority, for as long as the object lives: the worst load an operator's desktop
// could put beside the controller without changing priorities.
class BusyCores {
public:
    BusyCores();

    int Count() const { return static_cast<int>(spinners_.size()); }

private:
    std::vector<std::jthread> spinners_;
};

}  // namespace otbor
