// Shared helpers of the tablebase tests: where the real files are, a
// fixture with the process-wide tables filled, random legal placements of a
// material, and scratch directories for damaged copies of files.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/bitboard.h"
#include "eval/psqt.h"
#include "position/position.h"
#include "tablebases/root_ranking.h"
#include "tablebases/syzygy.h"

namespace tb_test {

// QUILLON_SYZYGY_DIR if set, else a shared folder of larger tables next to
// the source tree, else the repository's own: every table of up to four
// pieces and KRBvKR, which has wins and losses that the fifty-move rule
// spoils. Empty when none holds the files.
inline std::string syzygy_dir() {
    namespace fs = std::filesystem;
    std::string candidates[3];
    if (const char* env = std::getenv("QUILLON_SYZYGY_DIR"))
        candidates[0] = env;
    candidates[1] = std::string(QUILLON_SOURCE_DIR) + "/../shared/syzygy";
    candidates[2] = std::string(QUILLON_SOURCE_DIR) + "/tests/tablebases/syzygy";
    for (const std::string& dir : candidates)
        if (!dir.empty() && fs::exists(fs::path(dir) / "KQvK.rtbw"))
            return fs::weakly_canonical(dir).generic_string();
    return {};
}

// Rook and bishop against rook: a win for white to move that takes 114 plies
// to the next capture or pawn move, and a loss that takes 113 plies.
inline constexpr const char* CursedWinFen = "4B3/8/8/2R5/7r/4K3/8/6k1 w - - 0 1";
inline constexpr const char* BlessedLossFen = "4B3/8/8/6R1/7r/4K3/8/6k1 b - - 0 1";

// Whether `dir` has the WDL table of a material code such as "KRPvKR".
inline bool has_table(const std::string& dir, const std::string& code) {
    return std::filesystem::exists(std::filesystem::path(dir) / (code + ".rtbw"));
}

// The codes whose tables `dir` has, in the order given.
inline std::vector<std::string> codes_in(const std::string& dir, std::initializer_list<const char*> codes) {
    std::vector<std::string> present;
    for (const char* code : codes)
        if (has_table(dir, code))
            present.push_back(code);
    return present;
}

// Makes `to` name the file `from`: a symbolic link where the system has them,
// else a copy (a hard link would share the original's permissions, which
// remove_tables changes).
inline void link_file(const std::filesystem::path& from, const std::filesystem::path& to) {
    std::error_code error;
    std::filesystem::create_symlink(from, to, error);
    if (error)
        std::filesystem::copy_file(from, to);
}

// Removes a table file or a folder of them. Windows deletes neither a mapped
// file nor a read-only one (copies of the shared files are read-only), so the
// tables this process mapped are released and the copies made writable first.
inline void remove_tables(const std::filesystem::path& path) {
    namespace fs = std::filesystem;
    Syzygy::setup("<empty>");
    auto make_writable = [](const fs::path& p) {
        if (fs::is_regular_file(fs::symlink_status(p)))
            fs::permissions(p, fs::perms::owner_write, fs::perm_options::add);
    };
    make_writable(path);
    if (fs::is_directory(fs::symlink_status(path)))
        for (const auto& entry : fs::recursive_directory_iterator(path))
            make_writable(entry.path());
    fs::remove_all(path);
}

// A fresh empty directory under the system's temporary folder.
inline std::filesystem::path make_temp_dir(const std::string& tag) {
    namespace fs = std::filesystem;
    fs::path base =
        fs::temp_directory_path().generic_string() + "/quillon-tb-" + tag + "-" + std::to_string(::getpid());
    fs::remove_all(base);
    fs::create_directories(base);
    return base;
}

// The table code of a position's material, white's pieces first ("KRPvKR").
inline std::string material_code(const Position& pos) {
    std::string sides[ColorCount];
    for (Color c : {White, Black})
        for (PieceType pt : {King, Queen, Rook, Bishop, Knight, Pawn})
            sides[c].append(size_t(pos.count(make_piece(c, pt))), "PNBRQK"[pt - Pawn]);
    return sides[White] + "v" + sides[Black];
}

// Whether `dir` has the table of the position's material, whichever side
// its file name puts first.
inline bool has_table_for(const std::string& dir, const Position& pos) {
    const std::string code = material_code(pos);
    const size_t v = code.find('v');
    return has_table(dir, code) || has_table(dir, code.substr(v + 1) + "v" + code.substr(0, v));
}

inline void init_engine_tables() {
    static bool done = false;
    if (done)
        return;
    done = true;
    init_piece_square_tables();
    init_bitboards();
    init_position_tables();
}

// FEN of a board given as 64 characters from a1 to h8 ('.' for an empty
// square), no castling, no en passant, clock 0.
inline std::string board_fen(const char board[64], Color stm) {
    std::string fen;
    for (int r = 7; r >= 0; --r) {
        int empty = 0;
        for (int f = 0; f < 8; ++f) {
            const char c = board[r * 8 + f];
            if (c == '.') {
                ++empty;
                continue;
            }
            if (empty)
                fen += char('0' + empty);
            empty = 0;
            fen += c;
        }
        if (empty)
            fen += char('0' + empty);
        if (r)
            fen += '/';
    }
    return fen + (stm == White ? " w - - 0 1" : " b - - 0 1");
}

// A random legal placement of `code` (such as "KRPvKR", first side white, or
// black when `swap`), no castling, no en passant, clock 0.
inline std::string random_fen(const std::string& code, Color stm, std::mt19937_64& rng, bool swap = false) {
    std::uniform_int_distribution<int> anySquare(0, 63);
    while (true) {
        char board[64];
        std::fill(board, board + 64, '.');
        bool second = false;
        for (char letter : code) {
            if (letter == 'v') {
                second = true;
                continue;
            }
            int s;
            do
                s = anySquare(rng);
            while (board[s] != '.' || (letter == 'P' && (s < 8 || s >= 56)));
            board[s] = second != swap ? char(std::tolower(letter)) : letter;
        }
        const std::string fen = board_fen(board, stm);

        PositionState st;
        Position pos;
        pos.set_from_fen(fen, false, st, nullptr);
        if (!(pos.attackers_of(pos.king_square(~stm)) & pos.pieces(stm)))
            return fen;
    }
}

class TablebaseTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { init_engine_tables(); }
    // Leaves the tables as a fresh process has them, so a later test's
    // search probes nothing.
    void TearDown() override { Syzygy::setup("<empty>"); }
};

} // namespace tb_test

#define REQUIRE_SYZYGY_FILES(dir)                  \
    const std::string dir = tb_test::syzygy_dir(); \
    if (dir.empty())                               \
    GTEST_SKIP() << "Syzygy files not found (tests/tablebases/syzygy, or set QUILLON_SYZYGY_DIR)"
