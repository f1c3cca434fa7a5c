// The console streams as the command loop and the locked writer use them.
#pragma once

namespace Platform {

// Called once at start-up, before anything reads or writes the console.
// Standard input then delivers the bytes the controller sent, except that a
// CR LF line end reads as LF alone; standard output keeps what is written
// until a flush, so each locked reply leaves in one write.
//
// Linux has both already (the command loop takes a CR for a blank). Windows
// reads in binary mode, since the C runtime's text mode would end the input
// at the first Ctrl-Z byte, and drops the CR of each CR LF pair itself; and
// it gives standard output a buffer, which the C runtime otherwise flushes
// after every single write call (output stays text, lines ending in CR LF).
//
// WebAssembly has no console: standard input holds the lines the controller
// sends (quillon_send in console_wasm.cpp), and standard output already goes
// to the controller a line at a time.
void set_up_console();

// A build whose search runs on the command loop's thread (the single-threaded
// WebAssembly engine, see threads/worker_thread.h) cannot wait in a read: it
// waits with these before it reads, and lets the system deliver input. No
// other build calls them.
//
// Returns once a whole line, or the end of input, waits on standard input.
void wait_for_input();
// Whether a whole line, or the end of input, waits now. Every few
// milliseconds it first lets the system deliver input that has arrived.
bool input_waiting();

} // namespace Platform
