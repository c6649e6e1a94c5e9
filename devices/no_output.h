#pragma once

#include <cstdint>
#include <string>

#include "devices/valve_output.h"

namespace otbor {

// Stands where no port is driven: the operator chose none, or none could be found.
// Writing nothing is what was asked for, so Write succeeds; IsOpen() stays false so
// the window shows that the valve is not driven, and Problem() says why.
class NoOutput : public ValveOutput {
public:
    explicit NoOutput(std::string reason);

    bool Write(std::uint8_t value) override;
    bool IsOpen() const override;
    std::string Problem() const override;

private:
    std::string reason_;
};

}  // namespace otbor
