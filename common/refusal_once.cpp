#include "common/refusal_once.h"

namespace otbor {

std::optional<std::string> RefusalOnce::Note(const std::string& refusal) {
    if (refusal == said_) return std::nullopt;
    said_ = refusal;
    if (refusal.empty()) return std::nullopt;
    return refusal;
}

}  // namespace otbor
