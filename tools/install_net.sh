#!/usr/bin/env bash
# Makes a network file the one built into the engine: checks that the engine
# loads it, copies it over nets/nn-62ef826d1a6d.nnue, rebuilds the engine and
# prints the benchmark's node count before and after. nets/README.md, which
# tells how the built-in network was made, is left for a person to edit.
#   NET=<file>   the network (required)
#   BUILD_DIR    CMake build directory (default build/native)
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
BUILD_DIR=${BUILD_DIR:-build/native}
builtin=nets/nn-62ef826d1a6d.nnue

die() { echo "install_net: $*" >&2; exit 1; }
[ -n "${NET:-}" ] || die "usage: make install-net NET=<network file>"
[ -f "$NET" ] || die "no network file at $NET"

bench_nodes() {
  cmake --build "$BUILD_DIR" -j "$(nproc)" --target quillon trainer >/dev/null
  "$BUILD_DIR/quillon" bench 2>&1 >/dev/null | sed -n 's/^Nodes searched *: //p'
}

cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release >/dev/null
before=$(bench_nodes)
"$BUILD_DIR/trainer" check --network "$NET" >/dev/null || die "$NET is not a network the engine loads"
if cmp -s "$NET" "$builtin"; then
  echo "install_net: $NET is already the built-in network (bench $before nodes)"
  exit 0
fi
cp "$NET" "$builtin"
after=$(bench_nodes)
cp "$BUILD_DIR/quillon" ./quillon
echo "install_net: $builtin is now $NET ($(sha256sum "$builtin" | cut -c1-12))"
echo "install_net: bench nodes: $before before, $after now"
echo "install_net: nets/README.md still describes the previous network: edit it"
[ "$before" = "$after" ] ||
  echo "install_net: the tests expect the old count: set QUILLON_BENCH_NODES in tests/CMakeLists.txt to $after"
