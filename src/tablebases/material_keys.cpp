#include "tablebases/material_keys.h"

#include "position/position.h"

namespace Syzygy {

void material_keys(const std::string& code, Key& key, Key& key2) {
    PositionState state;
    Position pos;
    key = pos.set_from_code(code, White, state).material_hash();
    key2 = pos.set_from_code(code, Black, state).material_hash();
}

} // namespace Syzygy
