/*
 * Parses a material code into piece counts and the facts that choose a table's index scheme. The
 * letters before the 'v' count as white and those after it as black. The result is reset first, so
 * after a failure it holds only a partial parse.
 */
#include "tablebases/table.h"

namespace Syzygy {

namespace {

PieceType piece_type_of_letter(char c) {
    switch (c) {
    case 'K': return King;
    case 'Q': return Queen;
    case 'R': return Rook;
    case 'B': return Bishop;
    case 'N': return Knight;
    case 'P': return Pawn;
    default: return NoPieceType;
    }
}

} // namespace

bool material_from_code(const std::string& code, TableMaterial& m) {
    m = TableMaterial{};
    m.code = code;
    const size_t v = code.find('v');
    // Both sides need letters; a second 'v' is rejected below as an unknown piece.
    if (v == std::string::npos || v == 0 || v + 1 == code.size())
        return false;

    for (size_t i = 0; i < code.size(); ++i) {
        if (i == v)
            continue;
        PieceType pt = piece_type_of_letter(code[i]);
        if (pt == NoPieceType)
            return false;
        ++m.count_of[make_piece(i < v ? White : Black, pt)];
        ++m.piece_count;
    }
    if (m.count_of[WhiteKing] != 1 || m.count_of[BlackKing] != 1 || m.piece_count > MaxTablePieces)
        return false;

    m.symmetric = true;
    for (PieceType pt = Pawn; pt <= King; ++pt) {
        m.symmetric &= m.count_of[make_piece(White, pt)] == m.count_of[make_piece(Black, pt)];
        // Kings are left out, as each side has exactly one and the flag would otherwise be set for
        // every code.
        if (pt != King)
            for (Color c : {White, Black})
                m.has_unique_pieces |= m.count_of[make_piece(c, pt)] == 1;
    }

    const int white_pawns = m.count_of[WhitePawn], black_pawns = m.count_of[BlackPawn];
    m.has_pawns = white_pawns + black_pawns > 0;
    // The side with fewer pawns leads, and white does on a tie: KPPvKP gives counts {1, 2} with
    // black leading.
    const bool black_leads = black_pawns > 0 && (white_pawns == 0 || black_pawns < white_pawns);
    m.pawn_count[0] = black_leads ? black_pawns : white_pawns;
    m.pawn_count[1] = black_leads ? white_pawns : black_pawns;
    return true;
}

} // namespace Syzygy
