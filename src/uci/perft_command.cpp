/*
 * Counts the legal move paths to a given depth and prints the total.
 */
#include "uci/perft_command.h"

#include <iostream>
#include <string>

#include "movegen/perft.h"
#include "uci/sync_out.h"

void go_perft_command(std::istringstream& is, Position& pos) {
    int depth = 0;
    std::string token;
    // A later perft overrides an earlier one; an unreadable depth ends the command without output.
    while (is >> token)
        if (token == "perft" && !(is >> depth))
            return;
    if (depth <= 0)
        return;
    const uint64_t nodes = perft(pos, depth);
    std::cout << SyncOut::Begin << "\nNodes searched: " << nodes << "\n" << SyncOut::End;
}
