#include "datagen/self_play.h"

#include <algorithm>

#include "datagen/opening_book.h"
#include "movegen/movegen.h"
#include "nnue/nnue.h"
#include "position/state_list.h"
#include "search/time_manager.h"
#include "uci/engine.h"

namespace Training {

namespace {

// The engine of this process. Its positions outside a search count their
// moves on the main search thread, which only searches while they wait.
Engine& engine() {
    static Engine instance;
    return instance;
}

// Kings alone, or a king and one minor piece against a bare king.
bool insufficient_material(const Position& pos) {
    if (pos.pieces(Pawn) || pos.pieces(Rook, Queen))
        return false;
    // Two kings count 2; with pawns, rooks and queens excluded, a third piece can only be a knight
    // or a bishop.
    return pos.count_all() <= 3;
}

// Searches the game's current position: the game is replayed from its start
// so that the search sees the history for repetitions.
RootMove search(const std::string& startFen, bool chess960, const std::vector<Move>& moves, uint64_t nodes) {
    StateListPtr states = std::make_unique<StateList>(1);
    Position pos;
    ThreadPool& threads = engine().threads;
    pos.set_from_fen(startFen, chess960, states->back(), threads.main());
    for (const Move m : moves) {
        states->emplace_back();
        pos.make_move(m, states->back());
    }
    SearchLimits limits;
    limits.nodes = nodes;
    limits.mark_given(Limit::Nodes);
    limits.start_time = now_ms();
    threads.start_search(pos, states, limits, engine().settings.search, false);
    threads.wait_for_search_finished();
    return threads.main()->root_moves[0];
}

TrainingRecord make_record(const Position& pos, Value score) {
    Piece mailbox[SquareCount];
    for (int s = 0; s < SquareCount; ++s)
        mailbox[s] = pos.piece_on(Square(s));
    TrainingRecord r;
    pack_board(mailbox, pos.side_to_move(), r); // a legal position has at most 32 pieces
    // Values are limited before they are narrowed: a ply of 70000 would otherwise wrap to 4464
    // instead of stopping at 65535.
    r.score = int16_t(std::clamp(int(score), -32000, 32000));
    r.ply = uint16_t(std::min(pos.game_ply(), 65535));
    r.halfmoveClock = uint8_t(std::min(pos.halfmove_clock(), 255));
    return r;
}

} // namespace

bool is_recordable(const Position& pos, Move best, Value score) {
    return !pos.checkers() && is_real_move(best) && !pos.is_capture_or_promotion(best)
           && std::abs(score) < TbWinInMaxPlyValue;
}

bool setup_self_play_engine(int argc, char* argv[], const SelfPlaySettings& settings) {
    Engine& e = engine();
    e.start(argc, argv);
    Eval::NNUE::NetworkChoice network = e.settings.search.network;
    if (!settings.evalFile.empty())
        network.file = settings.evalFile;
    network.use_network = settings.useNetwork;
    e.choose_network(network);
    // Training targets are the position's value, without draw aversion.
    e.settings.search.contempt = 0;
    return !Eval::NNUE::network_status(e.settings.search.network).fatal();
}

SelfPlayGame play_game(const std::string& openingFen, const SelfPlaySettings& settings, std::mt19937_64& rng) {
    SelfPlayGame game;
    engine().new_game();

    // A Chess960 start castles by Chess960's rules; its games are chess otherwise.
    const bool chess960 = needs_chess960_rules(openingFen);
    std::deque<PositionState> states(1);
    Position pos;
    pos.set_from_fen(openingFen, chess960, states.back(), engine().threads.main());
    std::vector<Move> moves;
    auto play = [&](Move m) {
        states.emplace_back();
        pos.make_move(m, states.back());
        moves.push_back(m);
    };

    // Random moves often give material away: a start far from balance is
    // redrawn, and the opening itself is played after a few failed tries.
    for (int attempt = 0; attempt < 4; ++attempt) {
        const int randomPlies = attempt == 3 ? 0 : std::uniform_int_distribution<int>(0, settings.randomPlies)(rng);
        for (int i = 0; i < randomPlies; ++i) {
            const MoveList<Legal> legal(pos);
            if (legal.size() == 0)
                break;
            play(legal.begin()[std::uniform_int_distribution<std::size_t>(0, legal.size() - 1)(rng)].move);
        }
        if (moves.empty() || attempt == 3
            || (MoveList<Legal>(pos).size() > 0
                && std::abs(search(openingFen, chess960, moves, settings.nodes).score) <= settings.maxStartScore))
            break;
        while (!moves.empty()) {
            pos.unmake_move(moves.back());
            moves.pop_back();
            states.pop_back();
        }
    }

    Adjudicator adjudicator(settings.adjudication);
    GameRecorder recorder;
    for (;;) {
        if (MoveList<Legal>(pos).size() == 0) {
            game.whiteResult = pos.checkers() ? (pos.side_to_move() == White ? -1 : 1) : 0;
            break;
        }
        if (pos.halfmove_clock() >= 100 || pos.repetition_ply() < 0 || insufficient_material(pos)
            || int(moves.size()) >= settings.maxPlies) {
            game.whiteResult = 0;
            break;
        }
        const RootMove best = search(openingFen, chess960, moves, settings.nodes);
        const Move move = best.pv[0];
        if (is_recordable(pos, move, best.score))
            recorder.add(make_record(pos, best.score));
        if (const auto result = adjudicator.add(pos.game_ply(), pos.side_to_move(), best.score)) {
            game.whiteResult = *result;
            break;
        }
        play(move);
    }
    game.plies = int(moves.size());
    game.records = recorder.take(game.whiteResult);
    return game;
}

} // namespace Training
