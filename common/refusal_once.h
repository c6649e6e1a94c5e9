#pragma once

#include <optional>
#include <string>

namespace otbor {

// Why a file read again and again (every period, at every change) is not read, said
// once rather than at every read: said again only once the file has been read (or is
// missing) in between, or for another reason.
class RefusalOnce {
public:
    // `refusal` when it is to be said now; nothing when it is empty or was just said.
    std::optional<std::string> Note(const std::string& refusal);

private:
    std::string said_;
};

}  // namespace otbor
