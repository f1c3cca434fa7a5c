#include "uci/eval_report.h"

#include <iomanip>
#include <sstream>

#include "eval/thread_context.h"
#include "eval/trace.h"
#include "nnue/evaluate.h"
#include "nnue/evaluate_network.h"
#include "position/position.h"

namespace Eval {

namespace {

struct ReportRow {
    const char* label;
    TraceTerm term;
};

constexpr ReportRow ReportRows[] = {
    {"    Material | ", MaterialTerm}, {"   Imbalance | ", ImbalanceTerm}, {"       Pawns | ", PawnsTerm},
    {"     Knights | ", KnightsTerm},  {"     Bishops | ", BishopsTerm},   {"       Rooks | ", RooksTerm},
    {"      Queens | ", QueensTerm},   {"    Mobility | ", MobilityTerm},  {" King safety | ", KingSafetyTerm},
    {"     Threats | ", ThreatsTerm},  {"      Passed | ", PassedTerm},    {"       Space | ", SpaceTerm},
    {"    Winnable | ", WinnableTerm},
};

constexpr const char* Separator = " ------------+-------------+-------------+------------\n";

double to_pawns(int v) { return v / double(PawnValueEg); }

void write_score(std::ostream& os, Score s) {
    os << std::setw(5) << to_pawns(score_mg(s)) << " " << std::setw(5) << to_pawns(score_eg(s));
}

// Rows that hold one white's-view total have no per-colour cells.
bool whole_board_term(TraceTerm t) {
    return t == MaterialTerm || t == ImbalanceTerm || t == WinnableTerm || t == TotalTerm;
}

void write_row(std::ostream& os, const char* label, TraceTerm t) {
    os << label;
    if (whole_board_term(t)) {
        os << " ----  ---- |  ----  ---- | ";
        write_score(os, TraceTable[t][White]);
    } else {
        write_score(os, TraceTable[t][White]);
        os << " | ";
        write_score(os, TraceTable[t][Black]);
        os << " | ";
        write_score(os, TraceTable[t][White] - TraceTable[t][Black]);
    }
    os << "\n";
}

Value white_view(const Position& pos, Value v) { return pos.side_to_move() == White ? v : -v; }

} // namespace

std::string trace_evaluation(const Position& pos) {
    if (pos.checkers())
        return "Final evaluation: none (in check)";

    std::ostringstream os;
    os << std::showpoint << std::noshowpos << std::fixed << std::setprecision(2);

    for (auto& row : TraceTable)
        row[White] = row[Black] = ZeroScore;
    thread_context(pos).contempt = ZeroScore;

    const Value v = traced_classical_value(pos);

    os << "     Term    |    White    |    Black    |    Total   \n"
       << "             |   MG    EG  |   MG    EG  |   MG    EG \n"
       << Separator;
    for (const ReportRow& row : ReportRows)
        write_row(os, row.label, row.term);
    os << Separator;
    write_row(os, "       Total | ", TotalTerm);

    os << "\nClassical evaluation: " << to_pawns(white_view(pos, v)) << " (white side)\n";

    if (nnueEnabled)
        os << "\nNNUE evaluation:      " << to_pawns(white_view(pos, NNUE::evaluate_network(pos))) << " (white side)\n";

    os << "\nFinal evaluation:     " << to_pawns(white_view(pos, evaluate(pos))) << " (white side)\n";
    return os.str();
}

} // namespace Eval
