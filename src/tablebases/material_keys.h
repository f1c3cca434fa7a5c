// Material keys of a table code, as positions compute them.
#pragma once

#include <string>

#include "core/types.h"

namespace Syzygy {

// Material key of the code's material with its first-named side as white
// (`key`) and as black (`key2`).
void material_keys(const std::string& code, Key& key, Key& key2);

} // namespace Syzygy
