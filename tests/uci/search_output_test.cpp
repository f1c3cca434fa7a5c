/*
 * Checks the text of scores, win/draw/loss figures and best moves that the engine sends to the
 * interface. The functions under test are called directly with values and moves, so no search or
 * board is needed.
 */
#include <gtest/gtest.h>

#include "uci/search_output.h"

namespace {

TEST(SearchOutput, ScoreText) {
    // 208 units make 100 centipawns, cut towards zero: 31753 * 100 / 208 gives 15265. From 31754
    // on the distance to 32000 counts plies to mate: 31997 is 3 plies away, which is mate in 2
    // moves.
    const std::pair<int, const char*> cases[] = {
        {0, "cp 0"},         {208, "cp 100"},    {-1, "cp 0"},        {-208, "cp -100"},
        {31753, "cp 15265"}, {31999, "mate 1"},  {31998, "mate 1"},   {31997, "mate 2"},
        {31754, "mate 123"}, {-32000, "mate 0"}, {-31998, "mate -1"}, {-31999, "mate 0"},
    };
    for (const auto& [v, text] : cases)
        EXPECT_EQ(format_score(Value(v)), text) << v;
}

TEST(SearchOutput, WinDrawLossModel) {
    EXPECT_EQ(win_rate_permille(DrawValue, 0), 106);
    EXPECT_EQ(format_wdl(DrawValue, 0), " wdl 106 788 106");
    // A large advantage is clamped to 10 pawns: nearly a sure win.
    EXPECT_EQ(win_rate_permille(Value(30000), 0), win_rate_permille(Value(2080), 0));
    EXPECT_GT(win_rate_permille(Value(2080), 0), 990);
    // The game ply counts up to 240.
    EXPECT_NE(win_rate_permille(Value(208), 120), win_rate_permille(Value(208), 0));
    EXPECT_EQ(win_rate_permille(Value(208), 240), win_rate_permille(Value(208), 400));
    const std::string wdl = format_wdl(Value(-300), 40);
    int w, d, l;
    // Must stop the test on failure, or the numbers below would be read unset.
    ASSERT_EQ(std::sscanf(wdl.c_str(), " wdl %d %d %d", &w, &d, &l), 3);
    EXPECT_EQ(w + d + l, 1000);
    EXPECT_LT(w, l);
}

TEST(SearchOutput, BestMoveLine) {
    const Move e2e4 = make_move(SqE2, SqE4), e7e5 = make_move(SqE7, SqE5);
    // Castling is stored as the king moving to its rook's square; the last argument decides
    // whether it is printed that way or as e1g1.
    const Move castle = make_move<CastlingMove>(SqE1, SqH1);
    EXPECT_EQ(format_bestmove(e2e4, NoMove, false), "bestmove e2e4");
    EXPECT_EQ(format_bestmove(e2e4, e7e5, false), "bestmove e2e4 ponder e7e5");
    EXPECT_EQ(format_bestmove(castle, e7e5, false), "bestmove e1g1 ponder e7e5");
    EXPECT_EQ(format_bestmove(castle, NoMove, true), "bestmove e1h1");
    // No legal move at the root.
    EXPECT_EQ(format_bestmove(NoMove, NoMove, false), "bestmove (none)");
}

} // namespace
