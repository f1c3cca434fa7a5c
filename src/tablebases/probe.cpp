#include "tablebases/probe.h"

#include "movegen/movegen.h"
#include "position/position.h"
#include "tablebases/table_probe.h"

namespace Syzygy {

namespace {

int sign(int x) { return (x > 0) - (x < 0); }

bool is_zeroing(const Position& pos, Move m) { return pos.is_capture(m) || type_of(pos.moved_piece(m)) == Pawn; }

bool is_mate(const Position& pos) { return pos.checkers() && MoveList<Legal>(pos).size() == 0; }

} // namespace

int zeroing_dtz(WdlScore wdl) {
    switch (wdl) {
    case Win: return 1;
    case CursedWin: return 101;
    case BlessedLoss: return -101;
    case Loss: return -1;
    default: return 0;
    }
}

WdlScore capture_resolve(Position& pos, bool checkZeroing, ProbeStatus& status) {
    WdlScore best = Loss;
    size_t tried = 0;
    const MoveList<Legal> moves(pos);
    PositionState st;

    for (const Move m : moves) {
        if (!pos.is_capture(m) && (!checkZeroing || type_of(pos.moved_piece(m)) != Pawn))
            continue;
        ++tried;
        pos.make_move(m, st);
        const WdlScore v = WdlScore(-capture_resolve(pos, false, status));
        pos.unmake_move(m);
        if (status == Failed)
            return Draw;
        if (v > best) {
            if (v >= Win) {
                status = ZeroingBestMove;
                return v;
            }
            best = v;
        }
    }

    // When every legal move was tried the table is not needed (nor is its
    // value trustworthy then).
    const bool noMoreMoves = tried > 0 && tried == moves.size();
    if (!noMoreMoves) {
        const WdlScore v = WdlScore(table_probe(pos, TableKind::Wdl, Draw, status));
        if (status == Failed)
            return Draw;
        if (best < v) {
            status = Success;
            return v;
        }
    }
    status = best > Draw || noMoreMoves ? ZeroingBestMove : Success;
    return best;
}

WdlScore wdl_probe(Position& pos, ProbeStatus& status) {
    status = Success;
    return capture_resolve(pos, false, status);
}

int dtz_probe(Position& pos, ProbeStatus& status) {
    status = Success;
    const WdlScore wdl = capture_resolve(pos, true, status);
    if (status == Failed || wdl == Draw)
        return 0;
    if (status == ZeroingBestMove)
        return zeroing_dtz(wdl);

    const int x = table_probe(pos, TableKind::Dtz, wdl, status);
    if (status == Failed)
        return 0;
    if (status != OpponentSide)
        return (x + 100 * (wdl == CursedWin || wdl == BlessedLoss)) * sign(wdl);

    // The table holds only the other side to move: search one ply and keep
    // the best distance among the moves that preserve the result.
    int best = 65535;
    PositionState st;
    for (const Move m : MoveList<Legal>(pos)) {
        const bool zeroing = is_zeroing(pos, m);
        pos.make_move(m, st);
        int d = zeroing ? -zeroing_dtz(capture_resolve(pos, false, status)) : -dtz_probe(pos, status);
        if (d == 1 && is_mate(pos))
            best = 1;
        if (!zeroing)
            d += sign(d);
        if (d < best && sign(d) == sign(wdl))
            best = d;
        pos.unmake_move(m);
        if (status == Failed)
            return 0;
    }
    return best == 65535 ? -1 : best;
}

} // namespace Syzygy
