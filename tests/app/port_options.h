#pragma once

#include <string>

#include "app/command_line.h"

namespace otbor::testing {

// The options of a command line that names `text` as the port, and nothing else.
inline Options WithPort(const std::string& text) {
    Options options;
    options.port = *ParsePortSpec(text);
    options.portText = text;
    return options;
}

}  // namespace otbor::testing
