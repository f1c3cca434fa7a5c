#include "tablebases/table_probe.h"

#include "platform/fault_guard.h"
#include "position/position.h"
#include "tablebases/registry.h"
#include "tablebases/table_read.h"

namespace Syzygy {

int table_probe(const Position& pos, TableKind kind, WdlScore wdl, ProbeStatus& status) {
    if (pos.count_all() == 2)
        return 0;

    if (pos.count_all() > MaxTablePieces) {
        status = Failed;
        return 0;
    }
    const Key key = pos.material_hash();
    Table* table = find_table(key, kind);
    if (!table || !map_table(*table)) {
        status = Failed;
        return 0;
    }

    // The table stores its first-named side as white; a position holding that
    // material with the colours reversed is seen with colours swapped and the
    // board mirrored. Symmetric tables store white to move only.
    const bool flip = key != table->key || (table->key == table->key2 && pos.side_to_move() == Black);
    TableView view;
    view.side_to_move = Color(pos.side_to_move() ^ flip);
    for (Bitboard b = pos.pieces(); b;) {
        const Square s = pop_lsb(b);
        view.piece[view.count] = flip ? flip_color(pos.piece_on(s)) : pos.piece_on(s);
        view.square[view.count++] = flip ? flip_rank(s) : s;
    }
    // The file may have changed on disk since it was mapped: a read that
    // faults, or data that leads nowhere, drops the table.
    int value = 0;
    if (!Platform::guarded([&] { value = read_table(*table, view, wdl, status); })) {
        drop_table(*table, true);
        status = Failed;
        return 0;
    }
    if (status == Failed)
        drop_table(*table, false);
    return value;
}

} // namespace Syzygy
