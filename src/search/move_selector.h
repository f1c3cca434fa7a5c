// Hands the node search one move at a time, cheapest and most promising
// first. Each group of moves is generated and scored only when the previous
// group is used up, so a node that cuts off early never generates the rest.
#pragma once

#include "core/types.h"
#include "movegen/movegen.h"
#include "search/history.h"

class Position;
class TranspositionTable;

enum SelectorStage : int {
    MainHashMove,
    CaptureGen,
    GoodCaptures,
    Refutations,
    QuietGen,
    QuietMoves,
    BadCaptures,

    EvasionHashMove,
    EvasionGen,
    EvasionMoves,

    ProbcutHashMove,
    ProbcutGen,
    ProbcutCaptures,

    QHashMove,
    QCaptureGen,
    QCaptures,
    QCheckGen,
    QChecks,
};

// Continuation tables of the frames 1, 2, 4 and 6 plies back sit at entries
// 0, 1, 3 and 5; the others are never read.
constexpr int SelectorContinuations = 6;

class MoveSelector {
public:
    MoveSelector(const MoveSelector&) = delete;
    MoveSelector& operator=(const MoveSelector&) = delete;

    // Every kind prefetches from `table` the hash entries of the positions
    // after the captures it scores.
    // Main search.
    MoveSelector(const Position& pos, const TranspositionTable& table, Move hashMove, Depth depth,
                 const FromToHistory* fromTo, const PlyHistory* plyHistory, const CaptureHistory* captures,
                 const PieceToTable** continuations, Move counterMove, const Move* killers, int ply);
    // Quiescence search: captures (only recaptures on recaptureSquare from
    // QsDepthRecaptures down), quiet checks at QsDepthChecks, evasions in check.
    MoveSelector(const Position& pos, const TranspositionTable& table, Move hashMove, Depth depth,
                 const FromToHistory* fromTo, const CaptureHistory* captures, const PieceToTable** continuations,
                 Square recaptureSquare);
    // Probcut: captures whose static exchange reaches threshold.
    MoveSelector(const Position& pos, const TranspositionTable& table, Move hashMove, Value threshold,
                 const CaptureHistory* captures);

    // The next move, or NoMove when exhausted. skipQuiets drops the quiet
    // stages from now on.
    Move pick_next(bool skipQuiets = false);

    SelectorStage current_stage() const { return stage; }

private:
    enum PickOrder { BestFirst, InOrder };
    template <PickOrder Order, typename Accept>
    Move select(Accept accept);
    template <GenKind K>
    void score();
    void generate_into(GenKind kind);
    void advance() { stage = SelectorStage(stage + 1); }
    ScoredMove* begin() { return cur; }

    const Position& pos;
    const TranspositionTable& table;
    const FromToHistory* fromToHistory = nullptr;
    const PlyHistory* plyHistory = nullptr;
    const CaptureHistory* captureHistory = nullptr;
    const PieceToTable** continuations = nullptr;
    Move hashMove;
    // killer 0, killer 1, countermove; refutationEnd drops the countermove
    // when it repeats a killer, but the quiet stage still compares all three.
    ScoredMove refutations[3];
    ScoredMove* refutationEnd = refutations;
    SelectorStage stage;
    Square recaptureSquare = NoSquare;
    Value threshold = DrawValue;
    Depth depth = 0;
    int ply = 0;
    ScoredMove *cur, *endMoves, *endBadCaptures;
    ScoredMove moves[MaxMoves];
};

// Quiet moves scoring at least `limit` go to the front in descending order;
// the rest stay behind them in generation order. Ties keep their order.
void sort_partially(ScoredMove* begin, ScoredMove* end, int limit);
