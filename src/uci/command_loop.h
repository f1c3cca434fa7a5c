// The protocol command loop.
#pragma once

#include "uci/identification.h"

// Runs the program's arguments once as one command line, or reads commands
// from standard input until "quit" or the end of input.
void run_command_loop(int argc, char* argv[]);

// Resets the game state between games ("ucinewgame", "Clear Hash").
void new_game();
