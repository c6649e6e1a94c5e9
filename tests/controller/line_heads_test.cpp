/*
 * Checks how LineHeads cuts a stream into lines and gives the start of each. FileWith puts text
 * into a temporary file, Heads drains a LineHeads over it, and the result is compared with a
 * written-out list or with ExpectedHeads, a plain in-memory splitter that has no chunks. The last
 * test reads a stream that fails.
 */
#include "controller/line_heads.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace otbor {
namespace {

struct FileCloser {
    // unique_ptr skips its deleter for a null pointer, so a File from a failed open does not reach
    // fclose.
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

File FileWith(const std::string& contents) {
    File file(std::tmpfile());
    std::fwrite(contents.data(), 1, contents.size(), file.get());
    std::rewind(file.get());
    return file;
}

// The lines as one would split them by hand, cut to `headLength`.
std::vector<std::string> ExpectedHeads(const std::string& contents, std::size_t headLength) {
    std::vector<std::string> heads;
    std::string line;
    bool inLine = false;
    for (std::size_t i = 0; i < contents.size(); ++i) {
        const char c = contents[i];
        if (c == '\r' || c == '\n') {
            heads.push_back(line.substr(0, headLength));
            line.clear();
            inLine = false;
            // Takes the LF of a CR LF together with its CR; otherwise "ab\r\ncd" would give an
            // empty head between "ab" and "cd".
            if (c == '\r' && i + 1 < contents.size() && contents[i + 1] == '\n') ++i;
        } else {
            line += c;
            inLine = true;
        }
    }
    // Text after the last line end is a line too, but a closing line end starts none: "ab\n" gives
    // one head, not two.
    if (inLine) heads.push_back(line.substr(0, headLength));
    return heads;
}

std::vector<std::string> Heads(std::FILE* file, std::size_t headLength, std::size_t chunkSize) {
    LineHeads lines(file, headLength, chunkSize);
    std::vector<std::string> heads;
    while (const auto head = lines.Next()) heads.emplace_back(*head);
    // Next gives no head on a read error either, so without this check a failed read would pass
    // for a short file.
    EXPECT_FALSE(lines.Failed());
    return heads;
}

TEST(LineHeadsTest, SplitsAtEveryKindOfLineEnd) {
    const struct {
        const char* name;
        std::string contents;
        std::vector<std::string> heads;
    } cases[] = {
        {"empty file", "", {}},
        {"CR LF", "ab\r\ncd\r\n", {"ab", "cd"}},
        {"bare CR", "ab\rcd\r", {"ab", "cd"}},
        {"bare LF", "ab\ncd\n", {"ab", "cd"}},
        {"mixed", "ab\r\ncd\ref\ngh", {"ab", "cd", "ef", "gh"}},
        {"last line without an end", "ab\r\ncd", {"ab", "cd"}},
        {"empty lines count", "\r\n\r\rab\n\n", {"", "", "", "ab", ""}},
        {"LF CR is two ends", "ab\n\rcd", {"ab", "", "cd"}},
        {"heads are cut", "abcdefgh\r\nabc", {"abcd", "abc"}},
    };
    for (const auto& c : cases) {
        const File file = FileWith(c.contents);
        EXPECT_EQ(Heads(file.get(), 4, LineHeads::kDefaultChunkSize), c.heads) << c.name;
    }
}

// Lines and line ends that straddle chunks, a CR closing one chunk and its LF opening
// the next, heads completed across several chunks: every chunk size must split alike.
TEST(LineHeadsTest, ChunkBoundariesDoNotChangeTheLines) {
    std::mt19937 random(7);
    std::uniform_int_distribution<int> pick(0, 9);
    for (int round = 0; round < 50; ++round) {
        std::string contents;
        for (int i = 0; i < 300; ++i) {
            const int p = pick(random);
            // 3 to 9 become 'd' to 'j'. About a fifth of the characters are line ends, which keeps
            // lines short and makes CR LF pairs and empty lines likely.
            contents += p == 0 ? '\r' : p == 1 ? '\n' : p == 2 ? ' ' : static_cast<char>('a' + p);
        }
        for (const std::size_t headLength : {0, 1, 5, 38}) {
            const auto expected = ExpectedHeads(contents, headLength);
            // Chunks of 1 part each CR from its LF, while 4096 holds all 300 characters at once.
            for (const std::size_t chunkSize : {1, 2, 3, 7, 38, 39, 64, 4096}) {
                const File file = FileWith(contents);
                ASSERT_EQ(Heads(file.get(), headLength, chunkSize), expected)
                    << "round " << round << ", head " << headLength << ", chunk " << chunkSize;
            }
        }
    }
}

TEST(LineHeadsTest, ReportsAReadError) {
    // Opening a directory succeeds, reading it fails.
    const File file(std::fopen(std::filesystem::temp_directory_path().c_str(), "rb"));
    ASSERT_TRUE(file);
    LineHeads lines(file.get(), 38);
    EXPECT_FALSE(lines.Next());
    EXPECT_TRUE(lines.Failed());
}

}  // namespace
}  // namespace otbor
