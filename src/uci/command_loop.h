// The protocol command loop.
#pragma once

#include <string>

#include "uci/identification.h"

// Runs the program's arguments once as one command line, or reads commands
// from standard input until "quit" or the end of input.
void run_command_loop(int argc, char* argv[]);

// Resets the game state between games ("ucinewgame", "Clear Hash").
void new_game();

// Registers the tablebases found along `paths` and says how many, unless
// the path names no folder.
void load_tablebases(const std::string& paths);
