#pragma once

#include <string>

namespace otbor {

// The operator reads device and file errors in Russian, whatever the system locale is,
// so the usual errno values get their own wording here instead of strerror().
std::string SystemErrorText(int errorNumber);

}  // namespace otbor
