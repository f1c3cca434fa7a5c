#include "nnue/nnue.h"

#include <fstream>

#include "nnue/network_file.h"
#include "platform/file_checks.h"
#include "position/position.h"

// Declared as arrays so that the symbols' own addresses mark the first byte and one past the last.
extern "C" const unsigned char quillon_embedded_network[];
extern "C" const unsigned char quillon_embedded_network_end[];

namespace Eval::NNUE {

const std::span<const unsigned char> EmbeddedNetwork(quillon_embedded_network, quillon_embedded_network_end);

std::string LoadedNetworkName = "None";

namespace {

constexpr const char* InternalDirectory = "<internal>";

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

std::string init(const NetworkChoice& choice, const std::string& binaryDirectory) {
    nnueEnabled = choice.use_network;
    if (!nnueEnabled)
        return {};

    const std::string& name = choice.file;
    std::string refused;
    for (const std::string& directory : {std::string(InternalDirectory), std::string(), binaryDirectory})
        if (LoadedNetworkName != name && load_from(directory, name, refused))
            LoadedNetworkName = name;
    return LoadedNetworkName == name ? std::string() : refused;
}

NetworkStatus network_status(const NetworkChoice& choice) {
    return {nnueEnabled, choice.file, LoadedNetworkName == choice.file};
}

} // namespace Eval::NNUE
