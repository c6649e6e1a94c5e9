#pragma once

#include <string>
#include <system_error>

namespace otbor {

// The operator reads device and file errors in Russian, whatever the system locale is,
// so the usual errno values get their own wording here instead of strerror().
std::string SystemErrorText(int errorNumber);

// The same for an error code: an errno value as above, any other (a file refused for
// what it is, say) by its own message.
std::string SystemErrorText(std::error_code error);

}  // namespace otbor
