#include "position/position.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <iomanip>
#include <sstream>

#include "core/move_text.h"
#include "core/random.h"

bool nnueEnabled = false;

Score PieceSquareTable[PieceCount][SquareCount];

Key ZobristPieceSquare[PieceCount][SquareCount];
Key ZobristEnPassantFile[8];
Key ZobristCastling[CastleRightsCount];
Key ZobristSide;
Key ZobristNoPawns;

Key CuckooKeys[CuckooSize];
Move CuckooMoves[CuckooSize];

namespace {

// The order decides which random numbers a piece receives in init_position_tables, so reordering
// this list changes the hash keys. Going through the list also avoids codes that are no piece,
// such as 0 and 8, which countOf uses for the totals of a colour.
constexpr Piece RealPieces[] = {WhitePawn, WhiteKnight, WhiteBishop, WhiteRook, WhiteQueen, WhiteKing,
                                BlackPawn, BlackKnight, BlackBishop, BlackRook, BlackQueen, BlackKing};

// Cuckoo hashing: a key may live in one of two slots, so a lookup needs two probes at most.
// Inserting into a taken slot pushes the old entry on to its other slot.
void fill_cuckoo_tables() {
    std::fill(std::begin(CuckooKeys), std::end(CuckooKeys), Key(0));
    std::fill(std::begin(CuckooMoves), std::end(CuckooMoves), NoMove);
    for (Piece pc : RealPieces) {
        // Pawn moves cannot be taken back, so they cannot lead to a repetition.
        if (type_of(pc) == Pawn)
            continue;
        // Starting s2 above s1 enters a pair of squares once, since the XOR key is the same in
        // both directions. The stored move therefore runs from the lower to the higher square,
        // whichever way the piece really goes.
        for (Square s1 = SqA1; s1 <= SqH8; ++s1)
            for (Square s2 = s1 + 1; s2 <= SqH8; ++s2) {
                // Attacks are taken on an empty board, so an entry says nothing about pieces
                // standing in between; whoever uses the table has to test the path.
                if (!(attacks_of(type_of(pc), s1, 0) & square_bb(s2)))
                    continue;
                Move move = make_move(s1, s2);
                // The exact change a quiet move makes to the position key: the piece leaves one
                // square, enters the other, and the side to move flips.
                Key key = ZobristPieceSquare[pc][s1] ^ ZobristPieceSquare[pc][s2] ^ ZobristSide;
                int slot = cuckoo_first_slot(key);
                while (true) {
                    std::swap(CuckooKeys[slot], key);
                    std::swap(CuckooMoves[slot], move);
                    // The swap brought out an empty entry, so nothing is left to rehouse.
                    if (move == NoMove)
                        break;
                    // key now holds the evicted entry, which sat in one of its two slots; carry on
                    // with the other one.
                    slot = slot == cuckoo_first_slot(key) ? cuckoo_second_slot(key) : cuckoo_first_slot(key);
                }
            }
    }
}

// Reads an optionally signed decimal number after white space; 0 and false
// when there is none.
bool read_number(const std::string& text, size_t& pos, long long& value) {
    pos = std::min(pos, text.size());
    while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos])))
        ++pos;
    const char* first = text.data() + pos;
    const char* last = text.data() + text.size();
    // std::from_chars takes a minus sign but neither leading white space nor a plus, so both are
    // skipped by hand.
    if (first != last && *first == '+')
        ++first;
    const auto [end, error] = std::from_chars(first, last, value);
    // Also reached when the number does not fit a long long. pos then stays in front of the
    // digits.
    if (error != std::errc()) {
        value = 0;
        return false;
    }
    pos = size_t(end - text.data());
    return true;
}

bool is_blank(char c) { return std::isspace(static_cast<unsigned char>(c)); }

} // namespace

void init_position_tables() {
    XorShift64Star keys(1070372); // fixed seed: identical keys in every run and build
    for (Piece pc : RealPieces)
        for (Square s = SqA1; s <= SqH8; ++s)
            ZobristPieceSquare[pc][s] = keys.next();
    for (Key& key : ZobristEnPassantFile)
        key = keys.next();
    for (Key& key : ZobristCastling)
        key = keys.next();
    ZobristSide = keys.next();
    ZobristNoPawns = keys.next();

    // Must come last: the cuckoo keys are XORs of the piece-square and side keys drawn above.
    fill_cuckoo_tables();
}

Position& Position::set_from_fen(const std::string& fen, bool chess960, PositionState& state, PositionOwner* thread) {
    std::memset(static_cast<void*>(this), 0, sizeof(Position));
    std::memset(static_cast<void*>(&state), 0, sizeof(PositionState));
    current = &state;

    size_t i = 0;
    const size_t n = fen.size();

    // Placement. Pieces that would land off the board or on a taken square
    // are dropped; fen_problem() rejects such text before a search sees it.
    for (int sq = SqA8; i < n && !is_blank(fen[i]); ++i) {
        const char c = fen[i];
        if (c >= '0' && c <= '9')
            sq += c - '0';
        else if (c == '/')
            sq -= 16;
        else if (const char* letter = std::strchr(PieceChars, c); letter && c != ' ') {
            if (sq >= 0 && sq < 64 && is_empty(Square(sq)))
                place_piece(Piece(letter - PieceChars), Square(sq));
            ++sq;
        }
        if (sq < -64 || sq > 128) // keep the walk within int range on long junk
            sq = std::clamp(sq, -64, 128);
    }
    if (i < n)
        ++i;

    toMove = i < n && fen[i] == 'w' ? White : Black;
    i += 2;

    // Castling: a letter counts only when that side's king and the named rook
    // stand on its back rank, so a castling move always finds both pieces.
    for (; i < n && !is_blank(fen[i]); ++i) {
        const char c = fen[i];
        const Color color = std::islower(static_cast<unsigned char>(c)) ? Black : White;
        const char letter = char(std::toupper(static_cast<unsigned char>(c)));
        const Rank back = relative_rank(color, Rank1);
        const Piece rook = make_piece(color, Rook);
        Square rookSquare = NoSquare;
        if (letter == 'K') {
            for (File f = FileH; f >= FileA && rookSquare == NoSquare; --f)
                if (piece_on(make_square(f, back)) == rook)
                    rookSquare = make_square(f, back);
        } else if (letter == 'Q') {
            for (File f = FileA; f <= FileH && rookSquare == NoSquare; ++f)
                if (piece_on(make_square(f, back)) == rook)
                    rookSquare = make_square(f, back);
        } else if (letter >= 'A' && letter <= 'H')
            rookSquare = make_square(File(letter - 'A'), back);
        else
            continue;

        const Bitboard kings = pieces(color, King);
        if (rookSquare != NoSquare && piece_on(rookSquare) == rook && popcount(kings) == 1 && (kings & rank_bits(back)))
            grant_castling(color, rookSquare);
    }
    if (i < n)
        ++i;

    state.enPassant = NoSquare;
    refresh_state(state);

    // En passant: kept only when a capture onto it could be possible.
    Square enPassant = NoSquare;
    const char fileLetter = i < n ? fen[i++] : '-';
    if (fileLetter >= 'a' && fileLetter <= 'h') {
        const File file = File(fileLetter - 'a');
        if (i < n) {
            const char rank = fen[i++];
            const Color us = toMove, them = ~us;
            if (rank == (us == White ? '6' : '3')) {
                const Square e = make_square(file, relative_rank(us, Rank6));
                const Square enemyPawn = e - pawn_push(us);
                const Square enemyStart = e + pawn_push(us);
                const bool bothKings = count(WhiteKing) == 1 && count(BlackKing) == 1;
                const bool capturable = bothKings && (PawnAttackSet[them][e] & pieces(us, Pawn));
                const bool pawnThere = piece_on(enemyPawn) == make_piece(them, Pawn);
                const bool pathEmpty = is_empty(e) && is_empty(enemyStart);
                const bool exposesKing =
                    (state.kingBlockers[us] & square_bb(enemyPawn)) && file_of(e) != file_of(king_square(us));
                if (capturable && pawnThere && pathEmpty && !exposesKing)
                    enPassant = e;
            }
        }
    }

    long long halfmove = 0, fullmove = 0;
    if (read_number(fen, i, halfmove))
        read_number(fen, i, fullmove);
    state.halfmoveClock = int(std::clamp(halfmove, -1000000LL, 1000000LL));
    fullmove = std::clamp(fullmove, 0LL, 1000000LL);
    plyCount = int(std::max(2 * (fullmove - 1), 0LL)) + (toMove == Black);

    isChess960 = chess960;
    ownerThread = thread;
    state.accumulator.status[White] = state.accumulator.status[Black] = NeedsRefresh;

    if (enPassant != NoSquare) {
        state.enPassant = enPassant;
        state.positionKey ^= ZobristEnPassantFile[file_of(enPassant)];
        set_en_passant_predecessor(enPassant - pawn_push(toMove));
        state.prior = &enPassantPredecessor;
    }
    return *this;
}

// Computes check data with the double-stepped pawn taken off the board, then puts it back. With
// king a5, own pawn e5, enemy pawn d5 and enemy rook h5, the current board shows two blockers and
// hence none; without d5, e5 is the single blocker and the capture is found illegal.
void Position::set_en_passant_predecessor(Square doubleSteppedPawn) {
    PositionState& pre = enPassantPredecessor;
    std::memset(static_cast<void*>(&pre), 0, sizeof(PositionState));
    const Piece pawn = piece_on(doubleSteppedPawn);
    lift_piece(doubleSteppedPawn);
    pre.checkers = attackers_of(king_square(~toMove)) & pieces(toMove);
    pre.kingBlockers[White] = slider_blockers(pieces(Black), king_square(White), pre.pinningSliders[Black]);
    pre.kingBlockers[Black] = slider_blockers(pieces(White), king_square(Black), pre.pinningSliders[White]);
    place_piece(pawn, doubleSteppedPawn);
}

// "KBPKN" with White strong splits at the second K into "KBP" and "kn" and gives
// "8/kn6/8/8/8/8/KBP5/8". The second and seventh ranks keep pawns off the end ranks.
Position& Position::set_from_code(const std::string& code, Color strongColor, PositionState& state) {
    const size_t secondKing = code.find('K', 1);
    std::string weak = code.substr(std::min(secondKing, code.size()));
    std::string strong = code.substr(0, std::min(code.find('v'), secondKing));
    std::string& lowered = strongColor == White ? weak : strong;
    std::transform(lowered.begin(), lowered.end(), lowered.begin(), [](char c) { return char(std::tolower(c)); });

    const std::string fen = "8/" + weak + char('0' + 8 - int(weak.size())) + "/8/8/8/8/" + strong
                            + char('0' + 8 - int(strong.size())) + "/8 w - - 0 10";
    return set_from_fen(fen, false, state, nullptr);
}

// King and rook must already be on the board and current must be set. The position key is not
// updated, so refresh_state has to follow.
void Position::grant_castling(Color c, Square rookSquare) {
    const Square king = king_square(c);
    const CastleRights right = c & (king < rookSquare ? KingSide : QueenSide);
    current->castleRights |= right;
    rightsLostOnSquare[king] |= right;
    rightsLostOnSquare[rookSquare] |= right;
    castleRookSquare[right] = rookSquare;

    const Square kingTarget = relative_square(c, right & KingSide ? SqG1 : SqC1);
    const Square rookTarget = relative_square(c, right & KingSide ? SqF1 : SqD1);
    // Squares that must be empty: f1 and g1 for White's ordinary king side, b1, c1 and d1 for the
    // queen side. King and rook are taken out because in Chess960 one may stand on the other's
    // way.
    castleClearPath[right] = (BetweenSet[rookSquare][rookTarget] | BetweenSet[king][kingTarget])
                             & ~(square_bb(king) | square_bb(rookSquare));
}

// Blockers of both colours are returned: those of the king's colour are pinned, the others can
// give a discovered check. pinners is only added to, so callers clear it first.
Bitboard Position::slider_blockers(Bitboard sliders, Square s, Bitboard& pinners) const {
    Bitboard blockers = 0;
    Bitboard snipers =
        sliders & ((StepAttacks[Rook][s] & pieces(Rook, Queen)) | (StepAttacks[Bishop][s] & pieces(Bishop, Queen)));
    // Sliders aimed at s are not counted as blockers of one another.
    const Bitboard occupancy = pieces() ^ snipers;
    const Bitboard ownPieces = is_empty(s) ? 0 : pieces(color_of(piece_on(s)));

    while (snipers) {
        const Square sniper = pop_lsb(snipers);
        const Bitboard between = BetweenSet[s][sniper] & occupancy;
        if (between && !more_than_one(between)) {
            blockers |= between;
            if (between & ownPieces)
                pinners |= square_bb(sniper);
        }
    }
    return blockers;
}

void Position::refresh_check_data(PositionState& s) const {
    s.pinningSliders[White] = s.pinningSliders[Black] = 0;
    s.kingBlockers[White] = slider_blockers(pieces(Black), king_square(White), s.pinningSliders[Black]);
    s.kingBlockers[Black] = slider_blockers(pieces(White), king_square(Black), s.pinningSliders[White]);

    const Square king = king_square(~toMove);
    // Seen from the enemy king with its own colour's pawn attacks, these are the squares from
    // which our pawns would attack it.
    s.checkingSquares[Pawn] = PawnAttackSet[~toMove][king];
    s.checkingSquares[Knight] = StepAttacks[Knight][king];
    s.checkingSquares[Bishop] = attacks_of<Bishop>(king, pieces());
    s.checkingSquares[Rook] = attacks_of<Rook>(king, pieces());
    s.checkingSquares[Queen] = s.checkingSquares[Bishop] | s.checkingSquares[Rook];
    s.checkingSquares[King] = 0;
}

// castleRights and enPassant are inputs here and must be set beforehand, as must toMove.
void Position::refresh_state(PositionState& s) const {
    s.pawnHash = ZobristNoPawns;
    s.materialHash = 0;
    s.positionKey = 0;
    s.pieceMaterial[White] = s.pieceMaterial[Black] = DrawValue;

    // Without exactly one king per side there is no check data to compute;
    // such a position is only ever inspected, never searched.
    if (count(WhiteKing) == 1 && count(BlackKing) == 1) {
        s.checkers = attackers_of(king_square(toMove)) & pieces(~toMove);
        refresh_check_data(s);
    } else {
        s.checkers = 0;
        std::fill(std::begin(s.kingBlockers), std::end(s.kingBlockers), Bitboard(0));
        std::fill(std::begin(s.pinningSliders), std::end(s.pinningSliders), Bitboard(0));
        std::fill(std::begin(s.checkingSquares), std::end(s.checkingSquares), Bitboard(0));
    }

    for (Bitboard b = pieces(); b;) {
        const Square sq = pop_lsb(b);
        const Piece pc = piece_on(sq);
        s.positionKey ^= ZobristPieceSquare[pc][sq];
        if (type_of(pc) == Pawn)
            s.pawnHash ^= ZobristPieceSquare[pc][sq];
        else if (type_of(pc) != King)
            s.pieceMaterial[color_of(pc)] += PieceWorth[Mg][pc];
    }
    if (s.enPassant != NoSquare)
        s.positionKey ^= ZobristEnPassantFile[file_of(s.enPassant)];
    if (toMove == Black)
        s.positionKey ^= ZobristSide;
    s.positionKey ^= ZobristCastling[s.castleRights];

    // k counts pieces and is not a board square: two white knights contribute entries 0 and 1, so
    // the hash depends on the material alone.
    for (Piece pc : RealPieces)
        for (int k = 0; k < std::min(count(pc), int(SquareCount)); ++k)
            s.materialHash ^= ZobristPieceSquare[pc][k];
}

std::string Position::to_fen() const {
    std::ostringstream fen;
    for (Rank r = Rank8; r >= Rank1; --r) {
        for (File f = FileA; f <= FileH; ++f) {
            int empty = 0;
            // Shares f with the outer loop, which then steps over the piece printed below. A lone
            // king on the e-file gives 4, K, 3; f ends past the h-file and no further piece is
            // read.
            for (; f <= FileH && is_empty(make_square(f, r)); ++f)
                ++empty;
            if (empty)
                fen << empty;
            if (f <= FileH)
                fen << PieceChars[piece_on(make_square(f, r))];
        }
        if (r > Rank1)
            fen << '/';
    }

    fen << (toMove == White ? " w " : " b ");
    constexpr CastleRights order[] = {WhiteKingSide, WhiteQueenSide, BlackKingSide, BlackQueenSide};
    constexpr char letters[] = "KQkq";
    for (int k = 0; k < 4; ++k)
        if (can_castle(order[k]))
            fen << (isChess960 ? char((k < 2 ? 'A' : 'a') + file_of(castleRookSquare[order[k]])) : letters[k]);
    if (!can_castle(AnyCastling))
        fen << '-';

    if (en_passant() == NoSquare)
        fen << " - ";
    else
        fen << ' ' << format_square(en_passant()) << ' ';
    fen << halfmove_clock() << ' ' << 1 + (plyCount - (toMove == Black)) / 2;
    return fen.str();
}

// Flips the board top to bottom and swaps the colours by editing the FEN. The current record is
// reused and cleared, so its link to earlier plies is lost.
void Position::mirror_colors() {
    std::istringstream fields(to_fen());
    std::string mirrored, token;
    for (int r = 0; r < 8; ++r) {
        std::getline(fields, token, r < 7 ? '/' : ' ');
        // Ranks arrive from 8 down to 1 and are put in front, which reverses them; the first one
        // read ends up last and gets the space.
        mirrored.insert(0, token + (r == 0 ? " " : "/"));
    }
    fields >> token;
    mirrored += token == "w" ? "B " : "W ";
    fields >> token;
    mirrored += token + " ";
    // Swapping case recolours pieces and castling letters and lowers the side letter. It runs
    // before the en-passant field is added, whose file letter must stay lower case.
    std::transform(mirrored.begin(), mirrored.end(), mirrored.begin(), [](char c) {
        return std::islower(static_cast<unsigned char>(c)) ? char(std::toupper(c)) : char(std::tolower(c));
    });
    fields >> token;
    if (token.size() == 2)
        token[1] = token[1] == '3' ? '6' : '3';
    mirrored += token;
    std::getline(fields, token);
    mirrored += token;

    set_from_fen(mirrored, isChess960, *current, ownerThread);
}

std::ostream& operator<<(std::ostream& os, const Position& pos) {
    const char* const separator = "\n +---+---+---+---+---+---+---+---+\n";
    os << separator;
    for (Rank r = Rank8; r >= Rank1; --r) {
        for (File f = FileA; f <= FileH; ++f)
            os << " | " << PieceChars[pos.piece_on(make_square(f, r))];
        os << " | " << (1 + r) << separator;
    }
    os << "   a   b   c   d   e   f   g   h\n"
       << "\nFen: " << pos.to_fen() << "\nKey: " << std::hex << std::uppercase << std::setfill('0') << std::setw(16)
       << pos.hash_key() << std::dec << std::nouppercase << std::setfill(' ') << "\nCheckers: ";
    for (Bitboard b = pos.checkers(); b;)
        os << format_square(pop_lsb(b)) << " ";
    return os;
}
