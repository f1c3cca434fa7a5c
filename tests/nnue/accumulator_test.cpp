/*
 * Checks that accumulators updated move by move hold the same numbers as a full refresh of the
 * same board. A rule-free board pushes a linked state for each move together with the piece
 * changes it caused; syncing then fills the newest state, either by walking back to a computed one
 * or by starting over. The result is compared byte for byte with the plain-loop refresh on the
 * current pieces. Status flags left on the states in between reveal which of the two routes was
 * taken. The last test drops the board and feeds random feature lists straight to each kernel
 * path.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "nnue/accumulator.h"
#include "nnue/kernel_paths.h"
#include "nnue/network_memory.h"
#include "test_networks.h"

using namespace Eval::NNUE;

namespace {

// Weights over the whole 16-bit range, so sums wrap around.
const FeatureTransformer& random_transformer() {
    // Built once on first use and then shared by the tests, since filling the whole weight table
    // is slow to repeat. The fixed seed makes a failure repeatable, but the values depend on the
    // order of the draws: biases first, then the weights row by row.
    static const TransformerStorage ft = [] {
        TransformerStorage t = allocate_transformer();
        TestNetworks::Random rng(1);
        for (int16_t& b : t->biases)
            b = int16_t(rng.next());
        for (auto& row : t->weights)
            for (int16_t& w : row)
                w = int16_t(rng.next());
        return t;
    }();
    return *ft;
}

// The state type handed to sync_accumulator. `dirty` describes the step from `prior` to this
// state, so both must be set before syncing; `prior` is null only at the root.
struct TestState {
    Accumulator accumulator;
    DirtyPieces dirty;
    TestState* prior;
};

// A board without rules: pieces move wherever they are told, each move
// pushes a state with the DirtyPieces that move making would record.
class TestBoard {
public:
    // Sets up the usual start position. The middle ranks keep the zero value of `board`, which the
    // rest of the class reads as NoPiece.
    TestBoard() {
        const Piece backRank[8] = {WhiteRook, WhiteKnight, WhiteBishop, WhiteQueen,
                                   WhiteKing, WhiteBishop, WhiteKnight, WhiteRook};
        for (int f = 0; f < 8; ++f) {
            board[SqA1 + f] = backRank[f];
            board[SqA2 + f] = WhitePawn;
            board[SqA7 + f] = BlackPawn;
            board[SqA8 + f] = flip_color(backRank[f]);
        }
        states.push_back(std::make_unique<Ply>());
        // The root has no earlier state to update from, so it starts as NeedsRefresh, whereas
        // pushed states start as Empty.
        current().accumulator.status[White] = current().accumulator.status[Black] = NeedsRefresh;
        current().prior = nullptr;
        current().dirty = {};
        // The root needs its snapshot too, because undoing the first move restores the board from
        // here.
        states.back()->board = board;
    }

    TestState& current() { return states.back()->state; }
    // Ply 0 is the root, and ply n is the state pushed by the n-th move that has not been undone.
    TestState& state(int ply) { return states[ply]->state; }
    int ply() const { return int(states.size()) - 1; }
    Piece at(Square s) const { return board[s]; }

    // Built anew for each sync, since moves change the piece count and the king squares. It points
    // into `board`, so a view kept across a move would pair the new squares with the old counts.
    BoardView view() const {
        BoardView v{board.data(), {}, 0};
        for (Square s = SqA1; s <= SqH8; ++s) {
            if (board[s] != NoPiece)
                ++v.pieceCount;
            if (type_of(board[s]) == King)
                v.kingSquare[color_of(board[s])] = s;
        }
        return v;
    }

    // Moves the piece on `from` to `to`, capturing what stands there (never
    // a king); `promoted` replaces the arriving piece.
    void move(Square from, Square to, Piece promoted = NoPiece) {
        DirtyPieces& d = push();
        const Piece pc = board[from];
        d.count = 1;
        // Entry 0 is the moving piece. A capture adds entry 1, which leaves the board through
        // NoSquare as its target.
        d.piece[0] = pc, d.from[0] = from, d.to[0] = to;
        if (board[to] != NoPiece) {
            d.piece[1] = board[to], d.from[1] = to, d.to[1] = NoSquare;
            d.count = 2;
        }
        board[from] = NoPiece;
        board[to] = pc;
        // A promotion is recorded as the pawn vanishing and a new piece appearing. For b7xa8 with
        // a queen the entries are pawn b7 to none, rook a8 to none and queen none to a8, so count
        // ends at 3; without a capture the queen takes slot 1 and count is 2.
        if (promoted != NoPiece) {
            d.to[0] = NoSquare;
            d.piece[d.count] = promoted, d.from[d.count] = NoSquare, d.to[d.count] = to;
            ++d.count;
            board[to] = promoted;
        }
        seal();
    }

    void castle(Square kingFrom, Square kingTo, Square rookFrom, Square rookTo) {
        DirtyPieces& d = push();
        // Both pieces are read before any square is written, and both origins are cleared before
        // either piece lands. This keeps the board right even if one piece lands on the square the
        // other came from.
        const Piece king = board[kingFrom], rook = board[rookFrom];
        d.count = 2;
        d.piece[0] = king, d.from[0] = kingFrom, d.to[0] = kingTo;
        d.piece[1] = rook, d.from[1] = rookFrom, d.to[1] = rookTo;
        board[kingFrom] = board[rookFrom] = NoPiece;
        board[kingTo] = king;
        board[rookTo] = rook;
        seal();
    }

    void null_move() {
        // The new state keeps the cleared change list, so it differs from its prior by no feature
        // at all.
        push();
        seal();
    }

    // Needs a ply above 0, as the root must stay. The parent's accumulator is left as it was, so
    // values computed there earlier can be reused by the next branch.
    void undo() {
        states.pop_back();
        board = states.back()->board;
    }

    // The values a full refresh gives on the current board.
    void expect_matches_refresh(const char* context) {
        const BoardView v = view();
        // A failed ASSERT returns only from this helper, not from the calling test, so a caller
        // that loops has to look for the failure itself.
        for (Color p : {White, Black}) {
            ASSERT_EQ(current().accumulator.status[p], Computed) << context;
            FeatureIndexList active;
            append_active_features(v, p, active);
            alignas(32) int16_t fresh[HalfWidth];
            Portable::refresh_accumulator(random_transformer(), active, fresh);
            ASSERT_EQ(std::memcmp(fresh, current().accumulator.values[p], sizeof fresh), 0)
                << context << ", perspective " << int(p) << ", ply " << ply();
        }
    }

    void sync(Color p) { sync_accumulator(random_transformer(), view(), current(), p); }
    void sync_both() { sync(White), sync(Black); }

private:
    // Heap allocated one by one, so that the `prior` pointers and the reference returned by push
    // stay valid while the vector grows. The board is the position after the move, which undo
    // copies back.
    struct Ply {
        TestState state;
        std::array<Piece, 64> board;
    };

    DirtyPieces& push() {
        // Taken before the new ply is appended, because afterwards current() already means the new
        // state and it would point to itself.
        TestState* prior = &current();
        states.push_back(std::make_unique<Ply>());
        TestState& st = current();
        st.prior = prior;
        st.accumulator.status[White] = st.accumulator.status[Black] = Empty;
        st.dirty = {};
        return st.dirty;
    }
    // Must follow the last change to `board`; otherwise a later undo back to this ply would
    // restore a half-made move.
    void seal() { states.back()->board = board; }

    std::array<Piece, 64> board{};
    std::vector<std::unique_ptr<Ply>> states;
};

// A random square whose piece satisfies `wanted`, or NoSquare.
template <typename Predicate>
Square random_square_where(TestNetworks::Random& rng, const TestBoard& b, Predicate wanted) {
    // Nothing is drawn from the generator when no square qualifies, so the random sequence depends
    // on the position as well as on the seed.
    std::vector<Square> candidates;
    for (Square s = SqA1; s <= SqH8; ++s)
        if (wanted(b.at(s)))
            candidates.push_back(s);
    return candidates.empty() ? NoSquare : candidates[rng.between(0, int(candidates.size()) - 1)];
}

} // namespace

TEST(Accumulator, ChangedFeaturesOfACapturingPromotion) {
    TestBoard b;
    const BoardView v = b.view();
    // The fields are count, pieces, origins and targets. The change is never played on the board;
    // the view supplies the king squares, here e1 and e8.
    const DirtyPieces d = {3, {WhitePawn, BlackRook, WhiteQueen}, {SqB7, SqA8, NoSquare}, {NoSquare, NoSquare, SqA8}};
    for (Color p : {White, Black}) {
        FeatureIndexList removed, added;
        append_changed_features(v, p, d, removed, added);
        const Square k = v.kingSquare[p];
        // The pawn and the captured rook are removed and the queen is added. The checks below also
        // fix the order, which follows the entries.
        ASSERT_EQ(removed.count, 2);
        ASSERT_EQ(added.count, 1);
        EXPECT_EQ(removed.values[0], feature_index(p, k, WhitePawn, SqB7));
        EXPECT_EQ(removed.values[1], feature_index(p, k, BlackRook, SqA8));
        EXPECT_EQ(added.values[0], feature_index(p, k, WhiteQueen, SqA8));
    }
}

// With 32 pieces the budget is 30 and each quiet move costs 2: a computed
// state 15 moves back is updated from (the oldest new state gets values,
// the ones between stay empty), 16 moves back means a refresh.
TEST(Accumulator, BudgetDecidesBetweenUpdateAndRefresh) {
    // 15 moves cost 15 x 2 = 30 and just fit the budget; 16 cost 32 and do not.
    for (const int moves : {1, 2, 15, 16}) {
        TestBoard b;
        b.sync_both();
        b.expect_matches_refresh("root");
        const Square knights[2] = {SqB1, SqG8};
        Square where[2] = {SqB1, SqG8};
        for (int i = 0; i < moves; ++i) {
            // Knights hop between their squares and the third rank / sixth rank.
            const int side = i % 2;
            // From b1 (1) the step is +17 to c3 (18), from g8 (62) it is -15 to h6 (47). The next
            // turn of the same knight takes it home, so no move captures and each costs the same.
            const Square to =
                where[side] == knights[side] ? Square(knights[side] + (side ? -16 : 16) + 1) : knights[side];
            b.move(where[side], to);
            where[side] = to;
        }
        b.sync_both();
        b.expect_matches_refresh("leaf");
        const bool incremental = moves <= 15;
        // State 1 is the oldest state after the computed root. A refresh works on the leaf alone
        // and leaves it Empty.
        for (Color p : {White, Black})
            EXPECT_EQ(b.state(1).accumulator.status[p], incremental ? Computed : Empty) << moves << " moves";
        // Stops short of the leaf, which is computed in either case.
        for (int ply = 2; ply < moves; ++ply)
            EXPECT_EQ(b.state(ply).accumulator.status[White], Empty) << moves << " moves, ply " << ply;
    }
}

// Own king moves force a refresh of that perspective only; kings are not
// features, so the other side just sees the rook move.
TEST(Accumulator, CastlingRefreshesOnlyTheCastlingSide) {
    TestBoard b;
    b.sync_both();
    b.move(SqG1, SqF3);
    b.sync_both();
    b.move(SqF1, SqE2);
    b.sync_both();
    b.castle(SqE1, SqG1, SqH1, SqF1);
    b.move(SqB8, SqC6);
    b.sync_both();
    b.expect_matches_refresh("after castling");
    // State 3 is the castling itself. White's refresh went straight to state 4, while Black was
    // updated from state 2 and so filled state 3, the oldest new one.
    EXPECT_EQ(b.state(3).accumulator.status[White], Empty);
    EXPECT_EQ(b.state(3).accumulator.status[Black], Computed);

    // Evaluating again changes nothing.
    const Accumulator before = b.current().accumulator;
    b.sync_both();
    // The comparison covers the status flags as well as the values.
    EXPECT_EQ(std::memcmp(&before, &b.current().accumulator, sizeof before), 0);
}

// Random move trees with captures, promotions, castling, king moves and
// null moves, evaluated at random plies and unwound like a search.
TEST(Accumulator, IncrementalUpdatesEqualRefreshOverRandomPlayouts) {
    auto empty = [](Piece pc) { return pc == NoPiece; };
    auto king = [](Piece pc) { return type_of(pc) == King; };
    auto nonKing = [](Piece pc) { return pc != NoPiece && type_of(pc) != King; };
    TestNetworks::Random rng(2024);
    for (int game = 0; game < 40; ++game) {
        TestBoard b;
        for (int step = 0; step < 300; ++step) {
            const int kind = rng.between(0, 99);
            // At the root a draw below 20 falls through to the null move, so the root is never
            // popped.
            if (b.ply() > 0 && kind < 20)
                b.undo();
            else if (kind < 25)
                b.null_move();
            else if (kind < 35)
                b.move(random_square_where(rng, b, king), random_square_where(rng, b, empty));
            else if (kind < 40) {
                const Square k = random_square_where(rng, b, king);
                const Color us = color_of(b.at(k));
                const Square r =
                    random_square_where(rng, b, [&](Piece pc) { return nonKing(pc) && color_of(pc) == us; });
                const Square kt = random_square_where(rng, b, empty);
                const Square rt = random_square_where(rng, b, empty);
                // The targets are drawn separately and may coincide, which would make one piece
                // overwrite the other; such a step makes no move.
                if (r != NoSquare && kt != rt)
                    b.castle(k, kt, r, rt);
            } else {
                const Square from = random_square_where(rng, b, nonKing);
                if (from == NoSquare)
                    continue;
                const Color us = color_of(b.at(from));
                const Square victim =
                    random_square_where(rng, b, [&](Piece pc) { return nonKing(pc) && color_of(pc) != us; });
                // Kinds 40 to 69 capture if the other side still has a piece besides its king.
                // There are never more than 32 pieces, so an empty square can always be found.
                const Square to = kind < 70 && victim != NoSquare ? victim : random_square_where(rng, b, empty);
                const Piece promoted = type_of(b.at(from)) == Pawn && kind % 3 == 0
                                           ? make_piece(us, PieceType(rng.between(Knight, Queen)))
                                           : NoPiece;
                b.move(from, to, promoted);
            }
            // Syncing about one step in three leaves chains of unsynced states of varying length,
            // so both updates over several plies and refreshes come up.
            if (rng.between(0, 2) == 0) {
                b.sync_both();
                b.expect_matches_refresh("playout");
                if (testing::Test::HasFatalFailure())
                    return;
            }
        }
    }
}

// Every implementation of the accumulator arithmetic against the plain
// loops, on weights that wrap around: refreshes of up to a full list, and
// updates with and without the output in place.
TEST(Accumulator, EveryPathAgreesWithThePlainLoops) {
    const FeatureTransformer& ft = random_transformer();
    TestNetworks::Random rng(17);
    for (int sample = 0; sample < 200; ++sample) {
        FeatureIndexList active, removed, added;
        // Runs from an empty list up to a full one and then starts again at 0. Indices are drawn
        // independently, so a list may hold the same feature twice.
        const int count = sample % (FeatureIndexList::Capacity + 1);
        for (int i = 0; i < count; ++i)
            active.push_back(uint32_t(rng.between(0, FeatureCount - 1)));
        // Up to three removals and two additions; the two cycles together pass through all twelve
        // combinations every 12 samples.
        for (int i = 0; i < sample % 4; ++i)
            removed.push_back(uint32_t(rng.between(0, FeatureCount - 1)));
        for (int i = 0; i < sample % 3; ++i)
            added.push_back(uint32_t(rng.between(0, FeatureCount - 1)));

        alignas(64) int16_t expected[HalfWidth], expectedUpdate[HalfWidth];
        Portable::refresh_accumulator(ft, active, expected);
        Portable::update_accumulator(ft, expected, removed, added, expectedUpdate);
        for (const KernelPath& path : KernelPaths) {
            alignas(64) int16_t values[HalfWidth], updated[HalfWidth];
            path.refresh(ft, active, values);
            ASSERT_EQ(std::memcmp(values, expected, sizeof values), 0) << path.name << ", sample " << sample;
            path.update(ft, values, removed, added, updated);
            ASSERT_EQ(std::memcmp(updated, expectedUpdate, sizeof updated), 0) << path.name << ", sample " << sample;
            // The in-place call comes last because it overwrites `values`, which the call before
            // it still needs as its source.
            path.update(ft, values, removed, added, values);
            ASSERT_EQ(std::memcmp(values, expectedUpdate, sizeof values), 0) << path.name << ", sample " << sample;
        }
    }
}
