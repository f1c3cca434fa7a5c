#include "uci/go_command.h"

#include <string>

#include "search/time_manager.h"
#include "threads/thread_pool.h"
#include "uci/position_command.h"

namespace {

template <typename T>
bool read_number(std::istringstream& is, T& field) {
    if (is >> field)
        return true;
    field = 0;
    return false;
}

} // namespace

GoRequest parse_go(std::istringstream& is, const Position& pos) {
    GoRequest request;
    SearchLimits& limits = request.limits;
    limits.start_time = now_ms();

    for (std::string word; is >> word;) {
        bool ok = true;
        if (word == "searchmoves")
            while (is >> word)
                limits.searchmoves.push_back(to_move(pos, word));
        else if (word == "wtime")
            ok = read_number(is, limits.time[White]);
        else if (word == "btime")
            ok = read_number(is, limits.time[Black]);
        else if (word == "winc")
            ok = read_number(is, limits.inc[White]);
        else if (word == "binc")
            ok = read_number(is, limits.inc[Black]);
        else if (word == "movestogo")
            ok = read_number(is, limits.movestogo);
        else if (word == "depth")
            ok = read_number(is, limits.depth);
        else if (word == "nodes")
            ok = read_number(is, limits.nodes);
        else if (word == "movetime")
            ok = read_number(is, limits.movetime);
        else if (word == "mate")
            ok = read_number(is, limits.mate);
        else if (word == "perft")
            ok = read_number(is, limits.perft);
        else if (word == "infinite")
            limits.infinite = 1;
        else if (word == "ponder")
            request.ponder = true;
        if (!ok)
            break;
    }
    return request;
}

void go_command(std::istringstream& is, Position& pos, StateListPtr& states) {
    const GoRequest request = parse_go(is, pos);
    Threads.start_search(pos, states, request.limits, request.ponder);
}
