#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "core/move_text.h"
#include "position/test_board.h"
#include "uci/go_command.h"

namespace {

struct Expected {
    int64_t wtime = 0;
    int depth = 0;
    uint64_t nodes = 0;
    int64_t movetime = 0;
    int movestogo = 0;
    int perft = 0;
    int mate = 0;
    std::vector<std::string> searchmoves = {};
};

} // namespace

// Numbers beyond their field are cut to its range (a perft and a mate limit
// also to the deepest ply), a word that is no number ends the reading, and
// searchmoves keeps the legal moves up to the first word that is not move
// text (0000 is move text that names no legal move).
TEST(GoCommand, LimitsAsTheyAreRead) {
    const struct {
        const char* words;
        Expected expected;
    } cases[] = {
        {"depth 99999999999", {.depth = INT_MAX}},
        {"depth -99999999999 nodes 5", {.depth = INT_MIN, .nodes = 5}},
        {"wtime 100000000000000000000", {.wtime = INT64_MAX}},
        {"wtime +1500 movestogo -5", {.wtime = 1500, .movestogo = -5}},
        {"nodes -5 depth 3", {.depth = 3}},
        {"perft 3000", {.perft = MaxPly}},
        {"mate 99999999999", {.mate = MaxPly}},
        {"mate -99999999999", {.mate = -MaxPly}},
        {"depth abc movetime 50", {}},
        {"movetime 50x depth 4", {.depth = 4, .movetime = 50}},
        {"searchmoves e2e4 zz depth 3", {.depth = 3, .searchmoves = {"e2e4"}}},
        {"searchmoves a1a8 g1f3 E2E4 depth 2", {.depth = 2, .searchmoves = {"g1f3"}}},
        {"depth 2 searchmoves e7e5 a1a8", {.depth = 2}},
        // The null move names no legal move: it is left out, and the list goes on.
        {"searchmoves 0000 g1f3 depth 2", {.depth = 2, .searchmoves = {"g1f3"}}},
        {"searchmoves e2e4 0000 0000 d2d4 depth 1", {.depth = 1, .searchmoves = {"e2e4", "d2d4"}}},
        {"searchmoves 0000 movetime 50", {.movetime = 50}},
        {"searchmoves", {}},
    };
    TestBoard board(StartFen);
    for (const auto& c : cases) {
        std::istringstream is(c.words);
        const GoRequest request = parse_go(is, board.pos);
        const SearchLimits& l = request.limits;
        EXPECT_EQ(l.time[White], c.expected.wtime) << c.words;
        EXPECT_EQ(l.depth, c.expected.depth) << c.words;
        EXPECT_EQ(l.nodes, c.expected.nodes) << c.words;
        EXPECT_EQ(l.movetime, c.expected.movetime) << c.words;
        EXPECT_EQ(l.movestogo, c.expected.movestogo) << c.words;
        EXPECT_EQ(l.perft, c.expected.perft) << c.words;
        EXPECT_EQ(l.mate, c.expected.mate) << c.words;
        std::vector<std::string> moves;
        for (Move m : l.searchmoves)
            moves.push_back(format_move(m, false));
        EXPECT_EQ(moves, c.expected.searchmoves) << c.words;
    }
}

// A limit of 0 is still a limit: it is recorded as given, so the search ends
// by itself. A number that does not parse gives no limit.
TEST(GoCommand, ZeroLimitsCountAsGiven) {
    const struct {
        const char* words;
        std::vector<Limit> given;
    } cases[] = {
        {"wtime 0 winc 100", {Limit::WhiteTime}},
        {"movestogo 1 wtime 0 btime 0", {Limit::WhiteTime, Limit::BlackTime}},
        {"depth 0", {Limit::Depth}},
        {"nodes 0", {Limit::Nodes}},
        {"movetime 0", {Limit::MoveTime}},
        {"mate 0", {Limit::Mate}},
        {"perft 0", {Limit::Perft}},
        {"depth abc", {}},
        {"winc 100 movestogo 3", {}},
    };
    TestBoard board(StartFen);
    for (const auto& c : cases) {
        std::istringstream is(c.words);
        const GoRequest request = parse_go(is, board.pos);
        SearchLimits expected;
        for (Limit l : c.given)
            expected.mark_given(l);
        EXPECT_EQ(request.limits.given, expected.given) << c.words;
        EXPECT_EQ(request.ends_by_itself(), !c.given.empty()) << c.words;
    }
}
