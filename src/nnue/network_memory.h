// Storage of the network parameters. Both kinds come back zero-filled and
// 64-byte aligned, the layer stacks as an array of LayerStackCount; the
// transformer's storage is the one worth backing with large pages.
#pragma once

#include <memory>

#include "nnue/architecture.h"

namespace Eval::NNUE {

// A transformer either owns its large-page block or refers to parameters
// that live elsewhere for the whole run (the built-in network's bytes).
struct TransformerDeleter {
    bool borrowed = false;
    void operator()(FeatureTransformer* p) const;
};
struct LayerStackDeleter {
    void operator()(LayerStack* p) const;
};

using TransformerStorage = std::unique_ptr<FeatureTransformer, TransformerDeleter>;
using LayerStackStorage = std::unique_ptr<LayerStack, LayerStackDeleter>;

// Null when the memory cannot be obtained.
TransformerStorage allocate_transformer();
// Parameters that stay in place and are never written or freed: read-only
// memory that outlives every use, aligned like the transformer.
TransformerStorage borrow_transformer(const FeatureTransformer* parameters);
// Room for every stack a network file may hold.
LayerStackStorage allocate_layer_stacks();

} // namespace Eval::NNUE
