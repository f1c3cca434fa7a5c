// The end of the process on a fatal error.
#pragma once

// Flushes the console streams (and with them the debug log), then ends the
// process at once with `code`. No destructor or exit handler runs: search
// threads may still be working on the global tables.
[[noreturn]] void exit_at_once(int code);
