#include <iostream>

#include "threads/transposition_table.h"
#include "uci/command_loop.h"
#include "uci/options.h"

int main(int argc, char* argv[]) {
    std::cout << engine_name(false) << std::endl;

    init_options(Options);
    TT.set_size(std::size_t(Options["Hash"]));

    run_command_loop(argc, argv);
    return 0;
}
