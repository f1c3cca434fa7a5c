# The WebAssembly engine (emscripten, cmake/wasm-emscripten.cmake), in two
# forms for each instruction set:
# - QUILLON_SINGLE_THREADED=ON runs without threads, so in every browser. The
#   search runs on the command loop's thread, which reads the controller's
#   commands from the search's periodic check; Asyncify lets the page's event
#   loop deliver them meanwhile. Threads stays at 1.
# - OFF builds with threads (-pthread): the command loop runs in a thread of
#   its own (PROXY_TO_PTHREAD) and every search thread in a Web Worker. It
#   needs SharedArrayBuffer, which a browser gives only to a cross-origin
#   isolated page.
option(QUILLON_SINGLE_THREADED "WebAssembly without threads: the search runs on the command loop's thread" OFF)

if(QUILLON_SINGLE_THREADED)
  target_compile_definitions(quillon_options INTERFACE QUILLON_SINGLE_THREADED=1)
else()
  # Threads need atomics and shared memory; exceptions are WebAssembly's own,
  # so that a refused thread or allocation is caught as natively.
  target_compile_options(quillon_options INTERFACE -pthread -fwasm-exceptions)
  target_link_options(quillon_options INTERFACE -pthread -fwasm-exceptions)
endif()

# Memory grows on demand up to 2 GiB, which holds a 1024 MiB hash table beside
# the network and the threads' tables. The main stack carries the search of
# the single-threaded engine, as deep as a search thread's.
target_link_options(quillon_options INTERFACE
  -sINITIAL_MEMORY=64MB -sALLOW_MEMORY_GROWTH=1 -sMAXIMUM_MEMORY=2GB -sTOTAL_STACK=8MB)

# Test programs and tools run under Node.js on the real file system; they load
# their code synchronously, which keeps emscripten's loader from trying to
# fetch the .wasm file as a URL.
function(quillon_wasm_node_program target)
  target_link_options(${target} PRIVATE
    -sENVIRONMENT=node -sNODERAWFS=1 -sWASM_ASYNC_COMPILATION=0 -sEXIT_RUNTIME=1)
  if(QUILLON_SINGLE_THREADED)
    target_link_options(${target} PRIVATE -sASYNCIFY)
  else()
    target_link_options(${target} PRIVATE -sPROXY_TO_PTHREAD)
  endif()
endfunction()

# The engine for web pages and Node.js: quillon.js, a factory (Quillon) that
# loads quillon.wasm and starts the engine. Module.postCommand(line), from
# console_wasm.js, sends it a line of input, and every line it writes goes to
# Module.print (standard error to Module.printErr). The files of the plain
# build are called quillon-plain, those with threads carry -threads (and
# come with quillon-threads.worker.js, the script of every thread's worker).
function(quillon_wasm_engine_name out threads)
  set(name quillon)
  if(QUILLON_ARCH STREQUAL "wasm")
    string(APPEND name -plain)
  endif()
  if(threads)
    string(APPEND name -threads)
  endif()
  set(${out} ${name} PARENT_SCOPE)
endfunction()

function(quillon_wasm_engine target)
  if(QUILLON_SINGLE_THREADED)
    quillon_wasm_engine_name(name OFF)
  else()
    quillon_wasm_engine_name(name ON)
  endif()
  set_target_properties(${target} PROPERTIES OUTPUT_NAME ${name})
  target_link_options(${target} PRIVATE
    -sMODULARIZE=1 -sEXPORT_NAME=Quillon -sENVIRONMENT=web,worker,node -sEXIT_RUNTIME=1
    -sEXPORTED_RUNTIME_METHODS=stackSave,stackRestore,allocateUTF8OnStack
    --pre-js ${CMAKE_SOURCE_DIR}/src/platform/console_wasm.js)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${CMAKE_SOURCE_DIR}/src/platform/console_wasm.js)
  if(QUILLON_SINGLE_THREADED)
    # The Asyncify stack holds the frames of a search paused to let input in.
    target_link_options(${target} PRIVATE -sASYNCIFY -sASYNCIFY_STACK_SIZE=1048576)
  else()
    target_link_options(${target} PRIVATE -sPROXY_TO_PTHREAD)
  endif()
endfunction()
