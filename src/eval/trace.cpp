#include "eval/trace.h"

namespace Eval {

Score TraceTable[TraceTermCount][ColorCount];

} // namespace Eval
