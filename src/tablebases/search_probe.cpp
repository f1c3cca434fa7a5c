#include "tablebases/search_probe.h"

#include "tablebases/probe.h"
#include "tablebases/root_ranking.h"

namespace Syzygy {

SearchProbe probe_tables_in_search(Position& pos, int ply, bool rule50) {
    SearchProbe result;
    result.probed = true;
    ProbeStatus status;
    const WdlScore wdl = wdl_probe(pos, status);
    if (status == Failed)
        return result;

    result.hit = true;
    const int drawScore = rule50 ? 1 : 0;
    if (wdl < -drawScore) {
        result.value = Value(ply - (MateInMaxPlyValue - 1));
        result.bound = ProbeBound::Upper;
    } else if (wdl > drawScore) {
        result.value = Value(MateInMaxPlyValue - 1 - ply);
        result.bound = ProbeBound::Lower;
    } else {
        result.value = Value(2 * wdl * drawScore);
        result.bound = ProbeBound::Exact;
    }
    return result;
}

} // namespace Syzygy
