// The file layer on the real tables: every file parses, and decoded values
// agree with chess facts that need no move generator.
#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/mapped_file.h"
#include "tablebases/index_tables.h"
#include "tablebases/table_file.h"
#include "tablebases/table_read.h"
#include "tb_test_support.h"

using namespace Syzygy;
namespace fs = std::filesystem;

namespace {

// A table mapped straight from a file, without the registry.
struct LoadedTable {
    Table table;
    bool parsed = false;

    LoadedTable(const fs::path& path) {
        init_index_tables();
        const std::string name = path.stem().string();
        table.kind = path.extension() == ".rtbw" ? TableKind::Wdl : TableKind::Dtz;
        if (!material_from_code(name, table.material))
            return;
        int fd = Platform::open_read_only(path.string());
        uint64_t size = 0;
        Platform::file_size(fd, size);
        std::string error;
        table.file = Platform::map_read_only(fd, size, error);
        Platform::close_file(fd);
        const uint8_t* magic = table.kind == TableKind::Wdl ? WdlMagic : DtzMagic;
        parsed = table.file.data && std::equal(magic, magic + 4, table.file.data) && parse_table_file(table);
    }
    ~LoadedTable() { Platform::unmap(table.file); }
};

// Lists the pieces by ascending square, whatever order the caller gives: white king e1, queen d1,
// black king e8 come out as queen, king, king, because d1 precedes e1.
TableView view_of(std::initializer_list<std::pair<Piece, Square>> pieces, Color stm) {
    TableView v;
    v.side_to_move = stm;
    for (int s = 0; s < 64; ++s)
        for (auto [pc, sq] : pieces)
            if (sq == s) {
                v.piece[v.count] = pc;
                v.square[v.count++] = sq;
            }
    return v;
}

} // namespace

TEST(TablebaseIndexTables, KnownCodesAndSpans) {
    init_index_tables();
    EXPECT_EQ(BelowDiagonalCode[SqB1], 0);
    EXPECT_EQ(BelowDiagonalCode[SqH7], 27);
    EXPECT_EQ(TriangleCode[SqD3], 5);
    EXPECT_EQ(TriangleCode[SqD4], 9);
    // Pawn codes fall from 47, alternating a square with its mirror on the other wing: a2 is 47,
    // h2 46, a3 45, h3 44, and so on down to 0 on e7.
    EXPECT_EQ(PawnOrderCode[SqA2], 47);
    EXPECT_EQ(PawnOrderCode[SqH3], 44);
    EXPECT_EQ(PawnOrderCode[SqE7], 0);
    int maxPair = 0;
    for (auto& row : KingPairCode)
        for (int code : row)
            maxPair = std::max(maxPair, code);
    EXPECT_EQ(maxPair, 461);
    // With two leading pawns the span of a file is the sum of its pawn codes: 47 + 45 + 43 + 41 +
    // 39 + 37 = 252 for the a-file.
    const uint64_t span2[4] = {252, 180, 108, 36};
    for (int f = 0; f < 4; ++f) {
        EXPECT_EQ(LeadPawnSpan[1][f], 6u);
        EXPECT_EQ(LeadPawnSpan[2][f], span2[f]);
    }
    EXPECT_EQ(binomial(63, 5), 7028847u);
}

TEST(TablebaseFiles, EveryRealFileParses) {
    REQUIRE_SYZYGY_FILES(dir);
    int files = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const auto ext = entry.path().extension();
        if (ext != ".rtbw" && ext != ".rtbz")
            continue;
        LoadedTable t(entry.path());
        // A table file whose name gives no material counts as a failure too, since parsed stays
        // false.
        EXPECT_TRUE(t.parsed) << entry.path();
        ++files;
    }
    EXPECT_GT(files, 0);
}

TEST(TablebaseFiles, KqvkValuesWithoutMoveGeneration) {
    REQUIRE_SYZYGY_FILES(dir);
    LoadedTable t(fs::path(dir) / "KQvK.rtbw");
    ASSERT_TRUE(t.parsed);
    // Values count from the side to move, so the same material is a win in the first view and a
    // loss in the second.
    ProbeStatus status = Success;
    // Queen side to move with the kings apart and the queen safe: a win.
    EXPECT_EQ(
        read_table(t.table, view_of({{WhiteKing, SqE1}, {WhiteQueen, SqD1}, {BlackKing, SqE8}}, White), Draw, status),
        Win);
    // The lone king to move cannot reach the queen: a loss.
    EXPECT_EQ(
        read_table(t.table, view_of({{WhiteKing, SqA1}, {WhiteQueen, SqH1}, {BlackKing, SqE5}}, Black), Draw, status),
        Loss);
    EXPECT_EQ(status, Success);
}
