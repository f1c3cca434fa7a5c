#include "tablebases/table_file.h"

#include <cstring>

#include "tablebases/byte_order.h"
#include "tablebases/index_tables.h"

namespace Syzygy {

namespace {

// Sequential reader over the mapped bytes. A read past the end marks the
// reader failed; failed reads yield zero and null.
class ByteReader {
public:
    ByteReader(const uint8_t* base, uint64_t size) : base(base), size(size) {}

    bool ok() const { return good; }

    const uint8_t* take(uint64_t n) {
        // pos never exceeds size, so the subtraction cannot wrap; comparing pos + n with size
        // could overflow for a huge n.
        if (!good || n > size - pos) {
            good = false;
            return nullptr;
        }
        const uint8_t* p = base + pos;
        pos += n;
        return p;
    }
    uint8_t byte() {
        const uint8_t* p = take(1);
        return p ? *p : 0;
    }
    uint16_t le16() {
        const uint8_t* p = take(2);
        return p ? read_le16(p) : 0;
    }
    uint32_t le32() {
        const uint8_t* p = take(4);
        return p ? read_le32(p) : 0;
    }
    void align(uint64_t alignment) {
        // Alignment counts from the start of the file: at pos 13, an alignment of 2 skips 1 byte
        // and one of 64 skips 51.
        uint64_t padding = (alignment - pos % alignment) % alignment;
        take(padding);
    }

private:
    const uint8_t* base;
    uint64_t size;
    uint64_t pos = 0;
    bool good = true;
};

// The file's piece list must name exactly the table's material, with the
// leading pawns first (then the other side's pawns when both sides have
// some): the indexing relies on it to find every piece.
bool pieces_match_material(const CompressedSubtable& d, const TableMaterial& m, Piece lead_pawn) {
    int count[PieceCount] = {};
    for (int i = 0; i < m.piece_count; ++i)
        ++count[d.pieces[i]];
    for (int p = 0; p < PieceCount; ++p)
        if (count[p] != m.count_of[p])
            return false;
    if (!m.has_pawns)
        return true;

    // pawn_count[0] belongs to the leading side, so this also rejects a file that starts with the
    // pawns of the other side when the counts differ.
    if (type_of(lead_pawn) != Pawn || m.count_of[lead_pawn] != m.pawn_count[0])
        return false;
    for (int i = 0; i < m.pawn_count[0]; ++i)
        if (d.pieces[i] != lead_pawn)
            return false;
    for (int i = m.pawn_count[0]; i < m.pawn_count[0] + m.pawn_count[1]; ++i)
        if (d.pieces[i] != flip_color(lead_pawn))
            return false;
    return true;
}

// Splits the piece list into groups and gives each group its factor in the
// mixed-radix index, in the order the file asks for.
bool compute_groups(CompressedSubtable& d, const TableMaterial& m, int file) {
    const bool pp = m.pawns_on_both_sides();
    // Without pawns the first group takes three pieces, or just two when no side has a unique one.
    // With pawns it is simply the run of leading pawns.
    const int first_len = m.has_pawns ? 0 : m.has_unique_pieces ? 3 : 2;

    int n = 0;
    d.group_len[0] = 1;
    for (int i = 1; i < m.piece_count; ++i) {
        if (first_len - i > 0 || d.pieces[i] == d.pieces[i - 1])
            ++d.group_len[n];
        else
            d.group_len[++n] = 1;
    }
    // A zero length ends the list, and n is now the number of groups; table_size and read_table
    // both stop at this zero.
    d.group_len[++n] = 0;

    // An order is the place of a group in the radix sequence. Without pawns on both sides the
    // second order must be 15, a value that k, which stays below n, cannot match.
    if (d.order[0] >= n || (pp ? d.order[1] >= n || d.order[1] == d.order[0] : d.order[1] != 15))
        return false;

    int next = pp ? 2 : 1;
    // Squares left for the remaining groups, once the first group and, with pawns on both sides,
    // the second have taken theirs.
    int free = 64 - d.group_len[0] - (pp ? d.group_len[1] : 0);
    uint64_t factor = 1;
    // Each group's factor is the product of the sizes of the groups placed before it. For KQQvK
    // the groups are 2 and 2; with order[0] at 0 their factors are 1 and 462, and the second has
    // binomial(62, 2) = 1891 placements, 873642 positions in all.
    for (int k = 0; next < n || k == d.order[0] || k == d.order[1]; ++k) {
        if (k >= n)
            return false;
        if (k == d.order[0]) {
            d.group_factor[0] = factor;
            factor *= m.has_pawns ? LeadPawnSpan[d.group_len[0]][file] : m.has_unique_pieces ? 31332 : 462;
        } else if (k == d.order[1]) {
            d.group_factor[1] = factor;
            // Pawns stand on 48 squares at most, less those the leading pawns occupy.
            factor *= binomial(48 - d.group_len[0], d.group_len[1]);
        } else {
            d.group_factor[next] = factor;
            factor *= binomial(free, d.group_len[next]);
            free -= d.group_len[next];
            ++next;
        }
    }
    // The slot of the terminator holds the full product, which is the number of positions
    // table_size returns.
    d.group_factor[n] = factor;
    return factor > 0;
}

uint64_t table_size(const CompressedSubtable& d) {
    int n = 0;
    while (d.group_len[n])
        ++n;
    return d.group_factor[n];
}

bool read_subtable_header(ByteReader& r, CompressedSubtable& d) {
    d.flags = r.byte();
    if (d.single_valued()) {
        d.single_value = r.byte();
        return r.ok();
    }
    const int block_size_log = r.byte();
    const int span_log = r.byte();
    const uint64_t padding = r.byte();
    d.block_count = r.le32();
    d.longest = r.byte();
    d.shortest = r.byte();
    if (!r.ok() || block_size_log > 31 || span_log > 62 || d.longest < d.shortest)
        return false;
    d.block_size = uint64_t(1) << block_size_log;
    d.span = uint64_t(1) << span_log;
    d.block_length_count = d.block_count + padding;

    d.lowest.resize(d.longest - d.shortest + 1);
    for (auto& code : d.lowest)
        code = r.le16();
    d.symbol_count = r.le16();
    d.symbols.resize(3 * uint64_t(d.symbol_count));
    if (const uint8_t* symbols = r.take(d.symbols.size()))
        std::memcpy(d.symbols.data(), symbols, d.symbols.size());
    if (d.symbol_count & 1)
        r.byte();
    return r.ok() && d.symbol_count > 0 && prepare_decoding(d);
}

// DTZ value maps: four lists per file, bytes or 16-bit entries.
bool read_value_maps(ByteReader& r, CompressedSubtable& d) {
    const bool wide = d.flags & WideMapFlag;
    if (wide)
        r.align(2);
    for (auto& list : d.value_map) {
        const uint64_t count = wide ? r.le16() : r.byte();
        // Taking zero bytes yields the current position, or null after a failure. The count is not
        // kept, so map_dtz_value checks its index against file_end instead.
        list = r.take(0);
        r.take(count * (wide ? 2 : 1));
    }
    return r.ok();
}

} // namespace

bool parse_table_file(Table& t) {
    const TableMaterial& m = t.material;
    const bool pp = m.pawns_on_both_sides();
    const int sides = t.sides(), files = t.files();
    ByteReader r(t.file.data, t.file.size);
    r.take(4); // magic
    r.byte();  // table flags, not needed

    for (int f = 0; f < files; ++f) {
        // The low four bits belong to side 0 and the high four to side 1, for the orders as well
        // as for the pieces.
        const uint8_t order_a = r.byte();
        const uint8_t order_b = pp ? r.byte() : 0xFF;
        for (int side = 0; side < sides; ++side) {
            const int shift = side ? 4 : 0;
            t.subtable[side][f].order[0] = (order_a >> shift) & 15;
            t.subtable[side][f].order[1] = (order_b >> shift) & 15;
        }
        for (int i = 0; i < m.piece_count; ++i) {
            const uint8_t b = r.byte();
            for (int side = 0; side < sides; ++side)
                t.subtable[side][f].pieces[i] = Piece(side ? b >> 4 : b & 15);
        }
    }
    if (!r.ok())
        return false;

    const Piece lead_pawn = t.subtable[0][0].pieces[0];
    for (int f = 0; f < files; ++f)
        for (int side = 0; side < sides; ++side) {
            CompressedSubtable& d = t.subtable[side][f];
            // The groups must be ready before the sparse index is read, since its length depends
            // on table_size.
            if (!pieces_match_material(d, m, lead_pawn) || !compute_groups(d, m, f))
                return false;
        }

    r.align(2);
    for (int f = 0; f < files; ++f)
        for (int side = 0; side < sides; ++side)
            if (!read_subtable_header(r, t.subtable[side][f]))
                return false;

    if (t.kind == TableKind::Dtz)
        for (int f = 0; f < files; ++f)
            if ((t.subtable[0][f].flags & MappedFlag) && !read_value_maps(r, t.subtable[0][f]))
                return false;

    r.align(2);
    for (int f = 0; f < files; ++f)
        for (int side = 0; side < sides; ++side) {
            CompressedSubtable& d = t.subtable[side][f];
            if (d.single_valued())
                continue;
            // Rounded up, so a last partial span has its entry too: 1000 positions with a span of
            // 256 need 4 entries of 6 bytes.
            d.sparse_index_length = (table_size(d) + d.span - 1) / d.span;
            d.sparse_index = r.take(6 * d.sparse_index_length);
        }
    for (int f = 0; f < files; ++f)
        for (int side = 0; side < sides; ++side) {
            CompressedSubtable& d = t.subtable[side][f];
            if (!d.single_valued())
                d.block_lengths = r.take(2 * d.block_length_count);
        }
    for (int f = 0; f < files; ++f)
        for (int side = 0; side < sides; ++side) {
            CompressedSubtable& d = t.subtable[side][f];
            // Set for single-valued subtables as well, because their DTZ value can still go
            // through a value map.
            d.file_end = t.file.data + t.file.size;
            if (d.single_valued())
                continue;
            r.align(64);
            d.data = r.take(d.block_count * d.block_size);
        }
    return r.ok();
}

} // namespace Syzygy
