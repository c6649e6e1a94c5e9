#pragma once

namespace otbor {

// The timer that ends each valve pulse. Its interval is the pulse length in whole
// milliseconds; an interval of 0 means it never expires, enabled or not.
class PulseTimer {
public:
    virtual ~PulseTimer() = default;
    virtual void SetInterval(int milliseconds) = 0;
    virtual int Interval() const = 0;
    // Starts counting the interval anew from now.
    virtual void Enable() = 0;
    virtual void Disable() = 0;
};

}  // namespace otbor
