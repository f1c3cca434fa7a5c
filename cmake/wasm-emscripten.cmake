# Cross build for WebAssembly with Debian's emscripten; Node.js runs what the
# build needs to run (test discovery, the tests themselves). cmake/wasm.cmake
# holds the engine's own settings for this target.
set(QUILLON_EMSCRIPTEN_ROOT /usr/share/emscripten CACHE PATH "Where emscripten is installed")
include(${QUILLON_EMSCRIPTEN_ROOT}/cmake/Modules/Platform/Emscripten.cmake)

# The link runs emscripten's JavaScript optimiser, which needs the acorn
# module of Debian's node-acorn.
set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs)
