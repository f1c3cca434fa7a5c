#!/usr/bin/env bash
# The generation cycle: self-play streams played by the built-in network,
# then, once they hold enough positions, the plan's candidates trained,
# screened at fixed nodes against the built-in network, and the best one's
# timed matches, all written into one report. Installing a network stays a
# separate step (make install-net).
#
#   generation.sh start    start the streams and the cycle in the background
#                          (nice 19, detached); restarts what stopped and never
#                          starts a second copy of what runs
#   generation.sh status   one line a stream, the totals, the candidates
#   generation.sh stop     stop the streams and the cycle (the record files
#                          are resumed by the next start)
#   generation.sh cycle    the cycle itself, in the foreground
#   generation.sh smoke    the whole cycle at tiny sizes in the foreground, on
#                          its own store unless QUILLON_STORE is set
#
# Everything goes to the generation's folder in the store:
#   $STORE/generation/<network fingerprint>/
# named after the network that plays, so a new built-in network starts a new
# generation. Every command the cycle runs is appended to commands.log there.
#
# Parameters (environment variables, all optional):
#   STORE      the data store (default $QUILLON_STORE, or ~/.cache/quillon)
#   THREADS    cores for the streams, and for training (default: all but two)
#   PLAN       the plan file (default tools/generation/plan.sh)
#   HOSTFILE   an Open MPI hostfile: every stream runs as an MPI job over its
#              hosts (see make net)
#   MPIRUN_ARGS extra options for mpirun
#   BUILD_DIR  CMake build directory (default build/native)
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
cd "$root"
command=${1:-start}
smoke=0
if [ "$command" = smoke ]; then
  smoke=1
  [ -n "${QUILLON_STORE:-}${STORE:-}" ] || STORE=$(mktemp -d "${TMPDIR:-/tmp}/quillon-generation-smoke.XXXXXX")
fi
STORE=${STORE:-${QUILLON_STORE:-$HOME/.cache/quillon}}
BUILD_DIR=${BUILD_DIR:-build/native}
cores=$(nproc)
THREADS=${THREADS:-$((cores > 3 ? cores - 2 : 1))}
PLAN=${PLAN:-$root/tools/generation/plan.sh}
shared=$root/../shared
[ -d "$shared" ] || shared=$root/../../shared

say() { echo "generation: $*"; }
die() {
  echo "generation: $*" >&2
  exit 1
}

[ -f "$PLAN" ] || die "no plan at $PLAN"
# shellcheck source=plan.sh
source "$PLAN"
if [ $smoke = 1 ]; then
  # Tiny sizes: a few thousand positions, one short epoch, a few games.
  STREAMS=("book book 300 1" "chess960 chess960 300 1")
  TRAIN_STREAMS="book chess960"
  TRAIN_AT=4000
  CANDIDATES=("tune builtin book,chess960 1 0.0005 0.8" "scratch scratch book,chess960 1 0.001 0.8")
  SCREEN_NODES=300 SCREEN_GAMES=4 MATCH_TC=1+0.02 MATCH_GAMES=2 PEER_GAMES=2 CHESS960_TC=1+0.02 CHESS960_GAMES=2
  THREADS=${SMOKE_THREADS:-2}
fi

builtin_net=$root/nets/nn-62ef826d1a6d.nnue
generation_id=$(sha256sum "$builtin_net" | cut -c1-12)
gen=$STORE/generation/$generation_id
bin=$gen/bin

# ---- helpers ----

# The pid in a pid file, if that process is still the one that wrote it.
running_pid() {
  local file=$1 marker=$2 pid
  [ -f "$file" ] || return 1
  pid=$(cat "$file")
  [ -n "$pid" ] && [ -r "/proc/$pid/cmdline" ] || return 1
  tr '\0' ' ' < "/proc/$pid/cmdline" | grep -qF -- "$marker" || return 1
  echo "$pid"
}

log_command() { printf '%s  %s\n' "$(date -u +%Y-%m-%dT%H:%M:%SZ)" "$*" >> "$gen/commands.log"; }

# Records in a record file or in all shards of one.
positions_of() {
  local total=0 f size
  for f in "$1" "$1".[0-9]*; do
    [ -f "$f" ] || continue
    case "$f" in *.recipe) continue ;; esac
    size=$(stat -c %s "$f")
    [ "$size" -gt 16 ] && total=$((total + (size - 16) / 32))
  done
  echo "$total"
}

stream_field() { echo "$1" | awk -v n="$2" '{ print $n }'; }

# Workers of each stream: its weight's share of THREADS, at least one.
stream_workers() {
  local weight=$1 sum=0 s
  for s in "${STREAMS[@]}"; do sum=$((sum + $(stream_field "$s" 4))); done
  local w=$((THREADS * weight / sum))
  [ "$w" -ge 1 ] || w=1
  echo "$w"
}

build_tools() {
  cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$BUILD_DIR" -j "$cores" --target quillon trainer datagen >/dev/null
}

# The generation's own copies of the tools: a rebuild of the working tree
# does not change the program a stream that is resumed plays with.
prepare_generation() {
  mkdir -p "$gen" "$bin" || die "cannot make $gen"
  if [ ! -x "$bin/datagen" ]; then
    build_tools
    cp "$BUILD_DIR/datagen" "$BUILD_DIR/quillon" "$BUILD_DIR/trainer" "$bin/"
    cp "$builtin_net" "$gen/builtin.nnue"
    git -C "$root" rev-parse HEAD > "$gen/commit" 2>/dev/null || echo unknown > "$gen/commit"
    log_command "tools from commit $(cat "$gen/commit"), built-in network $generation_id"
  fi
  [ -f "$gen/near-start.fen" ] || "$bin/datagen" start-tree 2 "$gen/near-start.fen"
  [ -f "$gen/chess960.fen" ] || "$bin/datagen" chess960 "$gen/chess960.fen"
  if [ ! -f "$gen/book.epd" ]; then
    if [ -f "$shared/openings.epd" ]; then
      cp "$shared/openings.epd" "$gen/book.epd"
    else
      say "no opening list at $shared/openings.epd: the book streams start from the first moves"
      cp "$gen/near-start.fen" "$gen/book.epd"
    fi
  fi
}

openings_file() {
  case "$1" in
    book) echo "$gen/book.epd" ;;
    near-start) echo "$gen/near-start.fen" ;;
    chess960) echo "$gen/chess960.fen" ;;
    *) die "unknown openings '$1' in the plan" ;;
  esac
}

# ---- streams ----

start_stream() {
  local spec=$1 name openings nodes weight workers output seed pid
  name=$(stream_field "$spec" 1) openings=$(stream_field "$spec" 2)
  nodes=$(stream_field "$spec" 3) weight=$(stream_field "$spec" 4)
  output=$gen/selfplay-$name.bin
  if pid=$(running_pid "$gen/$name.pid" "$output"); then
    # A stream the cycle paused for a timed match goes on.
    kill -CONT -- "-$pid" 2>/dev/null || kill -CONT "$pid" 2>/dev/null || true
    say "stream $name runs (pid $pid)"
    return
  fi
  workers=$(stream_workers "$weight")
  seed=$(printf '%s' "$generation_id-$name" | cksum | cut -d' ' -f1)
  local positions=1000000000
  [ $smoke = 1 ] && positions=3000
  local args=(--output "$output" --positions "$positions" --nodes "$nodes" --threads "$workers"
    --openings "$(openings_file "$openings")" --random-plies 6 --seed "$seed" --report-seconds 60)
  local cmd=("$bin/datagen" "${args[@]}")
  if [ -n "${HOSTFILE:-}" ]; then
    # shellcheck disable=SC2086
    cmd=(mpirun --hostfile "$HOSTFILE" --map-by ppr:1:node ${MPIRUN_ARGS:-} "$bin/datagen" "${args[@]}" --nice 19)
  fi
  log_command "stream $name: nice -n 19 ${cmd[*]}"
  if [ $smoke = 1 ]; then
    "${cmd[@]}" > "$gen/$name.log" 2>&1 || die "stream $name failed: see $gen/$name.log"
    return
  fi
  setsid nice -n 19 "${cmd[@]}" >> "$gen/$name.log" 2>&1 < /dev/null &
  echo $! > "$gen/$name.pid"
  say "stream $name started: $workers workers, $nodes nodes a move, pid $!"
}

stop_streams() {
  local spec name pid
  for spec in "${STREAMS[@]}"; do
    name=$(stream_field "$spec" 1)
    if pid=$(running_pid "$gen/$name.pid" "$gen/selfplay-$name.bin"); then
      kill -CONT -- "-$pid" 2>/dev/null || true
      kill -TERM "$pid" 2>/dev/null || true
      say "stream $name stopped (pid $pid)"
    fi
  done
}

# Timed matches need the processors: the streams are frozen meanwhile.
signal_streams() {
  local spec name pid
  for spec in "${STREAMS[@]}"; do
    name=$(stream_field "$spec" 1)
    if pid=$(running_pid "$gen/$name.pid" "$gen/selfplay-$name.bin"); then
      kill "-$1" -- "-$pid" 2>/dev/null || kill "-$1" "$pid" 2>/dev/null || true
    fi
  done
}

train_positions() {
  local total=0 name
  for name in $TRAIN_STREAMS; do total=$((total + $(positions_of "$gen/selfplay-$name.bin"))); done
  echo "$total"
}

status() {
  [ -d "$gen" ] || {
    say "no generation of network $generation_id in $STORE yet: make generation starts it"
    return
  }
  echo "generation $generation_id in $gen"
  local spec name pid state positions rate age now
  now=$(date +%s)
  for spec in "${STREAMS[@]}"; do
    name=$(stream_field "$spec" 1)
    positions=$(positions_of "$gen/selfplay-$name.bin")
    state=stopped
    if pid=$(running_pid "$gen/$name.pid" "$gen/selfplay-$name.bin"); then
      state=running
      grep -q '^State:.*T' "/proc/$pid/status" 2>/dev/null && state=paused
    fi
    rate=$(grep -o "[0-9]* positions/s" "$gen/$name.log" 2>/dev/null | tail -n 1 | cut -d" " -f1 || true)
    age=-
    [ -f "$gen/selfplay-$name.bin" ] && age="$(((now - $(stat -c %Y "$gen/selfplay-$name.bin")) / 60)) min"
    printf '  %-10s %-8s %12s positions  %6s positions/s  last write %s ago  (%s)\n' "$name" "$state" \
      "$positions" "${rate:--}" "$age" "$(stream_field "$spec" 2) $(stream_field "$spec" 3) nodes"
  done
  printf '  training streams (%s): %s of %s positions\n' "$TRAIN_STREAMS" "$(train_positions)" "$TRAIN_AT"
  if pid=$(running_pid "$gen/cycle.pid" "generation.sh"); then
    echo "  cycle: running (pid $pid): $(tail -n 1 "$gen/cycle.log" 2>/dev/null)"
  else
    echo "  cycle: not running"
  fi
  local c dir
  for c in "${CANDIDATES[@]}"; do
    name=$(stream_field "$c" 1)
    dir=$gen/candidates/$name
    printf '  candidate %-10s ' "$name"
    if [ -f "$dir/network.nnue" ]; then
      printf 'trained (%s)' "$(sed -n 's/^network written to .* (epoch \([0-9]*\))$/epoch \1/p' "$dir/training.log" | tail -n 1)"
    else
      printf 'not trained'
    fi
    [ -f "$dir/screen.txt" ] && printf ', screen %s' "$(grep -o 'Elo difference: [^(]*' "$dir/screen.txt" | head -n 1)"
    echo
  done
  [ -f "$gen/report.md" ] && echo "  report: $gen/report.md"
  return 0
}

case "$command" in
  start)
    prepare_generation
    for spec in "${STREAMS[@]}"; do start_stream "$spec"; done
    if pid=$(running_pid "$gen/cycle.pid" "generation.sh"); then
      say "the cycle runs (pid $pid)"
    else
      STORE=$STORE THREADS=$THREADS PLAN=$PLAN BUILD_DIR=$BUILD_DIR \
        setsid nice -n 10 "$root/tools/generation/generation.sh" cycle >> "$gen/cycle.log" 2>&1 < /dev/null &
      echo $! > "$gen/cycle.pid"
      say "the cycle started (pid $!): it trains once the training streams hold $TRAIN_AT positions"
    fi
    say "make generation-status shows how far it is; make generation-stop pauses it"
    ;;
  status) status ;;
  stop)
    stop_streams
    if pid=$(running_pid "$gen/cycle.pid" "generation.sh"); then
      kill -TERM -- "-$pid" 2>/dev/null || kill -TERM "$pid" 2>/dev/null || true
      say "the cycle stopped (pid $pid)"
    fi
    ;;
  cycle | smoke)
    echo "cycle: not built yet" >&2
    exit 1
    ;;
  *) die "unknown command '$command' (start, status, stop, cycle, smoke)" ;;
esac
