/*
 * Checks that QuotedExcerpt turns arbitrary bytes into a short quotation: control characters and
 * broken bytes become blanks, and text past 40 characters gives way to "…".
 */
#include "storage/quoted_excerpt.h"

#include <gtest/gtest.h>

#include <string>

namespace otbor {
namespace {

std::string Times(std::size_t count, const std::string& text) {
    std::string repeated;
    for (std::size_t i = 0; i < count; ++i) repeated += text;
    return repeated;
}

// The limit counts characters, not bytes: 40 emoji are 160 bytes and stay whole, and the "x" after
// them becomes the "…".
TEST(QuotedExcerptTest, ShortAndReadableWhateverTheBytes) {
    const struct {
        std::string bytes;
        std::string quoted;
    } cases[] = {
        {"point 150 81 1000", "«point 150 81 1000»"},
        {"", "«»"},
        {"\x1b[2J\x1b]0;title\x07", "« [2J ]0;title »"},
        {std::string("a\0b\r\n", 5), "«a b  »"},
        {"\xff\xfe расход", "«   расход»"},
        {Times(40, "ж"), "«" + Times(40, "ж") + "»"},
        {Times(41, "ж"), "«" + Times(40, "ж") + "…»"},
        {Times(40, "😀") + "x", "«" + Times(40, "😀") + "…»"},
        {Times(64 * 1024, "x"), "«" + Times(40, "x") + "…»"},
    };
    for (const auto& c : cases) EXPECT_EQ(QuotedExcerpt(c.bytes), c.quoted) << c.bytes.size();
}

}  // namespace
}  // namespace otbor
