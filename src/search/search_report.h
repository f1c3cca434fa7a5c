// What a search tells while it runs and when it ends, as plain data. The
// protocol layer turns it into text (uci/search_output.h); a tool may keep
// it or drop it. Only the main search thread reports, one call at a time.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/types.h"
#include "nnue/nnue.h"

// What a line's score says about the true value of its move.
enum class ScoreBound { Exact, Lower, Upper };

// One principal variation of a report.
struct PvLine {
    int multipv; // 1 for the best line
    Depth depth;
    int sel_depth;
    Value score;      // side to move's point of view
    ScoreBound bound; // always Exact for a tablebase score
    std::vector<Move> pv;
};

// The principal variations of a search at one moment, with its counters.
struct IterationReport {
    std::vector<PvLine> lines;
    uint64_t nodes = 0;
    int64_t time = 1;            // ms since the search began, plus 1 (nodes, plus 1, when nodes count as time)
    std::optional<int> hashfull; // per mille of the hash table in use, once the time passes a second
    uint64_t tb_hits = 0;        // the root moves included when the tables ranked them
    int game_ply = 0;            // of the root, for the win-draw-loss model
    bool chess960 = false;
};

class SearchReport {
public:
    // Which evaluation the search uses; the process ends right after a fatal one.
    virtual void on_network_status(const Eval::NNUE::NetworkStatus& status) = 0;
    // Lines of a finished iteration, or of a fail high or low in a long search.
    virtual void on_iteration(const IterationReport& report) = 0;
    // The root move searched now and its number in the list (1 first), once
    // the search has run a few seconds.
    virtual void on_current_move(Depth depth, Move move, int number, bool chess960) = 0;
    // The root has no legal move: the score of the mate or stalemate.
    virtual void on_no_legal_move(Value score) = 0;
    // The end of a search: the move to play and the reply expected, NoMove
    // when there is none.
    virtual void on_best_move(Move best, Move ponder, bool chess960) = 0;
    // A perft: the count of each root move as it is done, then the total,
    // none when the perft was stopped.
    virtual void on_perft_move(Move move, uint64_t count, bool chess960) = 0;
    virtual void on_perft_end(std::optional<uint64_t> total) = 0;

protected:
    ~SearchReport() = default;
};

// A report that keeps nothing, for searches whose result is read from the
// threads afterwards (tools, tests).
class SilentReport final : public SearchReport {
public:
    void on_network_status(const Eval::NNUE::NetworkStatus&) override {}
    void on_iteration(const IterationReport&) override {}
    void on_current_move(Depth, Move, int, bool) override {}
    void on_no_legal_move(Value) override {}
    void on_best_move(Move, Move, bool) override {}
    void on_perft_move(Move, uint64_t, bool) override {}
    void on_perft_end(std::optional<uint64_t>) override {}
};
