// Choosing and loading the network, and what the evaluation in use is.
#pragma once

#include <cstddef>
#include <span>
#include <string>

#include "nnue/architecture.h"

namespace Eval::NNUE {

// The default network as built into the program; empty when the build had
// no network file.
extern const std::span<const unsigned char> EmbeddedNetwork;

// The EvalFile value whose network was last loaded; "None" at start.
extern std::string LoadedNetworkName;

// The evaluation asked for: the network or the classical evaluation alone
// (the options Use NNUE and EvalFile).
struct NetworkChoice {
    bool use_network = true;
    std::string file = DefaultNetworkName;
};

// Sets nnueEnabled from the choice and, if enabled, loads the network named
// by its file unless it is the loaded one: first the built-in network
// (under the default name only), then the name as given (relative to the
// working directory), then the name in `binaryDirectory` (which ends with a
// path separator). A name found as something other than a regular file (a
// pipe, a device, a directory) is not read: when no network of that name
// loads, the path of the last such file is returned, else an empty text.
std::string init(const NetworkChoice& choice, const std::string& binaryDirectory);

// What the evaluation in use is, said before every search and `eval`.
struct NetworkStatus {
    bool enabled = false; // the network is in use (nnueEnabled)
    std::string file;     // the network file asked for
    bool loaded = false;  // that network is the loaded one

    // A search cannot go on: the network asked for is not there.
    bool fatal() const { return enabled && !loaded; }
};

NetworkStatus network_status(const NetworkChoice& choice);

} // namespace Eval::NNUE
