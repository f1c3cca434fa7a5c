# Wrapper around CMake with the targets engine users expect.
#   make build   release build (-O3)          make run    build and start the engine
#   make test    build and run every test     ARCH=native|x86-64-avx2|x86-64
#   SANITIZE=1   address and undefined-behaviour sanitizers (or SANITIZE=thread)
#   make net     self-play data, training and export of the default network
#                (POSITIONS=, NODES=, HOURS=, ...: see tools/make_net.sh)

ARCH ?= native
SANITIZE ?=
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

ifeq ($(SANITIZE),)
  BUILD_DIR := build/$(ARCH)
  CMAKE_FLAGS := -DCMAKE_BUILD_TYPE=Release
else
  ifeq ($(SANITIZE),1)
    SANITIZERS := address,undefined
  else
    SANITIZERS := $(SANITIZE)
  endif
  BUILD_DIR := build/$(ARCH)-$(subst $(comma),-,$(SANITIZERS))
  CMAKE_FLAGS := -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLON_SANITIZE=$(SANITIZERS)
endif
comma := ,

.PHONY: all build run test long-test net clean bootstrap bootstrap-tests

all: build

bootstrap:
	@scripts/bootstrap.sh

bootstrap-tests:
	@scripts/bootstrap.sh --tests

$(BUILD_DIR)/CMakeCache.txt:
	cmake -S . -B $(BUILD_DIR) -DQUILLON_ARCH=$(ARCH) $(CMAKE_FLAGS) $(CMAKE_EXTRA)

build: bootstrap $(BUILD_DIR)/CMakeCache.txt
	cmake --build $(BUILD_DIR) --target quillon -j $(JOBS)
	@cp $(BUILD_DIR)/quillon ./quillon

run: build
	./quillon

test: bootstrap-tests $(BUILD_DIR)/CMakeCache.txt
	cmake --build $(BUILD_DIR) -j $(JOBS)
	cd $(BUILD_DIR) && ctest -L unit --output-on-failure -j $(JOBS)

long-test: bootstrap-tests $(BUILD_DIR)/CMakeCache.txt
	cmake --build $(BUILD_DIR) -j $(JOBS)
	cd $(BUILD_DIR) && ctest -L long --output-on-failure

net: bootstrap
	BUILD_DIR=$(BUILD_DIR) tools/make_net.sh

clean:
	rm -rf build quillon
