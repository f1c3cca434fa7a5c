/*
 * Maps probe results to fixed texts for display. Any value outside the enums gives "None", and the
 * returned strings are literals, so callers must not free them.
 */
#include "tablebases/tb_types.h"

namespace Syzygy {

const char* wdl_text(int wdl) {
    switch (wdl) {
    case Loss: return "Loss";
    case BlessedLoss: return "Blessed loss";
    case Draw: return "Draw";
    case CursedWin: return "Cursed win";
    case Win: return "Win";
    default: return "None";
    }
}

const char* status_text(int status) {
    switch (status) {
    case Failed: return "Failed";
    case Success: return "Success";
    case OpponentSide: return "Probed opponent side";
    case ZeroingBestMove: return "Best move zeroes DTZ";
    default: return "None";
    }
}

} // namespace Syzygy
