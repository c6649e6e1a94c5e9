#include "controller/decimal_comma.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace otbor {
namespace {

// A comma between digits anywhere in a field makes it a decimal-comma field, whatever
// sign, blank, tab or unit stands around it; a comma without a digit on each side
// does not.
TEST(DecimalCommaTest, AnyCommaBetweenDigitsIsADecimalComma) {
    const struct {
        const char* field;
        std::optional<std::string> meant;
    } cases[] = {
        {"78,450   ", "78.450"},
        {" 78,5", "78.5"},
        {"+77,90", "+77.90"},
        {"-5,25", "-5.25"},
        {"\t77,90", "77.90"},
        {"77,90\t", "77.90"},
        {"77,90C", "77.90"},
        {"77,90°", "77.90"},
        {"77,90 °C", "77.90"},
        {"7 7,90", "77.90"},
        {"77 ,90", "77.90"},
        {"77, 90", "77.90"},
        {"77,9,0", "77.9"},
        {"1,2,3", "1.2"},
        {"T=77,90", "77.90"},
        {",5 7,9", "57.9"},  // the first comma has no digit before it
        {"78.450", std::nullopt},
        {"78.15,", std::nullopt},
        {",78.15", std::nullopt},
        {"78, ", std::nullopt},
        {"1, ,3", std::nullopt},
        {",", std::nullopt},
        {"", std::nullopt},
        {"abc,def", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(DecimalCommaMeaning(c.field), c.meant) << c.field;
}

}  // namespace
}  // namespace otbor
