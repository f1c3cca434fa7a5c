#include "tablebases/probe.h"

namespace Syzygy {

int ProbeCardinality = 0;
int ProbeDepthSetting = 0;
bool RespectRule50 = true;
bool RootInTablebase = false;

WdlScore wdl_probe(Position&, ProbeStatus& status) {
    status = Failed;
    return Draw;
}

void tablebase_rank_root(Position&, RootMoves&) {
    RootInTablebase = false;
    ProbeCardinality = 0;
}

} // namespace Syzygy
