/*
 * Each case feeds a file's bytes to ApplyStateFile over a known starting state and compares the
 * outcome with one built by hand. The file has thirteen lines, each tied by position to one field,
 * so a line that is refused must leave its field as it was and still keep its place for the lines
 * after it. The last test drops the hand-made expectations and throws random bytes at the loader,
 * checking only what must hold for any input.
 */
#include <algorithm>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "storage/line_reader.h"
#include "storage/state_layout.h"
#include "storage_test_support.h"

namespace otbor {
namespace {

using storage_test::Describe;

// Spinners 1 and 2 start off their initial positions, so that a line restoring 780
// shows as a change.
ControlState StartState() {
    ControlState state;
    MoveSpinner(state, 1, 700);
    MoveSpinner(state, 2, 700);
    return state;
}

// A state file in which every line differs from StartState.
std::vector<std::string> GoodLines() {
    // The padded entries are the spinner lines and the bare ones are text lines, which are kept as
    // they stand. The order must match the cases of ExpectGoodLine.
    return {"61.5",  " 790 ", "62.25", " 800 ", " 4 ",    "2400", "713",
            " 100 ", "12",    "3.5",   "45.6",  " 1000 ", "7.25"};
}

void ExpectGoodLine(ControlState& state, std::size_t line) {
    switch (line) {
    case 0: state.T[1] = "61.5"; break;
    case 1: MoveSpinner(state, 1, 790); break;
    case 2: state.T[2] = "62.25"; break;
    case 3: MoveSpinner(state, 2, 800); break;
    case 4: MoveSpinner(state, 3, 4); break;
    case 5: state.cikl = "2400"; break;
    case 6: state.otkr = "713"; break;
    case 7: MoveSpinner(state, 0, 100); break;
    case 8: state.cici = "12"; break;
    case 9: state.ml = "3.5"; break;
    case 10: state.srotb = "45.6"; break;
    case 11: MoveSpinner(state, 4, 1000); break;
    case 12: state.volu = "7.25"; break;
    }
}

// StartState with the good lines applied, except those listed in `skipped`.
ControlState WithGoodLines(std::size_t count, std::vector<std::size_t> skipped = {}) {
    // A skipped line keeps its StartState value: with a count of 13 and {4} skipped, spinner 3
    // stays at its start and the other twelve lines apply.
    ControlState state = StartState();
    for (std::size_t line = 0; line < count; ++line) {
        if (std::find(skipped.begin(), skipped.end(), line) == skipped.end()) {
            ExpectGoodLine(state, line);
        }
    }
    return state;
}

// The end follows the last line too, so a file without a final line end has to be written out by
// hand.
std::string Joined(const std::vector<std::string>& lines, const std::string& end) {
    std::string text;
    for (const std::string& line : lines) text += line + end;
    return text;
}

std::string GoodLinesWith(std::size_t line, std::string text) {
    std::vector<std::string> lines = GoodLines();
    lines[line] = std::move(text);
    return Joined(lines, "\r\n");
}

// Starting from StartState and not from a blank state shows whether a refused line really left the
// old value alone.
ControlState Loaded(const std::string& file) {
    ControlState state = StartState();
    std::istringstream input(file);
    ApplyStateFile(state, input);
    return state;
}

TEST(LoadStateTest, DamagedAndForeignFiles) {
    using namespace std::string_literals;
    // The s suffix keeps the leading NUL, where a plain literal would give an empty string. There
    // is no CR or LF among the bytes, so they remain one line.
    const std::string garbage = "\0\xff\xfe\xc3\x28 bin\x01\x7f"s;
    const std::string longText(10'000, 'x');
    const std::string tooLong(1 << 20, 'y');
    // Exactly the limit, and one of the cases adds a single byte to it. The longer line is dropped
    // whole, not shortened, while the lines after it still reach their own fields.
    const std::string longestLine(LineReader::kMaxLineLength, '7');

    const struct {
        const char* name;
        std::string file;
        std::function<ControlState()> expected;
    } cases[] = {
        {"empty file", "", [] { return StartState(); }},
        {"CR LF", Joined(GoodLines(), "\r\n"), [] { return WithGoodLines(13); }},
        {"LF only", Joined(GoodLines(), "\n"), [] { return WithGoodLines(13); }},
        {"CR only", Joined(GoodLines(), "\r"), [] { return WithGoodLines(13); }},
        {"mixed ends, none after the last line",
         "61.5\n 790 \r62.25\r\n 800 \n 4 \r2400\r\n713\n 100 \r12\r\n3.5\n45.6\r 1000 \r\n7.25",
         [] { return WithGoodLines(13); }},
        {"three lines", Joined({"61.5", " 790 ", "62.25"}, "\r\n"),
         [] { return WithGoodLines(3); }},
        {"last line cut short without its end", "61.5\r\n 790 \r\n62.2",
         [] {
             // Text lines are not checked for sense, so 62.25 cut to 62.2 is taken as it is, even
             // without a line end.
             ControlState state = WithGoodLines(2);
             state.T[2] = "62.2";
             return state;
         }},
        {"lines after the thirteenth", Joined(GoodLines(), "\r\n") + "more\r\n 1 \r\n",
         [] { return WithGoodLines(13); }},
        {"line 5 holds 9, outside 1..5", GoodLinesWith(4, " 9 "),
         [] { return WithGoodLines(13, {4}); }},
        {"spinner line not a number", GoodLinesWith(1, "7abc"),
         [] { return WithGoodLines(13, {1}); }},
        // Read leniently, "790abc" would give 790, in range: only the plain reading refuses it.
        {"spinner line of a number in range and letters", GoodLinesWith(1, "790abc"),
         [] { return WithGoodLines(13, {1}); }},
        {"empty spinner line", GoodLinesWith(7, ""), [] { return WithGoodLines(13, {7}); }},
        {"spinner line of blanks", GoodLinesWith(7, "   "), [] { return WithGoodLines(13, {7}); }},
        {"spinner beyond 16 bits", GoodLinesWith(11, "40000"),
         [] { return WithGoodLines(13, {11}); }},
        {"spinner far beyond 16 bits", GoodLinesWith(1, "1e300"),
         [] { return WithGoodLines(13, {1}); }},
        {"negative spinner", GoodLinesWith(11, "-10"), [] { return WithGoodLines(13, {11}); }},
        {"spinner below its range", GoodLinesWith(7, "40"), [] { return WithGoodLines(13, {7}); }},
        {"blanks anywhere in a spinner line", GoodLinesWith(1, " 7 9 1\t"),
         [] {
             // The blanks are dropped before the number is read, so " 7 9 1" and a tab give 791.
             ControlState state = WithGoodLines(13);
             MoveSpinner(state, 1, 791);
             return state;
         }},
        {"fractions round halves to even",
         Joined({"61.5", "780.5", "62.25", "781.5", "2.5", "2400", "713", "104.5", "12", "3.5",
                 "45.6", "-0.4", "7.25"},
                "\r\n"),
         [] {
             // Halves go to the even neighbour: 780.5 gives 780, 781.5 gives 782, 2.5 gives 2 and
             // 104.5 gives 104. The range applies to the rounded value, so -0.4 becomes 0 and is
             // accepted although -10 is refused.
             ControlState state = WithGoodLines(13);
             MoveSpinner(state, 1, 780);
             MoveSpinner(state, 2, 782);
             MoveSpinner(state, 3, 2);
             MoveSpinner(state, 0, 104);
             MoveSpinner(state, 4, 0);
             return state;
         }},
        {"binary text and spinner lines", GoodLinesWith(0, garbage) + "",
         [garbage] {
             // The same bytes that would spoil a spinner line pass through a text line unchanged.
             ControlState state = WithGoodLines(13);
             state.T[1] = garbage;
             return state;
         }},
        {"NUL in a spinner line", GoodLinesWith(1, "79\0"s + "0"),
         [] { return WithGoodLines(13, {1}); }},
        {"long text line", GoodLinesWith(5, longText),
         [longText] {
             ControlState state = WithGoodLines(13);
             state.cikl = longText;
             return state;
         }},
        {"line of the longest length held", GoodLinesWith(5, longestLine),
         [longestLine] {
             ControlState state = WithGoodLines(13);
             state.cikl = longestLine;
             return state;
         }},
        {"line one byte longer than that", GoodLinesWith(5, longestLine + "7"),
         [] { return WithGoodLines(13, {5}); }},
        {"line too long to hold", GoodLinesWith(2, tooLong), [] { return WithGoodLines(13, {2}); }},
        {"spinner line too long to hold", GoodLinesWith(3, std::string(1 << 20, ' ') + "790"),
         [] { return WithGoodLines(13, {3}); }},
    };
    // Both sides are compared as descriptions of the whole state, so a line that disturbed some
    // other field would show as well.
    for (const auto& c : cases) {
        EXPECT_EQ(Describe(Loaded(c.file)), Describe(c.expected())) << c.name;
    }
}

// Whatever the bytes, every spinner ends inside its range and every T2 text follows it.
TEST(LoadStateTest, RandomBytesNeverBreakTheSpinners) {
    // Digits, signs and line ends dominate, so that many lines come close to being numbers. The
    // NUL is added as a character because inside the literal it would end the string.
    const std::string alphabet = std::string("\r\n \t0123456789.-+eE") + '\0' + "\xff\xc3z";
    std::mt19937 random(20240601);
    std::uniform_int_distribution<std::size_t> length(0, 200);
    // Both ends of the distribution are included, hence the minus one. The length may likewise be
    // 0, which checks the starting state itself.
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    for (int round = 0; round < 500; ++round) {
        std::string file(length(random), ' ');
        for (char& c : file) c = alphabet[pick(random)];

        const ControlState state = Loaded(file);
        for (int i = 0; i < kSpinnerCount; ++i) {
            EXPECT_TRUE(InSpinnerRange(i, state.V[i])) << "round " << round << ", V(" << i << ")";
            // The text is worked out again from the value, so a spinner whose number changed
            // without its text, or the reverse, fails here.
            EXPECT_EQ(state.T2[i], SetpointText(i, state.V[i])) << "round " << round;
        }
    }
}

}  // namespace
}  // namespace otbor
