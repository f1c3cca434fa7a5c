#include "common/training_record.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include <sys/file.h>

namespace Training {

// Records are written as they lie in memory.
static_assert(std::endian::native == std::endian::little);

namespace {

// Goes to the file byte for byte, so the order and width of the fields are part of the format.
struct FileHeader {
    uint32_t magic;
    uint32_t version;
    uint32_t recordSize;
    uint32_t reserved;
};
static_assert(sizeof(FileHeader) == RecordHeaderSize);

// The record size is stored too, so a file with records of another size is rejected even if the
// version was not raised.
constexpr FileHeader ExpectedHeader = {RecordMagic, RecordVersion, sizeof(TrainingRecord), 0};

// The reserved field is not compared.
bool header_matches(const FileHeader& h) {
    return h.magic == ExpectedHeader.magic && h.version == ExpectedHeader.version
           && h.recordSize == ExpectedHeader.recordSize;
}

// The piece codes have gaps, and four bits read from a file can hold a value that is no piece.
bool is_piece_code(int code) {
    return (code >= WhitePawn && code <= WhiteKing) || (code >= BlackPawn && code <= BlackKing);
}

} // namespace

// Clearing the record first matters because the loop only sets bits; it also leaves unused piece
// slots at zero. On false, for too many pieces, the record is partly filled.
bool pack_board(const Piece mailbox[SquareCount], Color sideToMove, TrainingRecord& record) {
    std::memset(&record, 0, sizeof record);
    int n = 0;
    for (int s = 0; s < SquareCount; ++s) {
        if (mailbox[s] == NoPiece)
            continue;
        if (n == MaxRecordPieces)
            return false;
        record.occupancy |= Bitboard(1) << s;
        // Two pieces share a byte, the earlier one in the low half: the fourth piece (n = 3) goes
        // to the high half of pieces[1].
        record.pieces[n / 2] |= uint8_t(mailbox[s] << (4 * (n % 2)));
        ++n;
    }
    record.sideToMove = uint8_t(sideToMove);
    return true;
}

// Treats the record as unchecked file content. On false the board may be partly written and must
// not be used.
bool unpack_board(const TrainingRecord& record, RecordBoard& board) {
    // Has to come before the loop, since more occupied squares than this would read past the end
    // of the pieces.
    if (std::popcount(record.occupancy) > MaxRecordPieces || record.sideToMove > Black)
        return false;
    std::fill(std::begin(board.mailbox), std::end(board.mailbox), NoPiece);
    int kings[ColorCount] = {0, 0};
    int n = 0;
    // Taking the lowest bit first visits the squares in the order in which pack_board stored them.
    for (Bitboard b = record.occupancy; b; b &= b - 1, ++n) {
        const int s = std::countr_zero(b);
        const int code = (record.pieces[n / 2] >> (4 * (n % 2))) & 15;
        if (!is_piece_code(code))
            return false;
        const Piece pc = Piece(code);
        board.mailbox[s] = pc;
        if (type_of(pc) == King) {
            ++kings[color_of(pc)];
            board.kingSquare[color_of(pc)] = Square(s);
        }
    }
    // Exactly one king each also guarantees that both king squares have been set.
    if (kings[White] != 1 || kings[Black] != 1)
        return false;
    board.sideToMove = Color(record.sideToMove);
    board.pieceCount = n;
    return true;
}

// Accepts "a.bin" and numbered parts such as "a.bin.12", but not ".bin" alone, "a.bin." or
// "a.bin.1x".
bool is_record_file_name(const std::string& name) {
    if (name.size() > 4 && name.ends_with(".bin"))
        return true;
    const std::size_t at = name.rfind(".bin.");
    return at != std::string::npos && at > 0 && at + 5 < name.size()
           && std::all_of(name.begin() + std::ptrdiff_t(at + 5), name.end(),
                          [](char c) { return c >= '0' && c <= '9'; });
}

RecordWriter::~RecordWriter() { close(); }

// Leaves the writer closed on failure, with the reason in error. A file already open is closed
// first.
bool RecordWriter::open(const std::string& path, std::string& error) {
    close();
    // Appending never changes what is already there, so the file is opened
    // (and created if new) before it is read.
    file = std::fopen(path.c_str(), "ab");
    if (!file) {
        error = path + ": cannot open for writing";
        return false;
    }
    // Closing also gives up the lock, so a failed open does not block other runs.
    auto fail = [&](const std::string& why) {
        error = path + ": " + why;
        close();
        return false;
    };
    // Two writers on one file would interleave their buffered writes and
    // tear records, and a second one would cut the first one's record in
    // flight as torn. The lock is taken before anything is read and lasts
    // as long as the file is open; where the file system has no locks, the
    // file is written without one.
    if (flock(fileno(file), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK)
        return fail("another run is writing to it");

    std::error_code ec;
    const uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec)
        return fail(ec.message());
    // New or empty file. The header is flushed at once, so that the file is a valid one before the
    // first record arrives.
    if (size == 0) {
        recordCount = 0;
        if (std::fwrite(&ExpectedHeader, sizeof ExpectedHeader, 1, file) != 1 || std::fflush(file) != 0)
            return fail("cannot write the header");
        return true;
    }

    if (size < RecordHeaderSize)
        return fail("not a record file (too short for its header)");
    FileHeader header;
    // The append stream cannot read, so the header is read through a second one. Closing that does
    // not drop the lock, which belongs to the first stream's open file.
    std::FILE* in = std::fopen(path.c_str(), "rb");
    const bool readOk = in && std::fread(&header, sizeof header, 1, in) == 1;
    if (in)
        std::fclose(in);
    if (!readOk || !header_matches(header))
        return fail("not a record file of version " + std::to_string(RecordVersion));
    // Whole records only: a header followed by two and a half records is cut back to two, and the
    // next write continues at the new end.
    const uintmax_t whole = (size - RecordHeaderSize) / sizeof(TrainingRecord);
    const uintmax_t keep = RecordHeaderSize + whole * sizeof(TrainingRecord);
    if (keep != size)
        std::filesystem::resize_file(path, keep, ec);
    if (ec)
        return fail("cannot cut the torn last record: " + ec.message());
    recordCount = whole;
    return true;
}

// True means that the stream took the records; they may still sit in its buffer until flush or
// close. The count grows only when all of them were taken.
bool RecordWriter::write(const TrainingRecord* records, std::size_t count) {
    if (!file || std::fwrite(records, sizeof(TrainingRecord), count, file) != count)
        return false;
    recordCount += count;
    return true;
}

bool RecordWriter::flush() { return file && std::fflush(file) == 0; }

// May be called repeatedly, as the pointer is cleared after the first time.
void RecordWriter::close() {
    if (file)
        std::fclose(file);
    file = nullptr;
}

bool read_records(const std::string& path, std::vector<TrainingRecord>& records, std::string& error, uint64_t limit) {
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (!in) {
        error = path + ": cannot open";
        return false;
    }
    FileHeader header;
    if (std::fread(&header, sizeof header, 1, in) != 1 || !header_matches(header)) {
        std::fclose(in);
        error = path + ": not a record file of version " + std::to_string(RecordVersion);
        return false;
    }
    std::error_code ec;
    const uintmax_t size = std::filesystem::file_size(path, ec);
    std::size_t count = ec ? 0 : std::size_t((size - RecordHeaderSize) / sizeof(TrainingRecord));
    if (limit > 0)
        count = std::min<std::size_t>(count, limit);
    const std::size_t first = records.size();
    records.resize(first + count);
    const std::size_t got = std::fread(records.data() + first, sizeof(TrainingRecord), count, in);
    records.resize(first + got);
    const bool failed = std::ferror(in);
    std::fclose(in);
    if (failed) {
        error = path + ": read error";
        return false;
    }
    return true;
}

} // namespace Training
