#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "devices/gpio_line.h"
#include "devices/valve_output.h"

namespace otbor {

// A GPIO line (a Raspberry Pi's pin, for one) held as an output for the program's whole
// run, under the consumer name "otbor" that gpioinfo shows. The line is requested at the
// closed level, high opens the valve (low with `activeLow`), and releasing it on
// destruction writes nothing.
class GpioOutput : public ValveOutput {
public:
    GpioOutput(std::string chip, std::string line, bool activeLow);

    bool Write(std::uint8_t value) override;
    bool IsOpen() const override;
    std::string Problem() const override;

private:
    std::string LineName() const;

    std::string chip_;
    std::string line_;
    bool activeLow_;
    std::unique_ptr<GpioLine> held_;
    std::string problem_;
};

}  // namespace otbor
