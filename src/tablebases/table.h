// One tablebase table (a WDL or a DTZ file of one material) as the registry
// holds it: material facts from its code, and the parsed file once mapped.
#pragma once

#include <atomic>
#include <string>

#include "core/types.h"
#include "platform/mapped_file.h"
#include "tablebases/compressed_subtable.h"
#include "tablebases/tb_types.h"

namespace Syzygy {

// Material of a table in its own orientation: the first-named side is white.
struct TableMaterial {
    std::string code; // such as "KRPvKR"
    int piece_count = 0;
    int count_of[PieceCount] = {};
    bool has_pawns = false;
    bool has_unique_pieces = false; // some side has exactly one piece of a non-king type
    bool symmetric = false;         // both sides have the same pieces
    int pawn_count[2] = {};         // leading side first

    // Both sides have pawns.
    bool pawns_on_both_sides() const { return pawn_count[0] > 0 && pawn_count[1] > 0; }
};

// Parses a code of piece letters such as "KQvKR"; false if it is malformed.
bool material_from_code(const std::string& code, TableMaterial& material);

struct Table {
    TableKind kind = TableKind::Wdl;
    // Set once the file has been looked for (and, if usable, mapped and parsed).
    std::atomic<bool> ready{false};
    Key key = 0;  // material key with the first-named side as white
    Key key2 = 0; // the same with the colours swapped
    TableMaterial material;
    std::string path; // of the mapped file, for messages
    Platform::MappedFile file;
    // Set when a probe found the mapped file unreadable or its data
    // inconsistent (the file changed on disk, or a read failed): the table is
    // not read again. The mapping stays until the next setup, as other
    // threads may still be reading it.
    std::atomic<bool> dropped{false};
    // [side to move][leading pawn file]; DTZ tables use side 0 only, pawnless tables file 0 only.
    CompressedSubtable subtable[2][4];

    int sides() const { return kind == TableKind::Wdl && !material.symmetric ? 2 : 1; }
    int files() const { return material.has_pawns ? 4 : 1; }
};

} // namespace Syzygy
