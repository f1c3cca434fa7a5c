// Reading network files: header and section checks, the kernel layout of the
// hidden layers and their saturation fix lists.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <span>
#include <streambuf>

#include "nnue/architecture.h"
#include "nnue/network_memory.h"

namespace Eval::NNUE {

// A network holds one layer stack or, in the bucketed form, one for each
// band of material; there is room for LayerStackCount either way.
struct Network {
    TransformerStorage transformer;
    LayerStackStorage stacks;
    int layerStackCount = 1; // 1 or LayerStackCount

    // The stack that evaluates a board with `pieceCount` pieces, kings
    // included. LayerStackCount is a power of two, so the mask keeps every
    // index of a bucketed network and sends all to 0 for a single stack.
    const LayerStack& layer_stack(int pieceCount) const {
        return stacks.get()[layer_stack_index(pieceCount) & (layerStackCount - 1)];
    }
    LayerStack& stack(int index) { return stacks.get()[index]; }
    const LayerStack& stack(int index) const { return stacks.get()[index]; }
};
static_assert((LayerStackCount & (LayerStackCount - 1)) == 0);

// Fresh zero-filled parameters; both pointers are null if the memory cannot
// be obtained.
Network make_zeroed_network();

// Reads a whole network file, of either form, into `net`, whose storage must
// be zero-filled. True only if every check passed and the stream ends exactly
// after the last layer stack the header announces; otherwise `net` holds a
// partial read and must be discarded.
bool read_network(std::istream& in, Network& net);

// The process-wide parameters read by the evaluation; all zero until a
// network loads.
extern Network LoadedNetwork;

// Reads a network from the stream into fresh storage and makes it the loaded
// one. On failure the loaded parameters stay as they were, so they always
// belong to the network whose name was last loaded.
bool load_network(std::istream& in);

// The same for a network file held in memory that outlives the loaded
// network (the built-in one): when the transformer's parameters lie aligned
// in the bytes, the network reads them in place instead of copying 21 MB
// into fresh pages.
bool load_network_in_place(std::span<const unsigned char> bytes);

// Fills a hidden layer whose biases are set from its weights in file order
// (output-major): the kernel layout with its fix list, and the vector
// kernels' copy.
template <int Inputs>
void arrange_hidden_layer(HiddenLayer<Inputs>& layer, const int8_t* fileOrder);

// Moves the weights out of every 16-bit lane whose positive or negative
// products could exceed the lane (127 x 258 is the most that fits) into the
// layer's fix list, sorted by input then output.
template <int Inputs>
void build_saturation_fixes(HiddenLayer<Inputs>& layer);

// Read-only stream buffer over bytes held in memory.
class MemoryBuffer : public std::streambuf {
public:
    MemoryBuffer(const unsigned char* data, std::size_t size);

    // Bytes read so far; passes over the next `count` bytes (at most to the end).
    std::size_t position() const { return std::size_t(gptr() - eback()); }
    void skip(std::size_t count);
};

} // namespace Eval::NNUE
