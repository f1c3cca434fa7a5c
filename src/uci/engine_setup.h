// Process start-up and shut-down around the command loop.
#pragma once

// Prints the identification line, records the program paths and builds every
// process-wide table, each step finishing before the next.
void start_engine(int argc, char* argv[]);

// Releases what start_engine set up; the debug log is closed last.
void stop_engine();
