// The options the engine offers, in the order the `uci` listing shows them,
// with the handlers that keep the engine's typed settings and make a change
// take effect at once.
#pragma once

class Engine;

// Adds every option to the engine's registry, with its default from the
// engine's settings and its handler.
void init_options(Engine& engine);
