// sample_records --positions FILE --output FILE --count N [--seed N]
//
// Stand-in data for exercising the trainer before self-play exists: boards
// from a FEN or EPD list, varied by removing and displacing random pieces,
// scored by material alone (side to move's view) with the result following
// the material. Appends to the output until it holds N records, so an
// interrupted run continues.
#include <algorithm>
#include <charconv>
#include <cstring>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "common/fen_board.h"
#include "common/training_record.h"

namespace {

using namespace Training;

constexpr int MaterialValue[PieceTypeCount] = {0, 167, 817, 870, 1328, 2610, 0, 0};

int material_for(const Piece* mailbox, Color side) {
    int sum = 0;
    for (int s = 0; s < SquareCount; ++s)
        if (mailbox[s] != NoPiece)
            sum +=
                color_of(mailbox[s]) == side ? MaterialValue[type_of(mailbox[s])] : -MaterialValue[type_of(mailbox[s])];
    return sum;
}

// Removes up to a few random non-king pieces and moves a few pieces, kings
// included, to random empty squares (pawns never to the first or last
// rank). The boards need not be legal: they only have to be varied.
void vary(FenBoard& board, std::mt19937_64& rng) {
    std::uniform_int_distribution<int> square(0, 63), removals(0, 8), moves(0, 6);
    auto random_piece_square = [&](bool kings) {
        for (int tries = 0; tries < 64; ++tries) {
            const int s = square(rng);
            if (board.mailbox[s] != NoPiece && (kings || type_of(board.mailbox[s]) != King))
                return s;
        }
        return -1;
    };
    for (int n = removals(rng); n > 0; --n)
        if (const int s = random_piece_square(false); s >= 0)
            board.mailbox[s] = NoPiece;
    for (int n = moves(rng); n > 0; --n) {
        const int from = random_piece_square(true);
        const int to = square(rng);
        if (from < 0 || board.mailbox[to] != NoPiece)
            continue;
        if (type_of(board.mailbox[from]) == Pawn && (to < 8 || to >= 56))
            continue;
        board.mailbox[to] = board.mailbox[from];
        board.mailbox[from] = NoPiece;
    }
    if (rng() & 1)
        board.sideToMove = ~board.sideToMove;
}

struct Options {
    std::string positions, output;
    uint64_t count = 0, seed = 1;
};

bool parse(int argc, char** argv, Options& o) {
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const char* value = argv[i + 1];
        const char* end = value + std::strlen(value);
        if (name == "--positions")
            o.positions = value;
        else if (name == "--output")
            o.output = value;
        else if (name == "--count" || name == "--seed") {
            uint64_t& target = name == "--count" ? o.count : o.seed;
            const auto [ptr, ec] = std::from_chars(value, end, target);
            if (ec != std::errc() || ptr != end)
                return false;
        } else
            return false;
    }
    return argc % 2 == 1 && !o.positions.empty() && !o.output.empty() && o.count > 0;
}

} // namespace

int main(int argc, char** argv) {
    Options o;
    if (!parse(argc, argv, o)) {
        std::cerr << "usage: sample_records --positions FILE --output FILE --count N [--seed N]\n";
        return 2;
    }
    std::vector<FenBoard> bases;
    std::ifstream in(o.positions);
    for (std::string line; std::getline(in, line);) {
        FenBoard board;
        if (parse_fen_board(line, board))
            bases.push_back(board);
    }
    if (bases.empty()) {
        std::cerr << "sample_records: no positions in " << o.positions << "\n";
        return 1;
    }

    RecordWriter writer;
    std::string error;
    if (!writer.open(o.output, error)) {
        std::cerr << "sample_records: " << error << "\n";
        return 1;
    }
    // Seeded by the records already written, so a resumed run adds new ones.
    std::mt19937_64 rng(o.seed * 0x9E3779B97F4A7C15ULL + writer.record_count());
    std::normal_distribution<float> noise(0.0f, 40.0f);
    std::uniform_int_distribution<int> pick(0, int(bases.size()) - 1), plyJitter(0, 80);
    std::vector<TrainingRecord> batch;
    while (writer.record_count() + batch.size() < o.count) {
        FenBoard board = bases[std::size_t(pick(rng))];
        vary(board, rng);
        TrainingRecord r;
        if (!pack_board(board.mailbox, board.sideToMove, r))
            continue;
        const int material = material_for(board.mailbox, board.sideToMove);
        r.score = int16_t(std::clamp(material + int(noise(rng)), -32000, 32000));
        r.result = int8_t(material > 300 ? 1 : material < -300 ? -1 : 0);
        r.ply = uint16_t(12 + plyJitter(rng));
        batch.push_back(r);
        if (batch.size() == 65536) {
            writer.write(batch.data(), batch.size());
            batch.clear();
        }
    }
    if (!writer.write(batch.data(), batch.size()) || !writer.flush()) {
        std::cerr << "sample_records: write failed\n";
        return 1;
    }
    std::cout << "sample_records: " << writer.record_count() << " records in " << o.output << "\n";
    return 0;
}
