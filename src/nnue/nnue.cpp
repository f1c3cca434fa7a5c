#include "nnue/nnue.h"

#include <fstream>
#include <iostream>

#include "core/option_registry.h"
#include "nnue/architecture.h"
#include "nnue/network_file.h"
#include "platform/file_checks.h"
#include "platform/process_exit.h"
#include "platform/sync_out.h"
#include "position/position.h"

extern "C" const unsigned char quillon_embedded_network[];
extern "C" const unsigned char quillon_embedded_network_end[];

namespace Eval::NNUE {

const std::span<const unsigned char> EmbeddedNetwork(quillon_embedded_network, quillon_embedded_network_end);

std::string LoadedNetworkName = "None";

namespace {

constexpr const char* InternalDirectory = "<internal>";
constexpr const char* DefaultNetworkSource = "the Quillon source repository, folder nets/, file ";

// A path that names something other than a regular file (a pipe, a device
// such as the console's input, a directory) is not opened: reading it could
// block or swallow commands. Its path goes to `refused`.
bool load_from(const std::string& directory, const std::string& name, std::string& refused) {
    if (directory == InternalDirectory) {
        if (name != DefaultNetworkName)
            return false;
        return load_network_in_place(EmbeddedNetwork);
    }
    const std::string path = directory + name;
    if (Platform::check_input_file(path) == Platform::FileCheck::NotRegular) {
        refused = path;
        return false;
    }
    std::ifstream file(path, std::ios::binary);
    return file.is_open() && load_network(file);
}

} // namespace

std::string init(const std::string& binaryDirectory) {
    nnueEnabled = Options["Use NNUE"].text() == "true";
    if (!nnueEnabled)
        return {};

    const std::string name = Options["EvalFile"].text();
    std::string refused;
    for (const std::string& directory : {std::string(InternalDirectory), std::string(), binaryDirectory})
        if (LoadedNetworkName != name && load_from(directory, name, refused))
            LoadedNetworkName = name;
    return LoadedNetworkName == name ? std::string() : refused;
}

NetworkStatus network_status() {
    if (!nnueEnabled)
        return {{"info string classical evaluation enabled"}, false};

    const std::string name = Options["EvalFile"].text();
    if (LoadedNetworkName == name)
        return {{"info string NNUE evaluation using " + name + " enabled"}, false};

    const std::string prefix = "info string ERROR: ";
    return {{prefix
                 + "If the UCI option \"Use NNUE\" is set to true, network evaluation parameters compatible "
                   "with the engine must be available.",
             prefix + "The option is set to true, but the network file " + name + " was not loaded successfully.",
             prefix
                 + "The UCI option EvalFile might need to specify the full path, including the directory "
                   "name, to the network file.",
             prefix + "The default net can be downloaded from: " + DefaultNetworkSource + DefaultNetworkName,
             prefix + "The engine will be terminated now."},
            true};
}

void verify_network() {
    const NetworkStatus status = network_status();
    for (const std::string& line : status.lines)
        std::cout << SyncOut::Begin << line << SyncOut::End;
    // The lines above are flushed (and copied to the debug log) already. This
    // runs on the search thread while the command loop may still be busy, so
    // the process ends at once rather than running global destructors under it.
    if (status.fatal)
        exit_at_once(1);
}

} // namespace Eval::NNUE
