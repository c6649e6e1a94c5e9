#pragma once

namespace otbor::column {

// The pulses of a turbine flow meter on the cooling water: so many a litre, one each time
// the turbine's magnet passes its hall sensor (YF-S201: F = 7.5 Hz per l/min, 450 a litre,
// by its datasheet).
class FlowMeterPulses {
public:
    explicit FlowMeterPulses(double pulsesPerLitre) : pulsesPerLitre_(pulsesPerLitre) {}

    // The pulses given while `litresPerMinute` flowed for `seconds`; what falls short of a
    // whole pulse is kept for the next.
    int Flow(double litresPerMinute, double seconds);

private:
    double pulsesPerLitre_;
    double owed_ = 0;
};

}  // namespace otbor::column
