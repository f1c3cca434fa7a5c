#!/usr/bin/env bash
# make net with its self-play as an MPI job over a hostfile of this machine
# alone (localhost with three slots, three ranks): the job must write a
# shard and a recipe per rank, and training must read the shards alone.
set -euo pipefail
cd "$(dirname "$0")/../.."

store=$(mktemp -d "${TMPDIR:-/tmp}/quillon-cluster-net.XXXXXX")
trap 'rm -rf "$store"' EXIT
printf 'localhost slots=3\n' > "$store/hosts"

HOSTFILE=$store/hosts MPI_RANKS=3 HOST_THREADS=1 POSITIONS=3000 NODES=200 EPOCHS=1 HOURS=0.2 THREADS=2 \
  STORE=$store make net

shards=$(ls "$store"/make-net/selfplay-*.bin.[0-9] | wc -l)
recipes=$(ls "$store"/make-net/selfplay-*.bin.[0-9].recipe | wc -l)
[ "$shards" = 3 ] && [ "$recipes" = 3 ] || { echo "cluster_net: $shards shards and $recipes recipes, not 3 each" >&2; exit 1; }
grep -q '^records: [0-9]* training' nets/work/training.log ||
  { echo "cluster_net: training read no records" >&2; exit 1; }
echo "cluster_net: three shards with their recipes, and a network trained on them"
