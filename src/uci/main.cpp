/*
 * Runs console set-up, engine start, the command loop and shut-down, in that order.
 */
#include "platform/console.h"
#include "uci/command_loop.h"
#include "uci/engine_setup.h"

int main(int argc, char* argv[]) {
    Platform::set_up_console();
    start_engine(argc, argv);
    run_command_loop(argc, argv);
    stop_engine();
    return 0;
}
