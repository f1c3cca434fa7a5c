// Root-move ranking, the probe inside the search, the display lines and the
// SyzygyPath handler.
#include <gtest/gtest.h>

#include "core/move_text.h"
#include "movegen/movegen.h"
#include "search/root_move.h"
#include "tb_test_support.h"
#include "uci/engine.h"

using namespace Syzygy;
namespace fs = std::filesystem;
using tb_test::TablebaseTest;

namespace {

struct Root {
    PositionState st;
    Position pos;
    RootMoves moves;
    SearchProbeLimits limits;
    explicit Root(const std::string& fen, const ProbeOptions& options = {}) {
        pos.set_from_fen(fen, false, st, nullptr);
        moves = root_moves_for(pos, {}, options, limits);
    }
    std::string best() const { return format_move(moves[0].pv[0], false); }
};

// A folder with links to the real WDL files only.
fs::path wdl_only_folder(const std::string& dir) {
    const fs::path tmp = tb_test::make_temp_dir("wdl-links");
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().extension() == ".rtbw")
            tb_test::link_file(entry.path(), tmp / entry.path().filename());
    return tmp;
}

using tb_test::BlessedLossFen;
using tb_test::CursedWinFen;

} // namespace

TEST_F(TablebaseTest, RootMovesRankedByDistance) {
    REQUIRE_SYZYGY_FILES(dir);
    setup(dir);
    Root r("8/8/8/4k3/8/8/8/3QK3 w - - 0 1");
    EXPECT_TRUE(r.limits.root_in_tables);
    EXPECT_EQ(r.limits.cardinality, 0); // DTZ ranked the root: no probing below it
    EXPECT_EQ(r.moves[0].tablebase_rank, 1000);
    EXPECT_EQ(r.moves[0].tablebase_score, MateInMaxPlyValue - 1);
    for (size_t i = 1; i < r.moves.size(); ++i)
        EXPECT_GE(r.moves[i - 1].tablebase_rank, r.moves[i].tablebase_rank);
    // Moves that let the king take the queen draw; every other move keeps the win.
    for (const RootMove& rm : r.moves) {
        const std::string move = format_move(rm.pv[0], false);
        PositionState st;
        r.pos.make_move(rm.pv[0], st);
        bool hangs = false;
        for (Move reply : MoveList<Legal>(r.pos))
            hangs |= r.pos.is_capture(reply);
        r.pos.unmake_move(rm.pv[0]);
        EXPECT_EQ(rm.tablebase_rank, hangs ? 0 : 1000) << move;
        EXPECT_EQ(rm.tablebase_score, hangs ? DrawValue : MateInMaxPlyValue - 1) << move;
    }
}

// On the 100th ply only mate still wins; every other win shows as a small edge.
TEST_F(TablebaseTest, FiftyMoveRuleAtTheRoot) {
    REQUIRE_SYZYGY_FILES(dir);
    setup(dir);
    Root r("k7/8/1K6/8/8/8/7Q/8 w - - 99 80");
    // The rest of the test makes sense only if the clock survived the FEN parsing, so stop here
    // when it did not.
    ASSERT_EQ(r.pos.halfmove_clock(), 99);
    EXPECT_EQ(r.best(), "h2h8");
    // The mating ply brings the clock from 99 to 100. The rank falls to 900, yet the move keeps
    // the full winning score.
    EXPECT_EQ(r.moves[0].tablebase_rank, 900);
    EXPECT_EQ(r.moves[0].tablebase_score, MateInMaxPlyValue - 1);
    for (size_t i = 1; i < r.moves.size(); ++i)
        EXPECT_LE(r.moves[i].tablebase_score, 101) << format_move(r.moves[i].pv[0], false);
    // The loop's upper limit would also pass for draws and losses; this shows that the runner-up
    // still counts as better than a draw.
    EXPECT_GT(r.moves[1].tablebase_score, 0);
}

TEST_F(TablebaseTest, CursedWinAndBlessedLossAtTheRoot) {
    REQUIRE_SYZYGY_FILES(dir);
    setup(dir);
    for (const bool respected : {true, false}) {
        const ProbeOptions options{.rule50 = respected};
        Root win(CursedWinFen, options), loss(BlessedLossFen, options);
        ASSERT_TRUE(win.limits.root_in_tables);
        ASSERT_TRUE(loss.limits.root_in_tables);
        if (respected) {
            EXPECT_GT(win.moves[0].tablebase_score, 0);
            EXPECT_LE(win.moves[0].tablebase_score, 101);
            EXPECT_LT(loss.moves[0].tablebase_score, 0);
            EXPECT_GE(loss.moves[0].tablebase_score, -101);
        } else {
            EXPECT_EQ(win.moves[0].tablebase_score, MateInMaxPlyValue - 1);
            EXPECT_EQ(loss.moves[0].tablebase_score, -MateInMaxPlyValue + 1);
        }
    }
}

// Without DTZ files the WDL tables rank the root, and the search keeps
// probing below a root that is won.
TEST_F(TablebaseTest, WdlRankingWhenDtzIsMissing) {
    REQUIRE_SYZYGY_FILES(dir);
    const fs::path tmp = wdl_only_folder(dir);
    setup(tmp.string());

    Root won("8/8/8/4k3/8/8/8/3QK3 w - - 0 1");
    EXPECT_TRUE(won.limits.root_in_tables);
    EXPECT_EQ(won.moves[0].tablebase_rank, 1000);
    EXPECT_EQ(won.limits.cardinality, LargestTableSize);
    EXPECT_EQ(won.limits.depth, 0);

    Root cursed(CursedWinFen, {.rule50 = false});
    EXPECT_EQ(cursed.moves[0].tablebase_rank, 899);
    EXPECT_EQ(cursed.moves[0].tablebase_score, MateInMaxPlyValue - 1);
    tb_test::remove_tables(tmp);
}

TEST_F(TablebaseTest, RootsOutsideTheTablesAreNotRanked) {
    REQUIRE_SYZYGY_FILES(dir);
    setup(dir);
    Root castling("r3k3/8/8/8/8/8/8/4K3 b q - 0 1");
    EXPECT_FALSE(castling.limits.root_in_tables);
    Root tooMany("8/8/8/4k3/8/8/7r/3QK3 w - - 0 1", {.probe_limit = 3});
    EXPECT_FALSE(tooMany.limits.root_in_tables);
    EXPECT_EQ(tooMany.limits.cardinality, 3);
    for (const Root* r : {&castling, &tooMany})
        for (const RootMove& rm : r->moves)
            EXPECT_EQ(rm.tablebase_rank, 0);
}

TEST_F(TablebaseTest, ProbeInsideTheSearch) {
    REQUIRE_SYZYGY_FILES(dir);
    setup(dir);
    SearchProbeLimits limits{.cardinality = 5, .depth = 4, .rule50 = true};
    const struct {
        const char* fen;
        Depth depth;
        bool probed;
        Value value;
        ProbeBound bound;
    } cases[] = {
        {"8/8/8/4k3/8/8/8/3QK3 w - - 0 1", 1, true, Value(MateInMaxPlyValue - 1 - 3), ProbeBound::Lower},
        {"8/8/8/4k3/8/8/8/3QK3 b - - 0 1", 1, true, Value(3 - MateInMaxPlyValue + 1), ProbeBound::Upper},
        {"8/8/8/4k3/8/8/8/3QK3 w - - 1 1", 1, false, DrawValue, ProbeBound::Exact}, // clock not zeroed
        {CursedWinFen, 1, false, DrawValue, ProbeBound::Exact},                     // five pieces, too shallow
        {CursedWinFen, 4, true, Value(2), ProbeBound::Exact},
        {BlessedLossFen, 4, true, Value(-2), ProbeBound::Exact},
    };
    for (const auto& c : cases) {
        PositionState st;
        Position pos;
        pos.set_from_fen(c.fen, false, st, nullptr);
        const SearchProbe p = probe_in_search(pos, 3, c.depth, limits);
        EXPECT_EQ(p.probed, c.probed) << c.fen;
        EXPECT_EQ(p.hit, c.probed) << c.fen;
        if (p.hit) {
            EXPECT_EQ(p.value, c.value) << c.fen;
            EXPECT_EQ(p.bound, c.bound) << c.fen;
        }
    }
    limits.rule50 = false;
    PositionState st;
    Position pos;
    pos.set_from_fen(CursedWinFen, false, st, nullptr);
    const SearchProbe p = probe_in_search(pos, 3, 4, limits);
    EXPECT_EQ(p.value, MateInMaxPlyValue - 1 - 3);
    EXPECT_EQ(p.bound, ProbeBound::Lower);
}

TEST_F(TablebaseTest, DisplayLines) {
    REQUIRE_SYZYGY_FILES(dir);
    setup(dir);
    PositionState st;
    Position pos;
    pos.set_from_fen("8/8/8/4k3/8/8/7r/3QK3 w - - 0 1", false, st, nullptr);
    ProbeStatus status;
    // The distance is taken from a direct probe, so the test checks the layout of the text and not
    // one fixed number.
    const int dtz = dtz_probe(pos, status);
    char dtzText[8];
    std::snprintf(dtzText, sizeof dtzText, "%4d", dtz);
    EXPECT_EQ(tablebase_display_lines(pos),
              "\nTablebases WDL:  Win (Success)\nTablebases DTZ: " + std::string(dtzText) + " (Success)");
    // The probes work on the caller's own position, so it must come back unchanged.
    EXPECT_EQ(pos.to_fen(), "8/8/8/4k3/8/8/7r/3QK3 w - - 0 1");

    pos.set_from_fen("r3k3/8/8/8/8/8/8/4K3 b q - 0 1", false, st, nullptr);
    EXPECT_EQ(tablebase_display_lines(pos), "");
    // Six pieces: this counts on a folder without six-piece tables.
    pos.set_from_fen("8/8/8/3qk3/8/8/7r/3QK1N1 w - - 0 1", false, st, nullptr);
    EXPECT_EQ(tablebase_display_lines(pos), "");
}

TEST_F(TablebaseTest, SyzygyPathHandlerReinitialises) {
    REQUIRE_SYZYGY_FILES(dir);
    Engine engine;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(engine.options["SyzygyPath"].assign(dir));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.rfind("info string Found ", 0), 0u) << out;
    EXPECT_GT(LargestTableSize, 0);
    EXPECT_EQ(engine.settings.syzygy_path, dir);
    ASSERT_TRUE(engine.options["SyzygyPath"].assign("<empty>"));
    EXPECT_EQ(LargestTableSize, 0);
}
