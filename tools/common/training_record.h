// Training records: one position with its search score and game result, in
// 32 bytes. The board is packed as an occupancy bitboard plus one 4-bit piece
// code per occupied square; castling and en passant are left out because the
// network's features do not see them.
//
// A record file is a 16-byte header followed by records, all little-endian:
//   magic "QREC", format version, record size, reserved (0).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/types.h"

namespace Training {

struct TrainingRecord {
    uint64_t occupancy;
    // Piece code of the i-th occupied square (increasing square order) in
    // nibble i: low nibble of pieces[i / 2] for even i, high nibble for odd.
    uint8_t pieces[16];
    // Search score from the side to move's point of view, in the engine's
    // internal units (a pawn is 208 in the endgame), clamped to +-32000.
    int16_t score;
    // Game result from the side to move's point of view: -1 loss, 0 draw, 1 win.
    int8_t result;
    uint8_t sideToMove; // Color
    uint16_t ply;       // game ply of the position (0 = initial position)
    uint8_t halfmoveClock;
    uint8_t reserved;
};
static_assert(sizeof(TrainingRecord) == 32, "the on-disk layout is the in-memory one");

constexpr uint32_t RecordMagic = 0x43455251; // "QREC"
constexpr uint32_t RecordVersion = 1;
constexpr std::size_t RecordHeaderSize = 16;
constexpr int MaxRecordPieces = 32;

// The board of a record, unpacked.
struct RecordBoard {
    Piece mailbox[SquareCount];
    Color sideToMove;
    Square kingSquare[ColorCount];
    int pieceCount; // kings included
};

// False if the board does not fit a record (more than 32 pieces).
bool pack_board(const Piece mailbox[SquareCount], Color sideToMove, TrainingRecord& record);

// False for records that cannot be trained on: more than 32 pieces, a code
// that is no piece, a side to move other than white or black, or not
// exactly one king of each colour. Records come from files, so nothing in
// them is trusted.
bool unpack_board(const TrainingRecord& record, RecordBoard& board);

// Whether a file name is that of a record file: "NAME.bin", or "NAME.bin.N",
// the shard of rank N of an MPI job.
bool is_record_file_name(const std::string& fileName);

// Appends records to a file, creating it with a header if it is new or
// empty. An existing file is continued: its header must match, and a torn
// record at its end (an interrupted write) is cut off first.
class RecordWriter {
public:
    RecordWriter() = default;
    RecordWriter(const RecordWriter&) = delete;
    RecordWriter& operator=(const RecordWriter&) = delete;
    ~RecordWriter();

    // False (with a message in `error`) if the file cannot be opened or is
    // not a record file of this version.
    bool open(const std::string& path, std::string& error);
    bool write(const TrainingRecord* records, std::size_t count);
    bool write(const TrainingRecord& record) { return write(&record, 1); }
    // Pushes buffered records to the file; a resumed run loses nothing
    // written before the last flush.
    bool flush();
    void close();
    // Records in the file, those written by this writer included.
    uint64_t record_count() const { return recordCount; }

private:
    std::FILE* file = nullptr;
    uint64_t recordCount = 0;
};

// Reads the records of a file, at most `limit` of them from its start (0:
// all), and appends them to `records`. False (with a message in `error`) if
// the file cannot be read or its header does not match; a torn last record
// is ignored.
bool read_records(const std::string& path, std::vector<TrainingRecord>& records, std::string& error,
                  uint64_t limit = 0);

} // namespace Training
