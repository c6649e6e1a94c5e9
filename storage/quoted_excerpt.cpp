#include "storage/quoted_excerpt.h"

#include "storage/note_text.h"

namespace otbor {
namespace {

constexpr std::size_t kMostCharacters = 40;
// Enough bytes for that many characters of four bytes each, and one more to tell that
// there were more; the rest of a long line is never looked at.
constexpr std::size_t kBytesLookedAt = 4 * kMostCharacters + 1;

bool StartsCharacter(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) != 0x80; }

}  // namespace

std::string QuotedExcerpt(std::string_view bytes) {
    const std::string readable = AsNoteLine(bytes.substr(0, kBytesLookedAt));
    std::size_t characters = 0;
    for (std::size_t i = 0; i < readable.size(); ++i) {
        if (StartsCharacter(readable[i]) && ++characters > kMostCharacters) {
            return "«" + readable.substr(0, i) + "…»";
        }
    }
    return "«" + readable + "»";
}

}  // namespace otbor
