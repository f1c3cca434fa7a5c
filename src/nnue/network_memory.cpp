#include "nnue/network_memory.h"

#include <cstdlib>
#include <new>

namespace Eval::NNUE {

namespace {

constexpr std::size_t ParameterAlignment = 64;

void* allocate_aligned(std::size_t bytes) {
    const std::size_t rounded = (bytes + ParameterAlignment - 1) / ParameterAlignment * ParameterAlignment;
    return std::aligned_alloc(ParameterAlignment, rounded);
}

} // namespace

void TransformerDeleter::operator()(FeatureTransformer* p) const { std::free(p); }
void LayerStackDeleter::operator()(LayerStack* p) const { std::free(p); }

// Value-initialisation zero-fills the trivial parameter records.
TransformerStorage allocate_transformer() {
    void* p = allocate_aligned(sizeof(FeatureTransformer));
    return TransformerStorage(p ? new (p) FeatureTransformer() : nullptr);
}

LayerStackStorage allocate_layer_stack() {
    void* p = allocate_aligned(sizeof(LayerStack));
    return LayerStackStorage(p ? new (p) LayerStack() : nullptr);
}

} // namespace Eval::NNUE
