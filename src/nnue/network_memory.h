// Storage of the network parameters. Both kinds come back zero-filled and
// 64-byte aligned; the transformer's storage is the one worth backing with
// large pages.
#pragma once

#include <memory>

#include "nnue/architecture.h"

namespace Eval::NNUE {

struct TransformerDeleter {
    void operator()(FeatureTransformer* p) const;
};
struct LayerStackDeleter {
    void operator()(LayerStack* p) const;
};

using TransformerStorage = std::unique_ptr<FeatureTransformer, TransformerDeleter>;
using LayerStackStorage = std::unique_ptr<LayerStack, LayerStackDeleter>;

// Null when the memory cannot be obtained.
TransformerStorage allocate_transformer();
LayerStackStorage allocate_layer_stack();

} // namespace Eval::NNUE
