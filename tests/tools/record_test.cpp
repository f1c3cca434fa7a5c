#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "common/fen_board.h"
#include "common/training_record.h"
#include "test_records.h"

using namespace Training;

namespace {

// Compares raw bytes, so a difference anywhere in the record counts, padding included.
bool same_record(const TrainingRecord& a, const TrainingRecord& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

} // namespace

TEST(TrainingRecord, BoardRoundTrip) {
    const struct {
        const char* fen;
        int pieces;
    } cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 32},
        {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R b KQkq - 0 1", 32},
        {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 10},
        {"7k/8/8/8/8/8/8/K7 b - - 0 1", 2},
    };
    for (const auto& c : cases) {
        FenBoard fen;
        ASSERT_TRUE(parse_fen_board(c.fen, fen)) << c.fen;
        TrainingRecord r;
        ASSERT_TRUE(pack_board(fen.mailbox, fen.sideToMove, r));
        RecordBoard board;
        ASSERT_TRUE(unpack_board(r, board)) << c.fen;
        EXPECT_EQ(board.pieceCount, c.pieces) << c.fen;
        EXPECT_EQ(board.sideToMove, fen.sideToMove) << c.fen;
        for (int s = 0; s < SquareCount; ++s)
            EXPECT_EQ(board.mailbox[s], fen.mailbox[s]) << c.fen << " square " << s;
        for (Color side : {White, Black})
            EXPECT_EQ(board.mailbox[board.kingSquare[side]], make_piece(side, King)) << c.fen;
    }
}

TEST(TrainingRecord, RejectsBoardsTheModelCannotTake) {
    FenBoard fen;
    ASSERT_TRUE(parse_fen_board("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", fen));
    TrainingRecord good;
    ASSERT_TRUE(pack_board(fen.mailbox, White, good));
    RecordBoard board;

    Piece crowded[SquareCount];
    std::copy(std::begin(fen.mailbox), std::end(fen.mailbox), crowded);
    crowded[SqE4] = WhiteKnight; // 33 pieces
    TrainingRecord r;
    EXPECT_FALSE(pack_board(crowded, White, r));

    // The next three cases start again from the good record and spoil one field each, so a refusal
    // can only come from that field. Here the low four bits of the first byte, the a1 square,
    // change while the high four bits keep the piece after it.
    r = good;
    r.pieces[0] = uint8_t((r.pieces[0] & 0xF0) | 7); // a1 holds no piece code
    EXPECT_FALSE(unpack_board(r, board));

    r = good;
    r.occupancy |= Bitboard(1) << SqE4; // 33 occupied squares
    EXPECT_FALSE(unpack_board(r, board));

    r = good;
    r.sideToMove = 2;
    EXPECT_FALSE(unpack_board(r, board));

    // Putting a white king over the black one keeps the count at 32, so packing succeeds and it is
    // unpacking that notices the missing king.
    Piece twoWhiteKings[SquareCount];
    std::copy(std::begin(fen.mailbox), std::end(fen.mailbox), twoWhiteKings);
    twoWhiteKings[SqE8] = WhiteKing; // no black king
    ASSERT_TRUE(pack_board(twoWhiteKings, White, r));
    EXPECT_FALSE(unpack_board(r, board));
}

// Writing in two sessions, the second after a torn write, gives back every
// whole record in order.
TEST(TrainingRecord, FileRoundTripResumesAfterTornWrite) {
    const std::string path = temporary_path("records");
    std::filesystem::remove(path);
    const auto records = make_test_records(300, 5);
    std::string error;
    {
        RecordWriter writer;
        ASSERT_TRUE(writer.open(path, error)) << error;
        ASSERT_TRUE(writer.write(records.data(), 200));
    }
    {
        std::ofstream torn(path, std::ios::binary | std::ios::app);
        torn.write(reinterpret_cast<const char*>(&records[200]), 13);
    }
    {
        RecordWriter writer;
        ASSERT_TRUE(writer.open(path, error)) << error;
        EXPECT_EQ(writer.record_count(), 200u);
        ASSERT_TRUE(writer.write(records.data() + 200, 100));
        ASSERT_TRUE(writer.flush());
        EXPECT_EQ(writer.record_count(), 300u);
    }
    std::vector<TrainingRecord> back;
    ASSERT_TRUE(read_records(path, back, error)) << error;
    ASSERT_EQ(back.size(), records.size());
    for (std::size_t i = 0; i < records.size(); ++i)
        EXPECT_TRUE(same_record(back[i], records[i])) << "record " << i;
    // A limited read takes the file's first records.
    std::vector<TrainingRecord> head;
    ASSERT_TRUE(read_records(path, head, error, 120)) << error;
    ASSERT_EQ(head.size(), 120u);
    EXPECT_TRUE(same_record(head[119], records[119]));

    // Another kind of file is neither read nor appended to.
    {
        std::ofstream other(path, std::ios::binary | std::ios::trunc);
        other << "not a record file at all";
    }
    back.clear();
    EXPECT_FALSE(read_records(path, back, error));
    RecordWriter writer;
    EXPECT_FALSE(writer.open(path, error));
    EXPECT_EQ(std::filesystem::file_size(path), 24u);
    std::filesystem::remove(path);
}

// A second writer is refused while the first has the file open, and leaves
// the file alone: the first writer's half-written last record is not cut as
// torn.
TEST(TrainingRecord, SecondWriterIsRefusedWhileTheFileIsInUse) {
    const std::string path = temporary_path("records-in-use");
    std::filesystem::remove(path);
    const auto records = make_test_records(20, 3);
    std::string error;
    RecordWriter first;
    ASSERT_TRUE(first.open(path, error)) << error;
    ASSERT_TRUE(first.write(records.data(), 10));
    // The flush puts the ten records in the file before the raw bytes follow; still buffered, they
    // could land after them.
    ASSERT_TRUE(first.flush());
    {
        std::ofstream inFlight(path, std::ios::binary | std::ios::app);
        inFlight.write(reinterpret_cast<const char*>(&records[10]), 13);
    }
    // Taken with the partial record in place, so that a cut by the second writer would show as a
    // smaller size.
    const auto size = std::filesystem::file_size(path);

    RecordWriter second;
    EXPECT_FALSE(second.open(path, error));
    EXPECT_NE(error.find("another run is writing to it"), std::string::npos) << error;
    EXPECT_EQ(std::filesystem::file_size(path), size);

    // Once the first writer lets go, the same 13 bytes do count as torn: the second open succeeds
    // and finds the 10 whole records.
    first.close();
    ASSERT_TRUE(second.open(path, error)) << error;
    EXPECT_EQ(second.record_count(), 10u);
    second.close();
    std::filesystem::remove(path);
}
