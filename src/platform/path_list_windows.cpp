#include "platform/path_list.h"

namespace Platform {

const std::string_view PathListSeparators = ";";

} // namespace Platform
