#include "storage/note_text.h"

#include <cstddef>

namespace otbor {
namespace {

// The character at the start of `text`: a UTF-8 character, or one byte that is not
// part of one.
struct Character {
    std::size_t length = 1;
    bool noteText = false;  // printable text or the tab
};

Character FirstCharacter(std::string_view text) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) return {1, lead == '\t' || (lead >= 0x20 && lead != 0x7F)};

    std::size_t length = 0;
    char32_t code = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        code = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        code = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        code = lead & 0x07;
    } else {
        return {};
    }
    if (text.size() < length) return {};
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return {};
        code = (code << 6) | (byte(i) & 0x3F);
    }
    constexpr char32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
    const bool encodable = code >= kShortest[length] && code <= 0x10FFFF &&
                           !(code >= 0xD800 && code <= 0xDFFF);
    if (!encodable) return {};
    const bool control = code <= 0x9F;  // the C1 controls; C0 and DEL take one byte
    return {length, !control};
}

}  // namespace

bool IsNoteLine(std::string_view line) {
    while (!line.empty()) {
        const Character character = FirstCharacter(line);
        if (!character.noteText) return false;
        line.remove_prefix(character.length);
    }
    return true;
}

std::string AsNoteLine(std::string_view line) {
    std::string note;
    note.reserve(line.size());
    while (!line.empty()) {
        const Character character = FirstCharacter(line);
        note += character.noteText ? line.substr(0, character.length) : std::string_view(" ");
        line.remove_prefix(character.length);
    }
    return note;
}

}  // namespace otbor
