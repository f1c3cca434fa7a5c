// Published move-path counts: the standard proof of a move generator.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../position/test_board.h"
#include "movegen/perft.h"
#include "search/interactive_engine.h"

namespace {

// The nodes are the number of legal move sequences of exactly depth half-moves: from the start
// position depth 2 gives 400, White's 20 moves times Black's 20 replies.
struct PerftCase {
    const char* fen;
    bool chess960;
    int depth;
    uint64_t nodes;
};

// Runs the half-open range from begin to end, so tables of different lengths share one loop. A
// wrong count does not stop it; the message names the FEN and depth.
void expect_counts(const PerftCase* begin, const PerftCase* end) {
    for (const PerftCase* c = begin; c != end; ++c) {
        TestBoard board(c->fen, c->chess960);
        const std::string before = board.pos.to_fen();
        EXPECT_EQ(perft_count(board.pos, c->depth), c->nodes) << c->fen << " depth " << c->depth;
        // The count makes and takes back moves on this very board, so the FEN must read the same
        // afterwards; a difference points to an undo that does not restore the position.
        EXPECT_EQ(board.pos.to_fen(), before);
    }
}

const char* const Position3 = "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1";
const char* const Position4 = "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1";
// This is Position4 with the colours swapped, the ranks turned over and the other side to move.
// Its count must therefore be the same, 422333 at depth 4, which exposes code that treats White
// and Black differently.
const char* const Position4Mirrored = "r2q1rk1/pP1p2pp/Q4n2/bbp1p3/Np6/1B3NBn/pPPP1PPP/R3K2R b KQ - 0 1";
const char* const Position5 = "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8";
const char* const Position6 = "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10";

// The smallest en passant case shows the idea: with the king on a4 and the queen on h4, taking on
// d3 would clear both pawns from the fourth rank and expose the king. So only five king moves and
// e4e3 remain, 6 in all.
const PerftCase StandardCases[] = {
    {StartFen, false, 1, 20},
    {StartFen, false, 2, 400},
    {StartFen, false, 3, 8902},
    {StartFen, false, 4, 197281},
    {KiwipeteFen, false, 1, 48},
    {KiwipeteFen, false, 2, 2039},
    {KiwipeteFen, false, 3, 97862},
    {Position3, false, 4, 43238},
    {Position3, false, 5, 674624},
    {Position4, false, 3, 9467},
    {Position4, false, 4, 422333},
    {Position4Mirrored, false, 4, 422333},
    {Position5, false, 3, 62379},
    {Position6, false, 3, 89890},
    // En passant pins and discovered checks.
    {"8/8/8/8/k2Pp2Q/8/8/3K4 b - d3 0 1", false, 1, 6},
    {"8/8/1k6/2b5/2pP4/8/5K2/8 b - d3 0 1", false, 6, 1440467},
    {"8/5k2/8/2Pp4/2B5/1K6/8/8 w - d6 0 1", false, 6, 1440467},
    // Promotions and castling.
    {"r3k2r/1b4bq/8/8/8/8/7B/R3K2R w KQkq - 0 1", false, 4, 1274206},
    {"r3k2r/8/3Q4/8/8/5q2/8/R3K2R b KQkq - 0 1", false, 4, 1720476},
    {"2K2r2/4P3/8/8/8/8/8/3k4 w - - 0 1", false, 6, 3821001},
    {"4k3/1P6/8/8/8/8/K7/8 w - - 0 1", false, 6, 217342},
    {"8/P1k5/K7/8/8/8/8/8 w - - 0 1", false, 6, 92683},
    {"K1k5/8/P7/8/8/8/8/8 w - - 0 1", false, 6, 2217},
    {"8/k1P5/8/1K6/8/8/8/8 w - - 0 1", false, 7, 567584},
    {"8/8/2k5/5q2/5n2/8/5K2/8 b - - 0 1", false, 4, 23527},
};

// Chess960 positions, including kings that castle onto their rook's square
// and kings that stay where they are.
const PerftCase Chess960Cases[] = {
    {"bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9", true, 4, 326672},
    {"2nnrbkr/p1qppppp/8/1ppb4/6PP/3PP3/PPP2P2/BQNNRBKR w HEhe - 1 9", true, 4, 667366},
    {"b1q1rrkb/pppppppp/3nn3/8/P7/1PPP4/4PPPP/BQNNRKRB w GE - 1 9", true, 4, 273318},
    {"qbbnnrkr/2pp2pp/p7/1p2pp2/8/P3PP2/1PPP1KPP/QBBNNR1R w hf - 0 9", true, 4, 382958},
    {"1nbbnrkr/p1p1ppp1/3p4/1p3P1p/3Pq2P/8/PPP1P1P1/QNBBNRKR w HFhf - 0 9", true, 4, 1171749},
    {"qnbnr1kr/ppp1b1pp/4p3/3p1p2/8/2NPP3/PPP1BPPP/QNB1R1KR w HEhe - 1 9", true, 4, 824055},
    {"q1bnrkr1/ppppp2p/2n2p2/4b1p1/2NP4/8/PPP1PPPP/QNB1RRKB w ge - 1 9", true, 4, 732757},
    {"qbn1brkr/ppp1p1p1/2n4p/3p1p2/P7/6PP/QPPPPP2/1BNNBRKR w HFhf - 0 9", true, 4, 465806},
    {"qnnbbrkr/1p2ppp1/2pp3p/p7/1P5P/2NP4/P1P1PPP1/Q1NBBRKR w HFhf - 0 9", true, 4, 384260},
    {"qn1rbbkr/ppp2p1p/1n1pp1p1/8/3P4/P6P/1PP1PPPK/QNNRBB1R w hd - 2 9", true, 4, 679699},
};

TEST(Perft, PublishedCounts) { expect_counts(std::begin(StandardCases), std::end(StandardCases)); }

// Castling rights such as HFhf name the files of the rooks instead of a side, and each case sets
// the chess960 flag so that the board is read that way.
TEST(Perft, Chess960PublishedCounts) { expect_counts(std::begin(Chess960Cases), std::end(Chess960Cases)); }

// The lines of `go`, read to the count before anything else is sent: a
// command that ends a search would stop a perft still running.
std::vector<std::string> perft_report(InteractiveEngine& engine, const std::string& go) {
    engine.send(go);
    bool found;
    const std::vector<std::string> lines = engine.read_until("Nodes searched", found);
    EXPECT_TRUE(found) << go;
    return lines;
}

TEST(PerftTranscript, GoPerftReport) {
    InteractiveEngine engine;
    engine.send("isready");
    bool found;
    engine.read_until("readyok", found);
    ASSERT_TRUE(found);

    engine.send("position fen 4k3/8/8/8/8/8/8/4K2R w K - 0 1");
    const std::vector<std::string> expected = {
        "h1f1: 1", "h1g1: 1", "h1h2: 1", "h1h3: 1", "h1h4: 1", "h1h5: 1", "h1h6: 1", "h1h7: 1",           "h1h8: 1",
        "e1d1: 1", "e1f1: 1", "e1d2: 1", "e1e2: 1", "e1f2: 1", "e1g1: 1", "",        "Nodes searched: 15"};
    EXPECT_EQ(perft_report(engine, "go perft 1"), expected);
    engine.send("position startpos");
    const std::vector<std::string> deeper = perft_report(engine, "go depth 3 perft 3");
    EXPECT_NE(std::find(deeper.begin(), deeper.end(), "g1f3: 440"), deeper.end());
    EXPECT_EQ(deeper.back(), "Nodes searched: 8902");
    // Perft 0 counts the root alone.
    EXPECT_EQ(perft_report(engine, "go perft 0").back(), "Nodes searched: 1");
    EXPECT_EQ(engine.wait_for_exit(), 0);
}

// Goes one or two half-moves deeper than the tables above, up to 227689589 nodes in one case. Its
// own suite name allows a filter such as -PerftLong.* to leave it out of a quick run.
TEST(PerftLong, DeepPublishedCounts) {
    const PerftCase cases[] = {
        {StartFen, false, 6, 119060324},
        {KiwipeteFen, false, 5, 193690690},
        {Position3, false, 7, 178633661},
        {Position4, false, 5, 15833292},
        {Position5, false, 5, 89941194},
        {Position6, false, 5, 164075551},
        {"bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9", true, 6, 227689589},
        {"2nnrbkr/p1qppppp/8/1ppb4/6PP/3PP3/PPP2P2/BQNNRBKR w HEhe - 1 9", true, 5, 16253601},
        {"b1q1rrkb/pppppppp/3nn3/8/P7/1PPP4/4PPPP/BQNNRKRB w GE - 1 9", true, 6, 177654692},
        {"qbbnnrkr/2pp2pp/p7/1p2pp2/8/P3PP2/1PPP1KPP/QBBNNR1R w hf - 0 9", true, 5, 9183776},
        {"1nbbnrkr/p1p1ppp1/3p4/1p3P1p/3Pq2P/8/PPP1P1P1/QNBBNRKR w HFhf - 0 9", true, 5, 34030312},
        {"qnbnr1kr/ppp1b1pp/4p3/3p1p2/8/2NPP3/PPP1BPPP/QNB1R1KR w HEhe - 1 9", true, 5, 24851983},
        {"q1bnrkr1/ppppp2p/2n2p2/4b1p1/2NP4/8/PPP1PPPP/QNB1RRKB w ge - 1 9", true, 5, 21093346},
        {"qbn1brkr/ppp1p1p1/2n4p/3p1p2/P7/6PP/QPPPPP2/1BNNBRKR w HFhf - 0 9", true, 5, 13203304},
        {"qnnbbrkr/1p2ppp1/2pp3p/p7/1P5P/2NP4/P1P1PPP1/Q1NBBRKR w HFhf - 0 9", true, 5, 11110203},
        {"qn1rbbkr/ppp2p1p/1n1pp1p1/8/3P4/P6P/1PP1PPPK/QNNRBB1R w hd - 2 9", true, 5, 19836606},
    };
    expect_counts(std::begin(cases), std::end(cases));
}

} // namespace
