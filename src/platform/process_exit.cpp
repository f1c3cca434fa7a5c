/*
 * Flushes by hand, since std::_Exit skips the destructors that would do it.
 */
#include "platform/process_exit.h"

#include <cstdlib>
#include <iostream>

void exit_at_once(int code) {
    std::cout.flush();
    std::cerr.flush();
    std::_Exit(code);
}
