#include "platform/console.h"
#include "uci/command_loop.h"
#include "uci/engine.h"

int main(int argc, char* argv[]) {
    Platform::set_up_console();
    Engine engine;
    engine.start(argc, argv);
    run_command_loop(engine, argc, argv);
    engine.stop();
    return 0;
}
