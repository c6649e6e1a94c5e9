#include "sim/trace_follower.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/file_contents.h"
#include "tests/support/scratch_directory.h"

namespace otbor::sim {
namespace {

void Append(const std::filesystem::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary | std::ios::app) << text;
}

struct Edge {
    double seconds;
    bool open;
    bool newRun;
    bool operator==(const Edge&) const = default;
};

std::vector<Edge> Edges(TraceFollower& follower) {
    std::vector<Edge> edges;
    for (const ValveEdge& edge : follower.ReadNew().edges) edges.push_back({edge.traceSeconds, edge.open, edge.newRun});
    return edges;
}

class TraceFollowerTest : public ::testing::Test {
protected:
    const testing::ScratchDirectory dir_;
    const std::filesystem::path trace_ = dir_ / "klapan.txt";
};

// The trace of an earlier run, and half a line being written when the follower started,
// are not the column's to act on.
TEST_F(TraceFollowerTest, ReadsOnlyWholeLinesAddedAfterItStarted) {
    testing::WriteFile(trace_, "0.000100 0\n15.000200 1\n15.7");
    TraceFollower follower(trace_);
    EXPECT_TRUE(Edges(follower).empty());
    Append(trace_, "13000 0\n17.5");
    EXPECT_TRUE(Edges(follower).empty());
    Append(trace_, "00100 1\n");
    EXPECT_EQ(Edges(follower), (std::vector<Edge>{{17.5001, true, true}}));
    Append(trace_, "18.213000 0\n20.000000 0\nне строка трассировки\n20.000100 1\n");
    EXPECT_EQ(Edges(follower), (std::vector<Edge>{{18.213, false, false}, {20, false, false}, {20.0001, true, false}}));
}

// A trace read from a line's end has no cut line to skip.
TEST_F(TraceFollowerTest, AStartAtTheEndOfALineMissesNothing) {
    testing::WriteFile(trace_, "0.000100 0\n15.000200 1\n");
    TraceFollower follower(trace_);
    Append(trace_, "15.713000 0\n");
    EXPECT_EQ(Edges(follower), (std::vector<Edge>{{15.713, false, true}}));
}

// A line a number reader would take but the trace never has (its time would make a
// wrong pulse) is refused, and named in a short readable excerpt.
TEST_F(TraceFollowerTest, ALineNotInTheTracesShapeIsRefusedAndNamed) {
    TraceFollower follower(trace_);
    Append(trace_, "0.000100 0\nnan 1\n1e300 1\n.5 1\n5. 0\n\x1b]0;x\x07 1\n" +
                       std::string(64 * 1024, '9') + "\n2.500000 1\n");
    const TraceNews news = follower.ReadNew();
    ASSERT_EQ(news.edges.size(), 2u);
    EXPECT_EQ(news.edges[1].traceSeconds, 2.5);
    const std::string shape =
        " пропущена: она не вида «15.000213 1» (секунды с шестью знаками после точки и записанный "
        "байт)";
    EXPECT_EQ(news.refusals, (std::vector<std::string>{
                                 "строка трассировки клапана «nan 1»" + shape,
                                 "строка трассировки клапана «1e300 1»" + shape,
                                 "строка трассировки клапана «.5 1»" + shape,
                                 "строка трассировки клапана «5. 0»" + shape,
                                 "строка трассировки клапана « ]0;x  1»" + shape,
                                 "строка трассировки клапана «" + std::string(40, '9') + "…»" + shape,
                             }));
}

// otbor started again appends to the same trace from 0 seconds; a trace removed or
// replaced by a new file is read from its start.
TEST_F(TraceFollowerTest, ANewRunOfOtborIsSeenByItsTimesStartingAgain) {
    TraceFollower follower(trace_);  // no trace yet
    Append(trace_, "0.000100 0\n2.500000 1\n");
    EXPECT_EQ(Edges(follower), (std::vector<Edge>{{0.0001, false, true}, {2.5, true, false}}));
    Append(trace_, "0.000200 0\n");
    EXPECT_EQ(Edges(follower), (std::vector<Edge>{{0.0002, false, true}}));

    std::filesystem::remove(trace_);
    EXPECT_TRUE(Edges(follower).empty());
    testing::WriteFile(trace_, "0.000300 0\n");
    EXPECT_EQ(Edges(follower), (std::vector<Edge>{{0.0003, false, true}}));
    testing::WriteFile(dir_ / "new.txt", "5.000000 1\n");
    std::filesystem::rename(dir_ / "new.txt", trace_);
    EXPECT_EQ(Edges(follower), (std::vector<Edge>{{5, true, true}}));
}

}  // namespace
}  // namespace otbor::sim
