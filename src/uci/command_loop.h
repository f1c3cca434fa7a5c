// The protocol command loop.
#pragma once

class Engine;

// Runs the program's arguments once as one command line, or reads commands
// from standard input until "quit" or the end of input.
void run_command_loop(Engine& engine, int argc, char* argv[]);
