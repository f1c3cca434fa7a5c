#!/usr/bin/env bash
# make generation in the background on a store of its own with a plan of one
# small stream: a second start finds the stream and the cycle running and
# starts no second copy, leaves alone a stream the cycle paused, runs both at
# low priority in sessions of their own, status and stop go by the started
# plan whatever PLAN says, a stop ends both, and the next start brings them
# back. Beside them an earlier built-in network from git history plays again
# into its own folder: started once, shown by status, stopped by stop, and
# not started when its folder holds its positions; a commit git lacks is
# passed over. The replay's streams get workers for the positions they lack,
# as the generation's get theirs, and sessions that weigh as their workers.
# Status shows a candidate the cycle has not trained yet.
set -euo pipefail
cd "$(dirname "$0")/../.."

store=$(mktemp -d "${TMPDIR:-/tmp}/quillon-generation-restart.XXXXXX")
cleanup() {
  STORE=$store PLAN=$store/plan.sh tools/generation/generation.sh stop > /dev/null 2>&1 || true
  rm -rf "$store"
}
trap cleanup EXIT
gen=$store/generation/$(sha256sum nets/nn-62ef826d1a6d.nnue | cut -c1-12)
# g3's network, whose fingerprint names its folder.
replay=$store/generation/c37324761e06
replaying=1
if ! git cat-file -e '8c995ad^{commit}' 2> /dev/null; then
  replaying=0
  echo "generation_restart: no git history with commit 8c995ad here: an earlier network playing again is not tested"
fi
write_plan() { # REPLAY entries
  cat > "$store/plan.sh" <<PLAN
STREAMS=("solo book 200 3" "duo near-start 200 1")
TRAIN_STREAMS=solo
TRAIN_AT=1000000000
CANDIDATES=("waiting builtin solo 1 0.001 0.8")
EARLIER_GENERATIONS=c37324761e06
REPLAY=($(printf '"%s" ' "$@"))
PLAN
}
if [ $replaying = 1 ]; then write_plan "0000000 10" "8c995ad 2000000000"; else write_plan "0000000 10"; fi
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
  generation "$@" > "$store/out" 2>&1
  grep -q -- "$pattern" "$store/out"
}
# Running copies of the stream in FOLDER (the generation's by default):
# process groups, as a stream's workers are forked copies of it in its group.
copies() {
  local pids
  pids=$(pgrep -f -- "--output ${1:-$gen}/selfplay-solo.bin" | tr '\n' ',' || true)
  if [ -z "$pids" ]; then echo 0; else ps -o pgid= -p "${pids%,}" | sort -u | wc -l; fi
}

says 'stream solo started' start || fail "the first start did not start the stream"
grep -q 'replay 0000000: no such commit' "$store/out" || fail "the start did not say the replay's commit is missing"
if [ $replaying = 1 ]; then
  grep -q 'replay stream solo (c37324761e06) started' "$store/out" || fail "the first start did not start the replay"
  grep -q -- "--network $replay/replay.nnue" "$replay/commands.log" || fail "the replay does not play g3's network"
  # The training stream, with one worker, lacks 10^9 positions: the replay's
  # lack 1.5 * 10^9 and 0.5 * 10^9.
  grep -q 'replay stream solo (c37324761e06) started: 2 workers' "$store/out" &&
    grep -q 'replay stream duo (c37324761e06) started: 1 workers' "$store/out" ||
    fail "the replay's streams do not have workers for the positions they lack: $(grep 'replay stream' "$store/out")"
fi
says 'stream solo runs' start || fail "the second start did not find the stream running"
[ $replaying = 0 ] || grep -q 'replay stream solo (c37324761e06) runs' "$store/out" ||
  fail "the second start did not find the replay running"
says 'cycle: running' status || fail "the cycle is not running"
generation status > "$store/out" 2>&1 || fail "status fails while a candidate is neither trained nor screened"
grep -q 'candidate waiting *not trained$' "$store/out" || fail "status does not show the untrained candidate"
[ $replaying = 0 ] || grep -q 'replay solo *running' "$store/out" || fail "status does not show the replay running"
[ "$(copies)" = 1 ] || fail "$(copies) copies of the stream run"
[ "$(copies "$replay")" = $replaying ] || fail "$(copies "$replay") copies of the replay run"
# A start while the cycle has its streams paused for a timed match leaves them
# paused; once the cycle has gone, a start lets them go on.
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
  # A session of two workers weighs as much as two of one.
  if [ $replaying = 1 ]; then
    grep -q 'nice 16$' "/proc/$(cat "$replay/solo.pid")/autogroup" ||
      fail "the replay's stream of two workers is not at group nice 16: $(cat "/proc/$(cat "$replay/solo.pid")/autogroup")"
  fi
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
[ "$(copies "$replay")" = 0 ] || fail "the replay still runs after the stop"
says 'solo *stopped' status || fail "status does not say the stream stopped"
says 'cycle: not running' status || fail "the cycle still runs after the stop"
if [ $replaying = 1 ]; then
  grep -q 'replay solo *stopped' "$store/out" || fail "status does not say the replay stopped"
  # A replay whose folder holds its positions plays no more.
  held=$((($(stat -c %s "$replay/selfplay-solo.bin") - 16) / 32))
  [ "$held" -gt 0 ] || fail "the replay wrote no positions"
  write_plan "8c995ad $held"
fi
says 'stream solo started' start || fail "the start after a stop did not start the stream again"
[ "$(copies)" = 1 ] || fail "$(copies) copies of the stream run after the restart"
if [ $replaying = 1 ]; then
  grep -q "replay 8c995ad: c37324761e06 holds $held of $held positions: nothing to play" "$store/out" ||
    fail "the start did not find the replay's folder full"
  [ "$(copies "$replay")" = 0 ] || fail "a replay whose folder holds its positions was started again"
fi
echo "generation_restart: one copy of each, stopped and started again"
