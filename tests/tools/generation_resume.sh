#!/usr/bin/env bash
# A candidate's training stopped after its first epoch goes on from its
# checkpoint when the cycle runs again: the trainer says it resumed, every
# epoch is trained once, and the command reads the records the stream held
# when training started, not those it wrote since. Status shows the epochs a
# stopped run has done.
set -euo pipefail
cd "$(dirname "$0")/../.."

store=$(mktemp -d "${TMPDIR:-/tmp}/quillon-generation-resume.XXXXXX")
cycle_pid=""
stop_cycle() {
  [ -n "$cycle_pid" ] || return 0
  kill -KILL -- "-$cycle_pid" 2> /dev/null || true
  wait "$cycle_pid" 2> /dev/null || true
  cycle_pid=""
}
cleanup() {
  stop_cycle
  STORE=$store PLAN=$store/plan.sh tools/generation/generation.sh stop > /dev/null 2>&1 || true
  rm -rf "$store"
}
trap cleanup EXIT
gen=$store/generation/$(sha256sum nets/nn-62ef826d1a6d.nnue | cut -c1-12)
candidate=$gen/candidates/long
write_plan() { # TRAIN_AT
  cat > "$store/plan.sh" <<PLAN
STREAMS=("solo book 300 1")
TRAIN_STREAMS=solo
TRAIN_AT=$1
CANDIDATES=("long builtin solo 3 0.0005 0.8 --epoch-positions 300000")
EARLIER_GENERATIONS=""
SCREEN_REFERENCE=""
PLAN
}
generation() { STORE=$store PLAN=$store/plan.sh THREADS=1 tools/generation/generation.sh "$@"; }
fail() {
  echo "generation_resume: $*" >&2
  cat "$candidate/training.log" >&2 2> /dev/null || true
  exit 1
}
held() { echo $((($(stat -c %s "$gen/selfplay-solo.bin" 2> /dev/null || echo 16) - 16) / 32)); }
# The cycle in a process group of its own, so that it can be stopped with its
# trainer; it waits until FILE exists or the cycle has ended.
run_cycle_until() { # FILE
  STORE=$store PLAN=$store/plan.sh THREADS=1 setsid tools/generation/generation.sh cycle > "$store/cycle.out" 2>&1 &
  cycle_pid=$!
  while [ ! -f "$1" ] && kill -0 "$cycle_pid" 2> /dev/null; do sleep 0.05; done
  stop_cycle
}

# A stream that plays until it holds a few thousand positions, then a cycle
# that trains as soon as it starts.
write_plan 1000000000
generation start > /dev/null
while [ "$(held)" -lt 2000 ]; do sleep 0.5; done
generation stop > /dev/null
write_plan 1000
positions=$(held)

run_cycle_until "$candidate/checkpoint.bin"
[ ! -f "$candidate/network.nnue" ] || fail "the training ended before it could be stopped"
generation status > "$store/out" 2>&1 || fail "status fails with a stopped training run"
grep -q 'candidate long *not trained (epoch 1/3 done)' "$store/out" ||
  fail "status does not show the stopped run's epochs: $(grep 'candidate long' "$store/out")"
grep -qx -- "$positions" "$candidate/command" || fail "the command does not read the $positions records the stream held"

# The stream goes on meanwhile (beside a cycle that waits, so that only the
# cycle below resumes the run); the resumed run must not read its new records.
write_plan 1000000000
generation start > /dev/null
while [ "$(held)" -le "$positions" ]; do sleep 0.5; done
generation stop > /dev/null
write_plan 1000
run_cycle_until "$candidate/network.nnue"
[ -f "$candidate/network.nnue" ] || fail "the resumed training kept no network"
[ "$(grep -c '^resumed after epoch' "$candidate/training.log")" = 1 ] || fail "the training was not resumed exactly once"
grep -q '^resumed after epoch 1$' "$candidate/training.log" || fail "the training started again instead of resuming"
grep -q 'candidate long, resumed: .*--resume$' "$gen/commands.log" || fail "the log lacks the resumed command"
read_records=$(sed -n 's/^records: \([0-9]*\) training, \([0-9]*\) validation$/\1 \2/p' "$candidate/training.log" |
  awk '{ print $1 + $2 }' | sort -u | tr '\n' ' ')
[ "$read_records" = "$positions " ] || fail "the two runs read $read_records records, not $positions each"
epochs=$(cut -d, -f1 "$candidate/losses.csv" | grep '^[0-9]' | tr '\n' ' ')
[ "$epochs" = "1 2 3 " ] || fail "the losses are of epochs $epochs, not of 1, 2 and 3 once each"
echo "generation_resume: stopped after epoch 1 of 3, resumed and finished on the $positions records it started with"
