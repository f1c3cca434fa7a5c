// The options the engine offers, in the order the `uci` listing shows them,
// with the handlers that make a change take effect at once.
#pragma once

#include "core/option_registry.h"

// Adds every option with its default and handler to the registry.
void init_options(OptionRegistry& registry);
