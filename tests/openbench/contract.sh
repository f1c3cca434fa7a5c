#!/usr/bin/env bash
# usage: contract.sh <source tree> <default bench node count>
# OpenBench's contract with an engine, on a clean clone of the source tree's
# last commit (uncommitted changes are not part of it):
#   - `make EXE=<path> CXX=<compiler>`, with the default goal, builds the
#     engine at <path>, absolute or relative to the folder make runs in;
#   - `<binary> bench` prints the same node count twice, read as OpenBench
#     reads it: the last "<n> nodes" and "<n> nps" figures of the output, with
#     every character other than a letter, a digit or a blank read as a blank;
#   - EVALFILE=<file> builds another network in, which changes bench and the
#     start position's evaluation, and a file the engine cannot load fails
#     the build and leaves no engine behind.
set -euo pipefail

source_tree=$1 expected_nodes=$2
scratch=$(mktemp -d "${TMPDIR:-/tmp}/quillon-openbench-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
fail() {
  echo "openbench: $*" >&2
  exit 1
}

git clone -q --no-checkout "$source_tree" "$scratch/clone"
git -C "$scratch/clone" checkout -q "$(git -C "$source_tree" rev-parse HEAD)"

# make as an OpenBench worker runs it, untouched by the make that may run
# this test.
clean_make() {
  env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL make -C "$scratch/clone" -j2 CXX=g++ "$@"
}

# The figure OpenBench takes for NODES or NPS from the output on standard
# input: the first match on the last line that has one.
figure() {
  tac | sed -E 's/[^a-zA-Z0-9 ]+/ /g' | tr '[:lower:]' '[:upper:]' | grep -oE "[0-9]+ $1|$1 +[0-9]+" \
    | sed -n 1p | tr -cd '0-9' || true
}

# Runs bench (OpenBench reads both output streams) and prints its node count.
bench_nodes() {
  local output nodes nps
  output=$("$1" bench 2>&1)
  nodes=$(figure NODES <<<"$output")
  nps=$(figure NPS <<<"$output")
  [ -n "$nodes" ] && [ -n "$nps" ] || fail "$1 bench printed no figures OpenBench reads"
  echo "openbench: $(basename "$1") bench: $nodes nodes, $nps nps," \
    "$(sed -n 's/^Total time (ms) : //p' <<<"$output") ms" >&2
  echo "$nodes"
}

network_value() {
  "$1" eval | sed -n 's/^NNUE evaluation: *//p'
}

engines=$scratch/engines
clean_make EXE="$engines/absolute"
[ -x "$engines/absolute" ] || fail "make EXE=$engines/absolute left no engine there"
first=$(bench_nodes "$engines/absolute")
second=$(bench_nodes "$engines/absolute")
[ "$first" = "$expected_nodes" ] && [ "$second" = "$expected_nodes" ] ||
  fail "bench counted $first and $second nodes; the default count is $expected_nodes"

clean_make EXE=../engines/relative
cmp -s "$engines/absolute" "$engines/relative" || fail "make EXE=../engines/relative left no copy of the engine there"

# Another network of the same architecture, with seeded parameters.
cmake --build "$scratch/clone/build/native" --target nnue_bench -j 2 >/dev/null
"$scratch/clone/build/native/nnue_bench" write "$scratch/seeded.nnue"
clean_make EXE="$engines/seeded" EVALFILE="$scratch/seeded.nnue"
seeded=$(bench_nodes "$engines/seeded")
[ "$seeded" != "$expected_nodes" ] || fail "bench with EVALFILE counted the default network's $seeded nodes"
[ "$(network_value "$engines/seeded")" != "$(network_value "$engines/absolute")" ] ||
  fail "the start position's network value did not change with EVALFILE"

head -c 100000 "$scratch/seeded.nnue" >"$scratch/truncated.nnue"
if clean_make EXE="$engines/truncated" EVALFILE="$scratch/truncated.nnue" >"$scratch/refused.log" 2>&1; then
  fail "a truncated EVALFILE was built in"
fi
# CMake wraps the lines of its messages.
tr -s ' \n' '  ' <"$scratch/refused.log" | grep -q "is not a network this engine can load" ||
  fail "the refusal of a truncated EVALFILE did not say why: $(tail -5 "$scratch/refused.log")"
[ ! -e "$engines/truncated" ] || fail "a refused EVALFILE left an engine at $engines/truncated"
echo "openbench: the contract holds"
