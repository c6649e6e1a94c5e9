#pragma once

#include <chrono>
#include <deque>

namespace otbor::logger {

// The flow of a pulse flow meter (a turbine whose magnet passes a hall sensor: so many
// pulses a litre) from its rising edges: those of the last second, as litres a minute.
// One second holds enough pulses for the minimum a dephlegmator is watched at (0.3 l/min
// is 2.25 pulses a second at 450 a litre) and lets the water's stop show within it.
class FlowMeter {
public:
    static constexpr std::chrono::seconds kWindow{1};

    // Counting from `start` on, the logger's monotonic clock.
    FlowMeter(double pulsesPerLitre, std::chrono::nanoseconds start);

    // `edges` rising edges taken at `at`.
    void Count(int edges, std::chrono::nanoseconds at);

    // The flow over the last second, or over what has passed of it since the start.
    double LitresPerMinute(std::chrono::nanoseconds now);

    // Counts afresh from `start`: what came before (a failed wait) is no measurement.
    void Restart(std::chrono::nanoseconds start);

private:
    struct Edges {
        std::chrono::nanoseconds at;
        int count;
    };

    double pulsesPerLitre_;
    std::chrono::nanoseconds start_;
    std::deque<Edges> recent_;
};

}  // namespace otbor::logger
