#include "tablebases/display.h"

#include <iomanip>
#include <sstream>

#include "position/position.h"
#include "tablebases/probe.h"
#include "tablebases/registry.h"

namespace Syzygy {

std::string tablebase_display_lines(const Position& pos) {
    if (LargestTableSize < pos.count_all() || pos.can_castle(AnyCastling))
        return {};

    PositionState st;
    Position scratch;
    scratch.set_from_fen(pos.to_fen(), pos.is_chess960(), st, pos.owner_thread());
    ProbeStatus wdlStatus, dtzStatus;
    const WdlScore wdl = wdl_probe(scratch, wdlStatus);
    const int dtz = dtz_probe(scratch, dtzStatus);

    std::ostringstream out;
    out << "\nTablebases WDL: " << std::setw(4) << wdl_text(wdl) << " (" << status_text(wdlStatus) << ")"
        << "\nTablebases DTZ: " << std::setw(4) << dtz << " (" << status_text(dtzStatus) << ")";
    return out.str();
}

} // namespace Syzygy
