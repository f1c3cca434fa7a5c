# Wrapper around CMake with the targets engine users expect.
#   make build       release build (-O3), copied to ./quillon (a SANITIZE build is not);
#                    make alone does the same
#   make run         build, then start the engine on the console
#   make test        build, then run the unit and transcript tests
#   make long-test   the deep runs kept out of make test
#   ARCH=native|x86-64-avx2|x86-64-sse41-popcnt|x86-64   instruction sets (default native)
#   ARCH=armv8|armv8.2-dotprod   the same for AArch64 (TARGET=arm64, default armv8,
#                    or on an ARM machine)
#   EXE=<path>       make build leaves the engine at <path> (<path>.exe for Windows)
#                    instead of ./quillon
#   CXX=<compiler>   the C++ compiler of a Linux build (default g++)
#   EVALFILE=<file>  builds that network into the engine instead of
#                    nets/nn-62ef826d1a6d.nnue, once the engine has shown it loads
#   SANITIZE=1       address and undefined-behaviour sanitizers (or SANITIZE=thread)
#   LTO=1            link-time optimisation (build/<arch>-lto)
#   PGO=1            make build only: an instrumented build runs the benchmark,
#                    then the engine is built from its profile (build/<arch>-pgo)
#   make perft-bench move-generation speed: perft 7 from the start position
#   make fuzz        the protocol fuzzer against the sanitizer build (SEED=, LINES=)
#   make fast-games  very fast self-play games of the sanitizer build (GAMES=)
#   make net         self-play data (kept in the data store), training and a new
#                    network in nets/work (POSITIONS=, NODES=, HOURS=, HOSTFILE=, ...:
#                    see tools/make_net.sh)
#   make install-net NET=<file>  build that network into the engine
#   make data-summary what the self-play data store holds
#   make install     the engine to $(PREFIX)/bin/quillon and its manual page to
#                    $(PREFIX)/share/man/man6/quillon.6 (PREFIX=/usr/local, DESTDIR=)
#   make uninstall   removes both
#   make check-format every C++ file the repository holds against .clang-format
#   JOBS=n           parallel build and test jobs
#   TESTS_EXCLUDE=re make test leaves out the tests whose names match re
#   TARGET=windows   64-bit Windows build (quillon.exe) with MinGW-w64; its
#                    tests run under Wine (a prefix in build/wine)
#   TARGET=arm64     static AArch64 Linux build (quillon-arm64) with Debian's
#                    cross compiler; its tests run under qemu's user-mode emulator
#   TARGET=wasm      the WebAssembly engine with emscripten (ARCH=wasm-simd,
#                    the default, or wasm): without threads in build/<arch>,
#                    with threads in build/<arch>-threads, copied to web/; its
#                    tests run under Node.js, long-test drives the page in
#                    headless Chromium
#   make web         both WebAssembly builds and the analysis page's board
#                    libraries (npm), so that web/ can be served as it is
#   make web-test    the page in headless Chromium (TARGET=wasm long-test too)
#   make serve-web   serves web/ on PORT (8000) with the headers that let the
#                    page use the engine with threads
# build, run and test first install missing tools with apt-get (scripts/bootstrap.sh).

TARGET ?= linux
ifeq ($(TARGET),arm64)
  ARCH ?= armv8
else
  ARCH ?= native
endif
PREFIX ?= /usr/local
SANITIZE ?=
TESTS_EXCLUDE ?=
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
EVALFILE ?=

comma := ,
ifeq ($(TARGET),windows)
  # The sanitizers are not available for MinGW-w64.
  ifneq ($(SANITIZE),)
    $(error SANITIZE is not available with TARGET=windows)
  endif
  BUILD_DIR := build/windows-$(ARCH)
  CMAKE_FLAGS := -DCMAKE_BUILD_TYPE=Release -DQUILLON_SANITIZE= \
    -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/windows-x86_64.cmake
  EXE_SUFFIX := .exe
  ENGINE_COPY := quillon.exe
  BOOTSTRAP_FLAGS := --windows
  # One Wine prefix for the project's runs, and quiet Wine: its own messages
  # would land on the engine's standard error.
  export WINEPREFIX ?= $(CURDIR)/build/wine
  export WINEDEBUG ?= -all
  # Test discovery and the tests start many Windows processes.
  TEST_ENV := $(CURDIR)/scripts/wine_session.sh
  # Now and then a process under Wine ends at once with no output at all,
  # before the test program runs (seen once in CI, on a test that passes in
  # every other run): a failed test gets a second run. Linux runs get none.
  TEST_RETRY := --repeat until-pass:2
  RUN_ENGINE := wine ./quillon.exe
else ifeq ($(TARGET),arm64)
  ifneq ($(SANITIZE),)
    $(error SANITIZE is not available with TARGET=arm64)
  endif
  ifeq ($(filter armv8 armv8.2-dotprod,$(ARCH)),)
    $(error TARGET=arm64 takes ARCH=armv8 (any AArch64 processor) or ARCH=armv8.2-dotprod)
  endif
  BUILD_DIR := build/arm64-$(ARCH)
  CMAKE_FLAGS := -DCMAKE_BUILD_TYPE=Release -DQUILLON_SANITIZE= \
    -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/linux-aarch64.cmake
  ENGINE_COPY := quillon-arm64
  BOOTSTRAP_FLAGS := --arm64
  RUN_ENGINE = $$(command -v qemu-aarch64 || command -v qemu-aarch64-static) $(BUILD_DIR)/quillon
else ifeq ($(TARGET),linux)
  ENGINE_COPY := quillon
  RUN_ENGINE = $(BUILD_DIR)/quillon
ifeq ($(SANITIZE),)
  BUILD_DIR := build/$(ARCH)
  CMAKE_FLAGS := -DCMAKE_BUILD_TYPE=Release -DQUILLON_SANITIZE=
else
  ifeq ($(SANITIZE),1)
    SANITIZERS := address,undefined
  else
    SANITIZERS := $(SANITIZE)
  endif
  BUILD_DIR := build/$(ARCH)-$(subst $(comma),-,$(SANITIZERS))
  CMAKE_FLAGS := -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLON_SANITIZE=$(SANITIZERS)
endif
  # A compiler named on the command line or in the environment; make's own
  # default (g++) leaves the choice to CMake.
  ifneq ($(filter command line environment,$(origin CXX)),)
    CMAKE_FLAGS += -DCMAKE_CXX_COMPILER=$(CXX)
    BOOTSTRAP_FLAGS := --compiler $(CXX)
  endif
else ifeq ($(TARGET),wasm)
  ifneq ($(SANITIZE),)
    $(error SANITIZE is not available with TARGET=wasm)
  endif
  # "native" means nothing to WebAssembly: it stands for the default.
  ifeq ($(ARCH),native)
    override ARCH := wasm-simd
  endif
  ifeq ($(filter wasm-simd wasm,$(ARCH)),)
    $(error With TARGET=wasm, ARCH is wasm-simd or wasm)
  endif
  # Two engines: without threads (it runs in every browser) and with them.
  BUILD_DIR := build/$(ARCH)
  THREADS_BUILD_DIR := build/$(ARCH)-threads
  CMAKE_FLAGS := -DCMAKE_BUILD_TYPE=Release -DQUILLON_SANITIZE= \
    -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/wasm-emscripten.cmake
  BOOTSTRAP_FLAGS := --wasm
else
  $(error TARGET must be linux, windows, arm64 or wasm)
endif

# The copy of a plain release build: EXE=<path> (OpenBench's name for it)
# instead of the engine's name in this folder.
ifneq ($(EXE),)
  ENGINE_COPY := $(patsubst %$(EXE_SUFFIX),%,$(EXE))$(EXE_SUFFIX)
endif
# Always passed, so a build folder goes back to the default network when
# EVALFILE is dropped.
CMAKE_FLAGS += -DQUILLON_EVALFILE=$(if $(EVALFILE),$(abspath $(EVALFILE)))

ifeq ($(LTO),1)
  BUILD_DIR := $(BUILD_DIR)-lto
  CMAKE_FLAGS += -DCMAKE_INTERPROCEDURAL_OPTIMIZATION=ON
else
  CMAKE_FLAGS += -DCMAKE_INTERPROCEDURAL_OPTIMIZATION=OFF
endif
ifeq ($(PGO),1)
  ifneq ($(TARGET),linux)
    $(error PGO is not available with TARGET=$(TARGET))
  endif
  BUILD_DIR := $(BUILD_DIR)-pgo
endif

# Configuring again on every call is quick and picks up tools installed since.
CONFIGURE = cmake -S . -B $(BUILD_DIR) -DQUILLON_ARCH=$(ARCH) $(CMAKE_FLAGS) $(CMAKE_EXTRA)

# The WebAssembly engines: the tree without threads (also the tests') and the
# one with them. Its tests compare the engine with the native one.
WASM_CONFIGURE = $(CONFIGURE) -DQUILLON_SINGLE_THREADED=ON \
  -DQUILLON_NATIVE_ENGINE=$(CURDIR)/build/native/quillon -DQUILLON_THREADS_BUILD=$(CURDIR)/$(THREADS_BUILD_DIR)
WASM_THREADS_CONFIGURE = cmake -S . -B $(THREADS_BUILD_DIR) -DQUILLON_ARCH=$(ARCH) $(CMAKE_FLAGS) \
  -DQUILLON_SINGLE_THREADED=OFF $(CMAKE_EXTRA)
WASM_ENGINE_FILES = $(BUILD_DIR)/quillon*.js $(BUILD_DIR)/quillon*.wasm \
  $(THREADS_BUILD_DIR)/quillon*.js $(THREADS_BUILD_DIR)/quillon*.wasm
# The native engine the WebAssembly tests compare with.
NATIVE_REFERENCE = $(MAKE) --no-print-directory build TARGET=linux ARCH=native LTO= PGO=

# The training run of a profile-guided build: both benchmarks, network and
# classical evaluation.
PGO_TRAINING = $(BUILD_DIR)/quillon bench >/dev/null 2>&1 && \
  $(BUILD_DIR)/quillon bench 16 1 13 default depth classical >/dev/null 2>&1

.PHONY: all build run test long-test perft-bench fuzz fast-games net install-net data-summary generation generation-status generation-stop install uninstall check-format clean web web-test serve-web

all: build

ifeq ($(TARGET),wasm)
build:
	@scripts/bootstrap.sh $(BOOTSTRAP_FLAGS)
	$(WASM_CONFIGURE)
	cmake --build $(BUILD_DIR) --target quillon -j $(JOBS)
	$(WASM_THREADS_CONFIGURE)
	cmake --build $(THREADS_BUILD_DIR) --target quillon -j $(JOBS)
	cp $(WASM_ENGINE_FILES) web/

run: build
	node web/quillon-cli.mjs

test:
	@scripts/bootstrap.sh --tests $(BOOTSTRAP_FLAGS)
	$(NATIVE_REFERENCE)
	$(WASM_THREADS_CONFIGURE)
	cmake --build $(THREADS_BUILD_DIR) --target quillon -j $(JOBS)
	$(WASM_CONFIGURE)
	cmake --build $(BUILD_DIR) -j $(JOBS)
	cd $(BUILD_DIR) && ctest -L unit $(if $(TESTS_EXCLUDE),-E '$(TESTS_EXCLUDE)') --no-tests=error --output-on-failure -j $(JOBS)

long-test: web-test
else
# Only a plain release build becomes ./quillon; a sanitizer build stays in
# its own directory.
build:
	@scripts/bootstrap.sh $(BOOTSTRAP_FLAGS)
ifeq ($(PGO),1)
	$(CONFIGURE) -DQUILLON_PGO=generate
	cmake --build $(BUILD_DIR) --target quillon -j $(JOBS)
	find $(BUILD_DIR) -name '*.gcda' -delete
	$(PGO_TRAINING)
	$(CONFIGURE) -DQUILLON_PGO=use
else
	$(CONFIGURE) -DQUILLON_PGO=
endif
	cmake --build $(BUILD_DIR) --target quillon -j $(JOBS)
ifeq ($(SANITIZE),)
	@$(if $(EXE),mkdir -p $(dir $(ENGINE_COPY)) && )cp $(BUILD_DIR)/quillon$(EXE_SUFFIX) $(ENGINE_COPY)
endif

run: build
	$(RUN_ENGINE)

test:
	@scripts/bootstrap.sh --tests $(BOOTSTRAP_FLAGS)
	$(CONFIGURE)
	$(TEST_ENV) cmake --build $(BUILD_DIR) -j $(JOBS)
	cd $(BUILD_DIR) && $(TEST_ENV) ctest -L unit $(if $(TESTS_EXCLUDE),-E '$(TESTS_EXCLUDE)') --no-tests=error --output-on-failure $(TEST_RETRY) -j $(JOBS)

long-test:
	@scripts/bootstrap.sh --tests $(BOOTSTRAP_FLAGS)
	$(CONFIGURE)
	$(TEST_ENV) cmake --build $(BUILD_DIR) -j $(JOBS)
	cd $(BUILD_DIR) && $(TEST_ENV) ctest -L long --output-on-failure $(TEST_RETRY) -j $(JOBS)
endif

# The analysis page: both WebAssembly builds (SIMD128 and the plain fallback)
# and the board libraries, installed from the lockfile and bundled into
# web/vendor.
web:
	$(MAKE) --no-print-directory build TARGET=wasm ARCH=wasm-simd
	$(MAKE) --no-print-directory build TARGET=wasm ARCH=wasm
	@scripts/bootstrap.sh --web
	cd web && npm ci --no-audit --no-fund --loglevel=error && npm run --silent bundle

# The page in headless Chromium, on the files make web leaves in web/; the
# screenshot of board and lines lands in build/wasm-simd/analysis-board.png.
web-test: web
	@scripts/bootstrap.sh --browser
	cd build/wasm-simd && ctest -L browser --no-tests=error --output-on-failure

PORT ?= 8000
serve-web: web
	node tools/serve_web.mjs web $(PORT)

# Perft from the start position (PERFT_DEPTH, default 7) on one core
# (PERFT_CPU, default the last one this process may use): prints nodes, time
# and nodes per second.
PERFT_DEPTH ?= 7
PERFT_CPU ?= $(shell taskset -cp $$$$ 2>/dev/null | sed 's/.*[^0-9]//')
perft-bench:
	@scripts/bootstrap.sh
	$(CONFIGURE)
	cmake --build $(BUILD_DIR) --target perft_bench -j $(JOBS)
	taskset -c $(PERFT_CPU) $(BUILD_DIR)/perft_bench $(PERFT_DEPTH)

# The robustness runs always drive the address and undefined-behaviour
# sanitizer build of Linux, whatever SANITIZE says.
SEED ?= 1
LINES ?= 20000
GAMES ?= 4
ROBUSTNESS_DIR := build/$(ARCH)-address-undefined
ROBUSTNESS_CONFIGURE = cmake -S . -B $(ROBUSTNESS_DIR) -DQUILLON_ARCH=$(ARCH) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	-DQUILLON_SANITIZE=address,undefined -DCMAKE_INTERPROCEDURAL_OPTIMIZATION=OFF $(CMAKE_EXTRA)

fuzz:
	@scripts/bootstrap.sh --tests
	$(ROBUSTNESS_CONFIGURE)
	cmake --build $(ROBUSTNESS_DIR) --target protocol_fuzz -j $(JOBS)
	$(ROBUSTNESS_DIR)/protocol_fuzz --seed $(SEED) --lines $(LINES)

fast-games:
	@scripts/bootstrap.sh --tests
	$(ROBUSTNESS_CONFIGURE)
	cmake --build $(ROBUSTNESS_DIR) --target fast_games -j $(JOBS)
	$(ROBUSTNESS_DIR)/fast_games --games $(GAMES) --movetime 20 --seed $(SEED)
	$(ROBUSTNESS_DIR)/fast_games --games $(GAMES) --tc 1000+20 --seed $(SEED)

net:
	@scripts/bootstrap.sh --net
	$(CONFIGURE)
	BUILD_DIR=$(BUILD_DIR) tools/make_net.sh

install-net:
	@scripts/bootstrap.sh
	$(CONFIGURE)
	NET="$(NET)" BUILD_DIR=$(BUILD_DIR) tools/install_net.sh

# The generation cycle (tools/generation/generation.sh): streams of self-play
# with the built-in network in the background, then candidates, screens and
# matches. SMOKE=1 runs it all at tiny sizes in the foreground.
generation:
	@scripts/bootstrap.sh --net
	BUILD_DIR=$(BUILD_DIR) tools/generation/generation.sh $(if $(filter 1,$(SMOKE)),smoke,start)

generation-status:
	@BUILD_DIR=$(BUILD_DIR) tools/generation/generation.sh status

generation-stop:
	@BUILD_DIR=$(BUILD_DIR) tools/generation/generation.sh stop

data-summary:
	@scripts/bootstrap.sh
	$(CONFIGURE)
	cmake --build $(BUILD_DIR) --target datagen -j $(JOBS)
	$(BUILD_DIR)/datagen summary $(STORE)

install: build
	install -d $(DESTDIR)$(PREFIX)/bin $(DESTDIR)$(PREFIX)/share/man/man6
	install -m 755 $(BUILD_DIR)/quillon $(DESTDIR)$(PREFIX)/bin/quillon
	install -m 644 doc/quillon.6 $(DESTDIR)$(PREFIX)/share/man/man6/quillon.6

uninstall:
	rm -f $(DESTDIR)$(PREFIX)/bin/quillon $(DESTDIR)$(PREFIX)/share/man/man6/quillon.6

# clang-format-14 on the files git holds (scripts/check_format.sh).
check-format:
	@scripts/bootstrap.sh --format
	scripts/check_format.sh

clean:
	rm -rf build quillon quillon.exe quillon-arm64 web/quillon*.js web/quillon*.wasm web/vendor web/node_modules
