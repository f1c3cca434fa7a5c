// Standard input as the command loop reads it.
#pragma once

namespace Platform {

// Makes standard input deliver the bytes the controller sent, except that a
// CR LF line end reads as LF alone. Called once at start-up, before anything
// reads standard input. Linux passes the bytes through as they are (the
// command loop takes a CR for a blank). Windows reads in binary mode, since
// the C runtime's text mode would end the input at the first Ctrl-Z byte, and
// drops the CR of each CR LF pair itself.
void set_up_console_input();

} // namespace Platform
