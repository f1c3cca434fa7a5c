/*
 * Computes the index of a placement in its table and decodes the value stored there. read_table
 * picks the subtable from the leading pawn's file and the side to move, puts the pieces in that
 * subtable's order, mirrors the board into the stored region and sums index times factor over the
 * groups. The steps depend on each other: the order is known only with the subtable, and mirroring
 * looks at the first piece in that order.
 */
#include "tablebases/table_read.h"

#include <algorithm>
#include <utility>

#include "tablebases/byte_order.h"
#include "tablebases/index_tables.h"

namespace Syzygy {

namespace {

template <typename Less>
void insertion_sort(int* squares, int count, Less less) {
    for (int i = 1; i < count; ++i)
        for (int j = i; j > 0 && less(squares[j], squares[j - 1]); --j)
            std::swap(squares[j], squares[j - 1]);
}

// Index of the first group (leading pawns, or the kings with the unique
// pieces) after the symmetry reductions have been applied to `sq`.
uint64_t leading_group_index(const Table& t, const CompressedSubtable& d, int* sq, int size, int lead) {
    const TableMaterial& m = t.material;
    if (m.has_pawns) {
        // sq[0] must be the pawn with the highest PawnOrderCode, as read_table arranges. The
        // others, sorted upwards, form a combination number: codes 10 and 20 add binomial(10, 1) +
        // binomial(20, 2) = 200.
        uint64_t idx = LeadPawnBase[lead][sq[0]];
        insertion_sort(sq + 1, lead - 1, [](int a, int b) { return PawnOrderCode[a] < PawnOrderCode[b]; });
        for (int i = 1; i < lead; ++i)
            idx += binomial(PawnOrderCode[sq[i]], i);
        return idx;
    }

    // The files are already mirrored, so after this flip the first piece stands in the a1-d4
    // quarter. Every piece moves along to keep the position the same.
    if (sq[0] >= 32)
        for (int i = 0; i < size; ++i)
            sq[i] ^= 56;
    // The first leading piece off the a1-h8 diagonal decides the last reflection. Pieces before it
    // lie on the diagonal and would not move, so starting at i is enough.
    for (int i = 0; i < d.group_len[0]; ++i) {
        if (on_diagonal(sq[i]))
            continue;
        if (above_diagonal(sq[i]))
            for (int j = i; j < size; ++j)
                sq[j] = transpose(sq[j]);
        break;
    }

    if (!m.has_unique_pieces)
        return KingPairCode[TriangleCode[sq[0]]][sq[1]];

    // Squares already taken by earlier pieces are skipped, which leaves 63 choices for the second
    // piece and 62 for the third.
    const int adj1 = sq[1] > sq[0];
    const int adj2 = (sq[2] > sq[0]) + (sq[2] > sq[1]);
    // The four cases fill consecutive ranges: 378 * 62 = 23436 indices, then 4 * 28 * 62 up to
    // 30380, then 4 * 7 * 28 up to 31164, then 4 * 7 * 6 up to 31332, the size compute_groups
    // gives this group.
    if (!on_diagonal(sq[0]))
        return uint64_t(TriangleCode[sq[0]] * 63 + sq[1] - adj1) * 62 + sq[2] - adj2;
    if (!on_diagonal(sq[1]))
        return uint64_t(378 + (sq[0] >> 3) * 28 + BelowDiagonalCode[sq[1]]) * 62 + sq[2] - adj2;
    if (!on_diagonal(sq[2]))
        return 30380 + (sq[0] >> 3) * 196 + ((sq[1] >> 3) - adj1) * 28 + BelowDiagonalCode[sq[2]];
    return 31164 + (sq[0] >> 3) * 42 + ((sq[1] >> 3) - adj1) * 6 + (sq[2] >> 3) - adj2;
}

int map_dtz_value(const CompressedSubtable& d, WdlScore wdl, int x, ProbeStatus& status) {
    if (d.flags & MappedFlag) {
        static constexpr int ListOf[] = {1, 3, 0, 2, 0}; // by wdl + 2: Loss, BlessedLoss, Draw, CursedWin, Win
        const uint8_t* list = d.value_map[ListOf[wdl + 2]];
        const int width = d.flags & WideMapFlag ? 2 : 1;
        // x comes from the file data, so the entry must end within the file before it is read.
        if (!list || d.file_end - list < int64_t(x + 1) * width) {
            status = Failed;
            return 0;
        }
        x = width == 2 ? read_le16(list + 2 * x) : list[x];
    }
    const bool in_moves = (wdl == Win && !(d.flags & WinPliesFlag)) || (wdl == Loss && !(d.flags & LossPliesFlag))
                          || wdl == CursedWin || wdl == BlessedLoss;
    // Values counted in moves are doubled to plies: a win stored as 7 gives 15 without
    // WinPliesFlag and 8 with it.
    return (in_moves ? 2 * x : x) + 1;
}

} // namespace

int read_table(const Table& t, const TableView& view, WdlScore wdl, ProbeStatus& status) {
    const TableMaterial& m = t.material;
    Piece pcs[MaxTablePieces] = {};
    int sq[MaxTablePieces] = {};
    int size = 0, lead = 0, file = 0;

    if (view.count != m.piece_count) {
        status = Failed;
        return 0;
    }

    const Piece lead_pawn = m.has_pawns ? t.subtable[0][0].pieces[0] : NoPiece;
    if (m.has_pawns) {
        for (int i = 0; i < view.count; ++i)
            if (view.piece[i] == lead_pawn) {
                pcs[size] = view.piece[i];
                sq[size++] = view.square[i];
            }
        lead = size;
        int best = 0;
        for (int i = 1; i < lead; ++i)
            if (PawnOrderCode[sq[i]] > PawnOrderCode[sq[best]])
                best = i;
        std::swap(sq[0], sq[best]);
        // Files mirror onto a-d: a pawn on the g-file, 6, uses file 1.
        file = std::min(sq[0] & 7, 7 - (sq[0] & 7));
    }

    const int stm = view.side_to_move;
    const CompressedSubtable& d = t.subtable[t.sides() == 2 ? stm : 0][file];
    // Symmetric pawnless tables serve either side, so they are exempt from this test.
    if (t.kind == TableKind::Dtz && (d.flags & StoredSideFlag) != stm && !(m.symmetric && !m.has_pawns)) {
        status = OpponentSide;
        return 0;
    }

    for (int i = 0; i < view.count; ++i)
        if (view.piece[i] != lead_pawn) {
            pcs[size] = view.piece[i];
            sq[size++] = view.square[i];
        }

    // Bring the pieces into the file's encoding order.
    for (int i = lead; i < size - 1; ++i) {
        int j = i;
        while (j < size && pcs[j] != d.pieces[i])
            ++j;
        if (j == size) {
            status = Failed;
            return 0;
        }
        std::swap(pcs[i], pcs[j]);
        std::swap(sq[i], sq[j]);
    }

    if ((sq[0] & 7) > 3)
        for (int i = 0; i < size; ++i)
            sq[i] ^= 7;

    uint64_t idx = leading_group_index(t, d, sq, size, lead) * d.group_factor[0];

    const bool pp = m.pawns_on_both_sides();
    int start = d.group_len[0];
    for (int g = 1; d.group_len[g]; ++g) {
        const int len = d.group_len[g];
        insertion_sort(sq + start, len, [](int a, int b) { return a < b; });
        // Like pieces are interchangeable, so a sorted group is numbered as a combination of the
        // squares still free. With earlier squares 5 and 15, a pair on 10 and 20 becomes 9 and 18,
        // giving 9 + 153 = 162. The other side's pawns also drop the 8 squares of the first rank.
        uint64_t n = 0;
        for (int i = 0; i < len; ++i) {
            const int s = sq[start + i];
            int smaller = 0;
            for (int k = 0; k < start; ++k)
                smaller += sq[k] < s;
            n += binomial(s - smaller - (g == 1 && pp ? 8 : 0), i + 1);
        }
        idx += n * d.group_factor[g];
        start += len;
    }

    const int value = decode_value(d, idx);
    if (value == CorruptValue || (t.kind == TableKind::Wdl && value > 4)) {
        status = Failed;
        return 0;
    }
    return t.kind == TableKind::Wdl ? value - 2 : map_dtz_value(d, wdl, value, status);
}

} // namespace Syzygy
