#include "nnue/network_memory.h"

#include <new>

#include "platform/memory.h"

namespace Eval::NNUE {

namespace {

constexpr std::size_t ParameterAlignment = 64;

} // namespace

void TransformerDeleter::operator()(FeatureTransformer* p) const { free_large_pages(p); }
void LayerStackDeleter::operator()(LayerStack* p) const { free_aligned(p); }

// Every accumulator update reads weight rows scattered over 21 MB, so the
// transformer is worth the large pages; the layer stack is small.
// Value-initialisation zero-fills the trivial parameter records.
TransformerStorage allocate_transformer() {
    void* p = alloc_large_pages(sizeof(FeatureTransformer));
    return TransformerStorage(p ? new (p) FeatureTransformer() : nullptr);
}

LayerStackStorage allocate_layer_stack() {
    void* p = alloc_aligned(ParameterAlignment, sizeof(LayerStack));
    return LayerStackStorage(p ? new (p) LayerStack() : nullptr);
}

} // namespace Eval::NNUE
