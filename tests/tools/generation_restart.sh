#!/usr/bin/env bash
# make generation in the background on a store of its own with a plan of one
# small stream: a second start finds the stream and the cycle running and
# starts no second copy, leaves alone a stream the cycle paused, runs both at
# low priority in sessions of their own, status and stop go by the started
# plan whatever PLAN says, a stop ends both, and the next start brings them
# back.
set -euo pipefail
cd "$(dirname "$0")/../.."

store=$(mktemp -d "${TMPDIR:-/tmp}/quillon-generation-restart.XXXXXX")
cleanup() {
  STORE=$store PLAN=$store/plan.sh tools/generation/generation.sh stop > /dev/null 2>&1 || true
  rm -rf "$store"
}
trap cleanup EXIT
cat > "$store/plan.sh" <<'PLAN'
STREAMS=("solo book 200 1")
TRAIN_STREAMS=solo
TRAIN_AT=1000000000
CANDIDATES=()
PLAN
generation() { STORE=$store PLAN=$store/plan.sh THREADS=1 tools/generation/generation.sh "$@"; }
fail() {
  echo "generation_restart: $*" >&2
  generation status >&2 || true
  exit 1
}
# Whether `generation ARGS...` prints a line matching PATTERN.
says() {
  local pattern=$1
  shift
  generation "$@" > "$store/out"
  grep -q -- "$pattern" "$store/out"
}
# Running copies of the stream: process groups, as a stream's workers are
# forked copies of it in its group.
copies() {
  local pids
  pids=$(pgrep -f -- "--output $store/generation/.*/selfplay-solo.bin" | tr '\n' ',' || true)
  if [ -z "$pids" ]; then echo 0; else ps -o pgid= -p "${pids%,}" | sort -u | wc -l; fi
}

says 'stream solo started' start || fail "the first start did not start the stream"
says 'stream solo runs' start || fail "the second start did not find the stream running"
says 'cycle: running' status || fail "the cycle is not running"
[ "$(copies)" = 1 ] || fail "$(copies) copies of the stream run"
# A start while the cycle has its streams paused for a timed match leaves them
# paused; once the cycle has gone, a start lets them go on.
gen=$(dirname "$(ls "$store"/generation/*/solo.pid)")
stream=$(cat "$gen/solo.pid")
kill -STOP -- "-$stream"
says 'paused while the cycle plays' start || fail "a start during the cycle's pause did not say the stream is paused"
says 'solo *paused' status || fail "a start during the cycle's pause let the stream go on"
cycle=$(cat "$gen/cycle.pid")
# Where sessions are scheduled as groups, the stream's and the cycle's
# sessions have their own low priority, or nice would not count against the
# user's work.
if [ -r "/proc/$stream/autogroup" ]; then
  grep -q 'nice 19$' "/proc/$stream/autogroup" || fail "the stream's session is not at nice 19: $(cat "/proc/$stream/autogroup")"
  grep -q 'nice 10$' "/proc/$cycle/autogroup" || fail "the cycle's session is not at nice 10: $(cat "/proc/$cycle/autogroup")"
else
  echo "generation_restart: this kernel schedules no session groups; their priority is not checked"
fi
kill -TERM -- "-$cycle"
while kill -0 "$cycle" 2> /dev/null; do sleep 0.1; done
says 'the cycle started' start || fail "the start after the cycle ended did not start it again"
says 'solo *running' status || fail "a stream left paused by a cycle that has gone did not go on"
# Without PLAN, status and stop take the plan the generation was started with.
STORE=$store tools/generation/generation.sh status > "$store/out"
grep -q 'solo *running' "$store/out" || fail "status with the tree's plan does not show the stream of the started plan"
STORE=$store tools/generation/generation.sh stop > /dev/null
[ "$(copies)" = 0 ] || fail "the stream still runs after the stop"
says 'solo *stopped' status || fail "status does not say the stream stopped"
says 'cycle: not running' status || fail "the cycle still runs after the stop"
says 'stream solo started' start || fail "the start after a stop did not start the stream again"
[ "$(copies)" = 1 ] || fail "$(copies) copies of the stream run after the restart"
echo "generation_restart: one copy of each, stopped and started again"
