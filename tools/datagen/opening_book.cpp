#include "datagen/opening_book.h"

#include <fstream>
#include <sstream>
#include <unordered_set>

#include "movegen/movegen.h"
#include "position/fen_check.h"
#include "position/position.h"

namespace Training {

namespace {

// The number after `name` in an EPD operation list ("hmvc 3;"), or `fallback`.
std::string operation_value(const std::string& operations, const std::string& name, const char* fallback) {
    std::istringstream in(operations);
    for (std::string word; in >> word;)
        if (word == name) {
            std::string value;
            if (!(in >> value))
                break;
            if (!value.empty() && value.back() == ';')
                value.pop_back();
            // An empty or non-numeric value, such as -1, ends in the fallback rather than in the
            // FEN.
            if (!value.empty() && value.find_first_not_of("0123456789") == std::string::npos)
                return value;
            break;
        }
    return fallback;
}

// A FEN's four position fields: positions that differ only in their move
// counters are one.
std::string without_counters(const std::string& fen) {
    std::size_t end = 0;
    // The first search starts at 0, later ones just past the space found before. With fewer than
    // four spaces, end becomes npos and substr returns the whole string.
    for (int field = 0; field < 4 && end != std::string::npos; ++field)
        end = fen.find(' ', end + (field > 0));
    return fen.substr(0, end);
}

} // namespace

std::string epd_to_fen(const std::string& line) {
    std::istringstream in(line);
    std::string fields[4];
    for (std::string& field : fields)
        if (!(in >> field))
            return {};
    std::string rest;
    std::getline(in, rest);
    // A plain FEN keeps its own counters.
    std::istringstream counters(rest);
    std::string clock, move;
    // Both words must be digits: in the tail "hmvc 3; fmvn 10;" the first word is hmvc, so the
    // operations are looked up instead.
    if (counters >> clock >> move && clock.find_first_not_of("0123456789") == std::string::npos
        && move.find_first_not_of("0123456789") == std::string::npos)
        return fields[0] + " " + fields[1] + " " + fields[2] + " " + fields[3] + " " + clock + " " + move;
    return fields[0] + " " + fields[1] + " " + fields[2] + " " + fields[3] + " " + operation_value(rest, "hmvc", "0")
           + " " + operation_value(rest, "fmvn", "1");
}

std::vector<std::string> read_openings(const std::string& path) {
    std::vector<std::string> fens;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        const std::string fen = epd_to_fen(line);
        if (!fen.empty() && !fen_problem(fen))
            fens.push_back(fen);
    }
    return fens;
}

std::vector<std::string> start_tree(int plies) {
    std::vector<std::string> fens = {StartFen};
    std::unordered_set<std::string> seen = {without_counters(fens[0])};
    // One ply at a time from the positions of the ply before.
    for (std::size_t first = 0, ply = 0; ply < std::size_t(plies); ++ply) {
        // Fixed here because fens grows inside the loop: ply one expands index 0 and appends 20
        // positions, ply two expands indices 1 to 20.
        const std::size_t last = fens.size();
        for (std::size_t i = first; i < last; ++i) {
            PositionState rootState;
            Position pos;
            pos.set_from_fen(fens[i], false, rootState, nullptr);
            for (const ScoredMove& m : MoveList<Legal>(pos)) {
                PositionState state;
                pos.make_move(m.move, state);
                const std::string fen = pos.to_fen();
                // A position met before, on this ply or a shallower one, is not inserted, so the
                // FEN kept is that of the first path found.
                if (seen.insert(without_counters(fen)).second)
                    fens.push_back(fen);
                pos.unmake_move(m.move);
            }
        }
        first = last;
    }
    return fens;
}

std::vector<std::string> chess960_starts() {
    std::vector<std::string> fens;
    for (int number = 0; number < 960; ++number) {
        // Bishops on a light and a dark square, the queen and the knights on
        // free squares in turn, then rook, king and rook on what is left.
        char rank[8] = {};
        int n = number;
        auto place_on_free = [&](int index, char piece) {
            for (int file = 0; file < 8; ++file)
                if (!rank[file] && index-- == 0) {
                    rank[file] = piece;
                    return;
                }
        };
        rank[2 * (n % 4) + 1] = 'B', n /= 4;
        rank[2 * (n % 4)] = 'B', n /= 4;
        place_on_free(n % 6, 'Q'), n /= 6;
        static constexpr int KnightPairs[10][2] = {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {1, 2},
                                                   {1, 3}, {1, 4}, {2, 3}, {2, 4}, {3, 4}};
        // The second knight's index counts the free squares after the first is placed.
        place_on_free(KnightPairs[n][0], 'N');
        place_on_free(KnightPairs[n][1] - 1, 'N');
        place_on_free(0, 'R');
        place_on_free(0, 'K');
        place_on_free(0, 'R');
        std::string white(rank, 8), black = white;
        for (char& c : black)
            c = char(c - 'A' + 'a');
        fens.push_back(black + "/pppppppp/8/8/8/8/PPPPPPPP/" + white + " w KQkq - 0 1");
    }
    return fens;
}

bool needs_chess960_rules(const std::string& fen) {
    PositionState state;
    Position pos;
    pos.set_from_fen(fen, true, state, nullptr);
    for (const CastleRights right : {WhiteKingSide, WhiteQueenSide, BlackKingSide, BlackQueenSide}) {
        if (!pos.can_castle(right))
            continue;
        const Color side = right & WhiteCastling ? White : Black;
        const Square corner = relative_square(side, right & KingSide ? SqH1 : SqA1);
        if (pos.king_square(side) != relative_square(side, SqE1) || pos.castle_rook_square(right) != corner)
            return true;
    }
    return false;
}

} // namespace Training
