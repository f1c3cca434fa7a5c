#include "uci/engine_setup.h"

#include <iostream>

#include "platform/debug_log.h"
#include "uci/identification.h"
#include "uci/options.h"
#include "uci/program_paths.h"
#include "uci/sync_out.h"

void start_engine(int argc, char* argv[]) {
    std::cout << SyncOut::Begin << engine_name(false) << SyncOut::End;
    record_program_paths(argc, argv);
    init_options(Options);
}

void stop_engine() { DebugLog::start(""); }
