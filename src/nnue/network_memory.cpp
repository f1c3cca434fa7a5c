#include "nnue/network_memory.h"

#include <memory>
#include <type_traits>

#include "platform/memory.h"

namespace Eval::NNUE {

namespace {

constexpr std::size_t ParameterAlignment = 64;

} // namespace

void TransformerDeleter::operator()(FeatureTransformer* p) const {
    if (!borrowed)
        free_large_pages(p);
}
void LayerStackDeleter::operator()(LayerStack* p) const { free_aligned(p); }

// Every accumulator update reads weight rows scattered over 21 MB, so the
// transformer is worth the large pages; the layer stacks are small.
// The large-page block comes back zero-filled from the system, so the
// transformer (a trivial record) is taken as it stands: filling it again
// would make the system back and clear every page at once, also for a
// network that is never loaded. The layer stacks are value-initialised.
TransformerStorage allocate_transformer() {
    static_assert(std::is_trivial_v<FeatureTransformer>);
    void* p = alloc_large_pages(sizeof(FeatureTransformer));
    return TransformerStorage(static_cast<FeatureTransformer*>(p));
}

TransformerStorage borrow_transformer(const FeatureTransformer* parameters) {
    // Storage hands out mutable parameters because loading fills them; a
    // borrowed block is only ever read.
    return TransformerStorage(const_cast<FeatureTransformer*>(parameters), TransformerDeleter{true});
}

LayerStackStorage allocate_layer_stacks() {
    void* p = alloc_aligned(ParameterAlignment, LayerStackCount * sizeof(LayerStack));
    if (!p)
        return nullptr;
    LayerStack* stacks = static_cast<LayerStack*>(p);
    std::uninitialized_value_construct_n(stacks, LayerStackCount);
    return LayerStackStorage(stacks);
}

} // namespace Eval::NNUE
