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
void set_up_console();

} // namespace Platform
