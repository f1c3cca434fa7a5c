// The console program: identification text and the protocol command loop.
#pragma once

#include <string>

// "Quillon <DDMMYY>" followed by the author line (for the uci reply) or
// " by ..." (for the start-up banner).
std::string engine_name(bool for_uci);

// Runs the program's arguments once as a command line, or reads commands from
// standard input until "quit" or end of input.
void run_command_loop(int argc, char* argv[]);
