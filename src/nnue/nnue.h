// Choosing and loading the network, and the status report before a search.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

namespace Eval::NNUE {

// The default network as built into the program; empty when the build had
// no network file.
extern const std::span<const unsigned char> EmbeddedNetwork;

// The EvalFile value whose network was last loaded; "None" at start.
extern std::string LoadedNetworkName;

// Sets nnueEnabled from "Use NNUE" and, if enabled, loads the network named
// by "EvalFile" unless it is the loaded one: first the built-in network
// (under the default name only), then the name as given (relative to the
// working directory), then the name in `binaryDirectory` (which ends with a
// path separator). A name found as something other than a regular file (a
// pipe, a device, a directory) is not read: when no network of that name
// loads, the path of the last such file is returned, else an empty text.
// Reports nothing; verify_network does.
std::string init(const std::string& binaryDirectory);

struct NetworkStatus {
    std::vector<std::string> lines; // "info string ..." lines
    bool fatal;                     // the requested network is not loaded
};

NetworkStatus network_status();

// Prints the network status lines; ends the process with exit code 1 when
// the network in use is not the one requested.
void verify_network();

} // namespace Eval::NNUE
