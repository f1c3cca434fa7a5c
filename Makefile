# Wrapper around CMake with the targets engine users expect.
#   make build       release build (-O3), copied to ./quillon (a SANITIZE build is not)
#   make run         build, then start the engine on the console
#   make test        build, then run the unit and transcript tests
#   make long-test   the deep runs kept out of make test
#   ARCH=native|x86-64-avx2|x86-64      instruction sets (default native)
#   SANITIZE=1       address and undefined-behaviour sanitizers (or SANITIZE=thread)
#   make perft-bench move-generation speed: perft 7 from the start position
#   make fuzz        the protocol fuzzer against the sanitizer build (SEED=, LINES=)
#   make fast-games  very fast self-play games of the sanitizer build (GAMES=)
#   make net         self-play data, training and export of the default network
#                    (POSITIONS=, NODES=, HOURS=, ...: see tools/make_net.sh)
#   JOBS=n           parallel build and test jobs
# build, run and test first install missing tools with apt-get (scripts/bootstrap.sh).

ARCH ?= native
SANITIZE ?=
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

comma := ,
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

# Configuring again on every call is quick and picks up tools installed since.
CONFIGURE = cmake -S . -B $(BUILD_DIR) -DQUILLON_ARCH=$(ARCH) $(CMAKE_FLAGS) $(CMAKE_EXTRA)

.PHONY: all build run test long-test perft-bench fuzz fast-games net clean

all: build

# Only the plain release build becomes ./quillon; a sanitizer build stays in
# its own directory.
build:
	@scripts/bootstrap.sh
	$(CONFIGURE)
	cmake --build $(BUILD_DIR) --target quillon -j $(JOBS)
ifeq ($(SANITIZE),)
	@cp $(BUILD_DIR)/quillon ./quillon
endif

run: build
	$(BUILD_DIR)/quillon

test:
	@scripts/bootstrap.sh --tests
	$(CONFIGURE)
	cmake --build $(BUILD_DIR) -j $(JOBS)
	cd $(BUILD_DIR) && ctest -L unit --no-tests=error --output-on-failure -j $(JOBS)

long-test:
	@scripts/bootstrap.sh --tests
	$(CONFIGURE)
	cmake --build $(BUILD_DIR) -j $(JOBS)
	cd $(BUILD_DIR) && ctest -L long --output-on-failure -j $(JOBS)

# Perft from the start position (PERFT_DEPTH, default 7) on one core
# (PERFT_CPU, default 14): prints nodes, time and nodes per second.
PERFT_DEPTH ?= 7
PERFT_CPU ?= 14
perft-bench:
	@scripts/bootstrap.sh
	$(CONFIGURE)
	cmake --build $(BUILD_DIR) --target perft_bench -j $(JOBS)
	taskset -c $(PERFT_CPU) $(BUILD_DIR)/perft_bench $(PERFT_DEPTH)

# The robustness runs always drive the address and undefined-behaviour
# sanitizer build, whatever SANITIZE says.
SEED ?= 1
LINES ?= 20000
GAMES ?= 4
ROBUSTNESS_DIR := build/$(ARCH)-address-undefined
ROBUSTNESS_CONFIGURE = cmake -S . -B $(ROBUSTNESS_DIR) -DQUILLON_ARCH=$(ARCH) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	-DQUILLON_SANITIZE=address,undefined $(CMAKE_EXTRA)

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
	@scripts/bootstrap.sh
	$(CONFIGURE)
	BUILD_DIR=$(BUILD_DIR) tools/make_net.sh

clean:
	rm -rf build quillon
