#!/usr/bin/env bash
# The generation cycle: self-play streams played by the built-in network,
# then, once they hold enough positions, the plan's candidates trained,
# screened at fixed nodes against the built-in network and an older one, and
# the best one's timed matches, all written into one report. Installing a
# network stays a separate step (make install-net). Beside the streams, the
# earlier networks of the plan's REPLAY (built-in networks of older commits,
# from git history) play their games again into their own folders when the
# store lacks them, and the cycle waits for those too.
#
#   generation.sh start    start the streams, the replays and the cycle in the
#                          background (nice 19, detached); restarts what
#                          stopped and never starts a second copy of what runs
#   generation.sh status   one line a stream and a replay stream, the totals,
#                          the candidates
#   generation.sh stop     stop the streams, the replays and the cycle (the
#                          record files are resumed by the next start)
#   generation.sh cycle    the cycle itself, in the foreground
#   generation.sh smoke    the whole cycle at tiny sizes in the foreground, on
#                          its own store unless QUILLON_STORE is set
#
# Everything goes to the generation's folder in the store:
#   $STORE/generation/<network fingerprint>/
# named after the network that plays, so a new built-in network starts a new
# generation (and an earlier network's replay goes to its own generation's
# folder). Every command the cycle runs is appended to commands.log there.
#
# Parameters (environment variables, all optional):
#   STORE      the data store (default $QUILLON_STORE, or ~/.cache/quillon)
#   THREADS    cores for the streams, and for training (default: all but two);
#              the replays that play have workers of their own beside them
#              (see start_replays)
#   PLAN       the plan file (default tools/generation/plan.sh)
#   HOSTFILE   an Open MPI hostfile: every stream runs as an MPI job over its
#              hosts, one rank a host, each with the stream's share of workers;
#              the store must be a folder all hosts see at the same path
#   MPI_RANKS, MPIRUN_ARGS  as for make net (tools/mpi_launch.sh)
#   BUILD_DIR  CMake build directory (default build/native)
set -euo pipefail

# The cycle runs from the generation's own copy of this script (bash reads a
# script as it goes, so an edit of the working tree must not reach it); it is
# told where the repository is.
root=${QUILLON_ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}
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
REPLAY=()
# shellcheck source=plan.sh
source "$PLAN"
if [ $smoke = 1 ]; then
  # Tiny sizes: a few thousand positions, one short epoch, a few games.
  STREAMS=("book book 300 1" "chess960 chess960 300 1")
  TRAIN_STREAMS="book chess960"
  TRAIN_AT=4000
  # "earlier" reads a stand-in earlier generation (a copy of this one's book,
  # made once the streams are done) and passes over one the store lacks.
  EARLIER_GENERATIONS="absent smoke-earlier"
  REPLAY=()
  CANDIDATES=("tune builtin earlier,book,chess960 1 0.0005 0.8" "scratch scratch book,chess960 1 0.001 0.8"
    "gap builtin book:2000,chess960 1 0.0005 0.8 --max-gap 400 --gap-network @builtin"
    "stacks builtin book,chess960 1 0.0005 0.8 --layer-stacks 8")
  SCREEN_REFERENCE=HEAD SCREEN_NODES=300 SCREEN_GAMES=4 MATCH_TC=1+0.02 MATCH_GAMES=2 PEER_GAMES=2 CHESS960_TC=1+0.02 CHESS960_GAMES=2
  THREADS=${SMOKE_THREADS:-2}
fi

StartFen="rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"
builtin_net=$root/nets/nn-62ef826d1a6d.nnue
# A network's fingerprint, which names its generation's folder: the start of
# the sha256 of its file (standard input without one).
fingerprint() { sha256sum "$@" | cut -c1-12; }
generation_id=$(fingerprint "$builtin_net")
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

# Whether a process is stopped by a signal (a stream the cycle paused).
is_paused() { grep -q '^State:.*T' "/proc/$1/status" 2>/dev/null; }

# running, paused or stopped: the stream NAME of FOLDER.
stream_state() { # FOLDER NAME
  local pid
  if ! pid=$(running_pid "$1/$2.pid" "$1/selfplay-$2.bin"); then
    echo stopped
  elif is_paused "$pid"; then
    echo paused
  else
    echo running
  fi
}

log_command_in() { # FOLDER TEXT...
  local folder=$1
  shift
  printf '%s  %s\n' "$(date -u +%Y-%m-%dT%H:%M:%SZ)" "$*" >> "$folder/commands.log"
}
log_command() { log_command_in "$gen" "$@"; }

# Records in one record file: a 16-byte header, then 32 bytes a record.
records_in() {
  local size
  size=$(stat -c %s "$1")
  echo $((size > 16 ? (size - 16) / 32 : 0))
}

# Records in a record file or in all shards of one.
positions_of() {
  local total=0 f
  for f in "$1" "$1".[0-9]*; do
    [ -f "$f" ] || continue
    case "$f" in *.recipe) continue ;; esac
    total=$((total + $(records_in "$f")))
  done
  echo "$total"
}

# "${detached[@]}" NICE GROUP_NICE COMMAND... runs the command in a session of
# its own at nice NICE, as one process (its pid is the command's). Where the
# kernel schedules each session as one group (autogroup), a nice value only
# orders a process against its own session, and every session gets an equal
# share of the machine: the group's nice value is set as well, from inside the
# new session, so the background work really yields to the user's.
# shellcheck disable=SC2016  # expanded by the inner shell
detached=(setsid sh -c '{ echo "$1" > /proc/self/autogroup; } 2> /dev/null; nice=$0; shift; exec nice -n "$nice" "$@"')

# The group nice of a stream's session with WORKERS workers: a session that
# weighs WORKERS times one at nice 19 (each step of nice is a factor of 1.25),
# so that on a busy machine every worker of every stream gets the same share,
# as if each were one process at nice 19. At one nice for all, a stream of one
# worker would get as much of the machine as one of eight.
group_nice() { # WORKERS
  awk -v w="$1" 'BEGIN { n = 19 - int(log(w) / log(1.25) + 0.5); print (n < 0 ? 0 : n) }'
}

# Field N of a plan entry (a stream or a candidate).
plan_field() { echo "$1" | awk -v n="$2" '{ print $n }'; }

stream_weights() {
  local sum=0 s
  for s in "${STREAMS[@]}"; do sum=$((sum + $(plan_field "$s" 4))); done
  echo "$sum"
}

# Workers of each stream: its weight's share of THREADS, at least one.
stream_workers() { # WEIGHT
  local w=$((THREADS * $1 / $(stream_weights)))
  [ "$w" -ge 1 ] || w=1
  echo "$w"
}

build_tools() {
  cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$BUILD_DIR" -j "$cores" --target quillon trainer datagen >/dev/null
}

# The generation's own copies of the tools: a rebuild of the working tree
# does not change the program a stream that is resumed plays with. The
# trainer and the engine of the matches are taken afresh whenever the cycle
# starts (see refresh_cycle_tools).
prepare_generation() {
  mkdir -p "$gen" "$bin" || die "cannot make $gen"
  if [ ! -x "$bin/datagen" ]; then
    build_tools
    install_tool datagen
    install_tool quillon
    install_tool trainer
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

# A copy beside the old program and a rename: a match still running the old
# engine keeps it.
install_tool() {
  cp "$BUILD_DIR/$1" "$bin/$1.new"
  mv -f "$bin/$1.new" "$bin/$1"
}

refresh_cycle_tools() {
  build_tools
  install_tool quillon
  install_tool trainer
  log_command "cycle tools (trainer, quillon) from commit $(git -C "$root" rev-parse HEAD 2>/dev/null || echo unknown)"
}

openings_file() { # OPENINGS [FOLDER]
  local folder=${2:-$gen}
  case "$1" in
    book) echo "$folder/book.epd" ;;
    near-start) echo "$folder/near-start.fen" ;;
    chess960) echo "$folder/chess960.fen" ;;
    *) die "unknown openings '$1' in the plan" ;;
  esac
}

# ---- streams ----

# Whether the stream NAME of FOLDER runs (said as LABEL). A running cycle
# pauses its streams for its timed matches and resumes them after; only a
# stream left paused by a cycle that has gone goes on.
stream_runs() { # FOLDER NAME LABEL
  local pid paused=""
  pid=$(running_pid "$1/$2.pid" "$1/selfplay-$2.bin") || return 1
  if running_pid "$gen/cycle.pid" "generation.sh" > /dev/null; then
    is_paused "$pid" && paused=", paused while the cycle plays its timed matches"
  else
    kill -CONT -- "-$pid" 2>/dev/null || kill -CONT "$pid" 2>/dev/null || true
  fi
  say "$3 runs (pid $pid)$paused"
}

# FOLDER's datagen with ARGS (WORKERS of them) as its stream NAME: detached at
# nice 19 (in the foreground for the smoke run), its pid file and log in
# FOLDER, the command in FOLDER's commands.log after NOTE.
launch_stream() { # FOLDER NAME LABEL WORKERS SUMMARY NOTE ARGS...
  local folder=$1 name=$2 label=$3 workers=$4 summary=$5 note=$6
  shift 6
  local cmd=("$folder/bin/datagen" "$@")
  if [ -n "${HOSTFILE:-}" ]; then
    # Every host runs the stream's share of workers at nice 19; the store must
    # be a folder all hosts see at the same path.
    source "$root/tools/mpi_launch.sh"
    cmd=(mpirun "${mpi_args[@]}" "$folder/bin/datagen" "$@" --nice 19)
  fi
  log_command_in "$folder" "$note: nice -n 19 ${cmd[*]}"
  if [ $smoke = 1 ]; then
    "${cmd[@]}" > "$folder/$name.log" 2>&1 || die "$label failed: see $folder/$name.log"
    return
  fi
  "${detached[@]}" 19 "$(group_nice "$workers")" "${cmd[@]}" >> "$folder/$name.log" 2>&1 < /dev/null &
  echo $! > "$folder/$name.pid"
  say "$label started: $summary, pid $!"
}

start_stream() {
  local entry=$1 name openings nodes weight workers seed
  name=$(plan_field "$entry" 1) openings=$(plan_field "$entry" 2)
  nodes=$(plan_field "$entry" 3) weight=$(plan_field "$entry" 4)
  stream_runs "$gen" "$name" "stream $name" && return
  workers=$(stream_workers "$weight")
  seed=$(printf '%s' "$generation_id-$name" | cksum | cut -d' ' -f1)
  local positions=1000000000
  [ $smoke = 1 ] && positions=3000
  launch_stream "$gen" "$name" "stream $name" "$workers" "$workers workers, $nodes nodes a move" "stream $name" \
    --output "$gen/selfplay-$name.bin" --positions "$positions" --nodes "$nodes" --threads "$workers" \
    --openings "$(openings_file "$openings")" --random-plies 6 --seed "$seed" --report-seconds 60
}

# ---- earlier networks played again ----

# A generation's games do not make a better network alone: a candidate's
# "earlier" reads older generations' games beside them. When the store has
# lost those, the plan's REPLAY entries (COMMIT POSITIONS) let the built-in
# network of each COMMIT play such games again into its own folder (named
# after it, so a folder that still holds its generation's games counts the
# same), with the plan's streams, until the training streams there hold
# POSITIONS. The generation's file "replays" lists those its starts found, a
# line each (COMMIT FOLDER POSITIONS); status, stop and the cycle go by it.
replays=$gen/replays

recorded_replays() {
  [ -f "$replays" ] && cat "$replays"
  return 0
}

record_replay() { # COMMIT ID POSITIONS
  { recorded_replays | awk -v id="$2" '$2 != id'; echo "$1 $2 $3"; } > "$replays.new"
  mv -f "$replays.new" "$replays"
}

# The positions of the training streams in a generation's folder.
folder_positions() {
  local total=0 name
  for name in $TRAIN_STREAMS; do total=$((total + $(positions_of "$1/selfplay-$name.bin"))); done
  echo "$total"
}

# A stream's share of a replay's POSITIONS, rounded up so the shares add up
# to all of them.
replay_share() { # POSITIONS WEIGHT
  local sum
  sum=$(stream_weights)
  echo $((($1 * $2 + sum - 1) / sum))
}

# COMMIT's built-in network, from git history, on standard output.
commit_network() { git -C "$root" show "$1:${builtin_net#"$root"/}" 2> /dev/null; }

# The folder of COMMIT's built-in network, its fingerprint; says why there is
# none when git, the commit or its network is missing.
replay_folder() { # COMMIT
  local commit=$1 id
  if ! git -C "$root" rev-parse -q --verify "$commit^{commit}" > /dev/null 2>&1; then
    say "replay $commit: no such commit in the git history here (or no git): its network does not play again" >&2
    return 1
  fi
  if ! id=$(commit_network "$commit" | fingerprint); then
    say "replay $commit: the commit holds no ${builtin_net#"$root"/}: nothing plays again" >&2
    return 1
  fi
  if [ "$id" = "$generation_id" ]; then
    say "replay $commit: its network is this generation's own: nothing plays again" >&2
    return 1
  fi
  echo "$id"
}

# COMMIT's built-in network as the folder's replay.nnue, once its fingerprint
# is the folder's name.
fetch_replay_network() { # COMMIT ID
  local dir=$STORE/generation/$2
  [ -f "$dir/replay.nnue" ] && [ "$(fingerprint "$dir/replay.nnue")" = "$2" ] && return 0
  commit_network "$1" > "$dir/replay.nnue.part" || true
  if [ "$(fingerprint "$dir/replay.nnue.part")" != "$2" ]; then
    rm -f "$dir/replay.nnue.part"
    say "replay $1: the network git gives is not $2: nothing plays again" >&2
    return 1
  fi
  mv -f "$dir/replay.nnue.part" "$dir/replay.nnue"
}

# The positions the stream NAME (of weight WEIGHT) of a replay's FOLDER still
# lacks of its share of POSITIONS.
replay_lacks() { # FOLDER NAME WEIGHT POSITIONS
  local lacks
  lacks=$(($(replay_share "$4" "$3") - $(positions_of "$1/selfplay-$2.bin")))
  echo $((lacks > 0 ? lacks : 0))
}

# The streams of a replay: the plan's, each with its share of POSITIONS and one
# worker for every PER_WORKER positions it lacks, rounded up, with the
# openings files and datagen the folder has (the generation's when it has
# none) and seeds of their own.
start_replay() { # COMMIT ID POSITIONS PER_WORKER
  local commit=$1 id=$2 target=$3 per_worker=$4 dir=$STORE/generation/$2 f
  mkdir -p "$dir/bin" || die "cannot make $dir"
  fetch_replay_network "$commit" "$id" || return 0
  if [ ! -x "$dir/bin/datagen" ]; then
    cp "$bin/datagen" "$dir/bin/datagen.new"
    mv -f "$dir/bin/datagen.new" "$dir/bin/datagen"
  fi
  for f in book.epd near-start.fen chess960.fen; do
    [ -f "$dir/$f" ] || cp "$gen/$f" "$dir/$f"
  done
  say "replay $commit: network $id plays again into $dir ($(folder_positions "$dir") of $target positions there)"
  local entry name openings nodes weight positions lacks workers seed label
  for entry in "${STREAMS[@]}"; do
    name=$(plan_field "$entry" 1) openings=$(plan_field "$entry" 2)
    nodes=$(plan_field "$entry" 3) weight=$(plan_field "$entry" 4)
    label="replay stream $name ($id)"
    stream_runs "$dir" "$name" "$label" && continue
    positions=$(replay_share "$target" "$weight")
    lacks=$(replay_lacks "$dir" "$name" "$weight" "$target")
    [ "$lacks" -gt 0 ] || continue
    workers=$(((lacks + per_worker - 1) / per_worker))
    seed=$(printf '%s' "$id-replay-$name" | cksum | cut -d' ' -f1)
    log_command "replay stream $name: network $id of commit $commit plays again into $dir (see its commands.log)"
    launch_stream "$dir" "$name" "$label" "$workers" "$workers workers, $nodes nodes a move, up to $positions positions" \
      "stream $name (network $id of commit $commit, played again beside generation $generation_id)" \
      --output "$dir/selfplay-$name.bin" --positions "$positions" --nodes "$nodes" --threads "$workers" \
      --openings "$(openings_file "$openings" "$dir")" --network "$dir/replay.nnue" --random-plies 6 \
      --seed "$seed" --report-seconds 60
  done
}

# Every REPLAY whose folder holds fewer than its POSITIONS plays, beside the
# generation's own streams. The cycle trains once both are done, so a replay's
# stream gets at least as many workers for each position it lacks as the
# training streams, with THREADS workers, get for each position they lack, so
# that the replays finish with them or before. An even split would leave the
# largest replays playing long after the rest; rounded to the nearest, a share
# would still be the last by hours. Once the training streams are done, or
# nearly, the replays together get at most three times THREADS workers.
start_replays() {
  local entry commit target id pending=() lacking=0 stream name weight
  for entry in "${REPLAY[@]}"; do
    commit=$(plan_field "$entry" 1) target=$(plan_field "$entry" 2)
    id=$(replay_folder "$commit") || continue
    record_replay "$commit" "$id" "$target"
    case " ${EARLIER_GENERATIONS:-} " in
      *" $id "*) ;;
      *) say "replay $commit: $id is not in the plan's EARLIER_GENERATIONS, so no candidate reads its games" ;;
    esac
    if [ "$(folder_positions "$STORE/generation/$id")" -ge "$target" ]; then
      say "replay $commit: $id holds $(folder_positions "$STORE/generation/$id") of $target positions: nothing to play"
      continue
    fi
    pending+=("$commit $id $target")
    for stream in "${STREAMS[@]}"; do
      name=$(plan_field "$stream" 1) weight=$(plan_field "$stream" 4)
      lacking=$((lacking + $(replay_lacks "$STORE/generation/$id" "$name" "$weight" "$target")))
    done
  done
  [ ${#pending[@]} -gt 0 ] || return 0
  local training_lacks=$((TRAIN_AT - $(train_positions)))
  local per_worker=$((training_lacks / THREADS))
  [ "$per_worker" -ge $((lacking / (3 * THREADS))) ] || per_worker=$((lacking / (3 * THREADS)))
  [ "$per_worker" -ge 1 ] || per_worker=1
  for entry in "${pending[@]}"; do
    # shellcheck disable=SC2086  # COMMIT ID POSITIONS
    start_replay $entry "$per_worker"
  done
}

# The streams of the generation and of its replays, a line each: FOLDER NAME.
all_streams() {
  local entry id
  for entry in "${STREAMS[@]}"; do echo "$gen $(plan_field "$entry" 1)"; done
  while read -r _ id _; do
    for entry in "${STREAMS[@]}"; do echo "$STORE/generation/$id $(plan_field "$entry" 1)"; done
  done < <(recorded_replays)
}

# Whether a replay short of its POSITIONS still plays.
replays_playing() {
  local id target dir entry name
  while read -r _ id target; do
    dir=$STORE/generation/$id
    [ "$(folder_positions "$dir")" -lt "$target" ] || continue
    for entry in "${STREAMS[@]}"; do
      name=$(plan_field "$entry" 1)
      running_pid "$dir/$name.pid" "$dir/selfplay-$name.bin" > /dev/null && return 0
    done
  done < <(recorded_replays)
  return 1
}

# A stream ends its games and flushes its file on SIGTERM; waiting for that
# lets a start right after a stop find the streams gone and start them again.
stop_streams() {
  local folder name label pid stopping=()
  while read -r folder name; do
    if pid=$(running_pid "$folder/$name.pid" "$folder/selfplay-$name.bin"); then
      kill -CONT -- "-$pid" 2>/dev/null || true
      kill -TERM "$pid" 2>/dev/null || true
      stopping+=("$pid")
      label="stream $name"
      [ "$folder" = "$gen" ] || label="replay stream $name (${folder##*/})"
      say "$label stopped (pid $pid)"
    fi
  done < <(all_streams)
  local waited=0
  for pid in "${stopping[@]}"; do
    while kill -0 "$pid" 2>/dev/null && [ $waited -lt 600 ]; do
      sleep 0.1
      waited=$((waited + 1))
    done
  done
}

# Timed matches need the processors: the streams, the replays' too, are
# frozen meanwhile.
signal_streams() {
  local folder name pid
  while read -r folder name; do
    if pid=$(running_pid "$folder/$name.pid" "$folder/selfplay-$name.bin"); then
      kill "-$1" -- "-$pid" 2>/dev/null || kill "-$1" "$pid" 2>/dev/null || true
    fi
  done < <(all_streams)
}

train_positions() { folder_positions "$gen"; }

# Status and stop go by the plan the generation was started with, which may not
# be the one in the tree.
use_started_plan() {
  if [ -f "$gen/plan.sh" ]; then
    # shellcheck source=plan.sh
    source "$gen/plan.sh"
  fi
  return 0
}

status() {
  [ -d "$gen" ] || {
    say "no generation of network $generation_id in $STORE yet: make generation starts it"
    return
  }
  echo "generation $generation_id in $gen"
  local entry name pid state positions rate age now
  now=$(date +%s)
  for entry in "${STREAMS[@]}"; do
    name=$(plan_field "$entry" 1)
    positions=$(positions_of "$gen/selfplay-$name.bin")
    state=$(stream_state "$gen" "$name")
    rate=$(grep -o "[0-9]* positions/s" "$gen/$name.log" 2>/dev/null | tail -n 1 | cut -d" " -f1 || true)
    age=-
    [ -f "$gen/selfplay-$name.bin" ] && age="$(((now - $(stat -c %Y "$gen/selfplay-$name.bin")) / 60)) min"
    printf '  %-10s %-8s %12s positions  %6s positions/s  last write %s ago  (%s)\n' "$name" "$state" \
      "$positions" "${rate:--}" "$age" "$(plan_field "$entry" 2) $(plan_field "$entry" 3) nodes"
  done
  printf '  training streams (%s): %s of %s positions\n' "$TRAIN_STREAMS" "$(train_positions)" "$TRAIN_AT"
  local commit id target dir
  while read -r commit id target; do
    dir=$STORE/generation/$id
    echo "  replay $commit: network $id played again in $dir, $(folder_positions "$dir") of $target positions"
    for entry in "${STREAMS[@]}"; do
      name=$(plan_field "$entry" 1)
      printf '    replay %-10s %-8s %12s of %s positions\n' "$name" "$(stream_state "$dir" "$name")" \
        "$(positions_of "$dir/selfplay-$name.bin")" "$(replay_share "$target" "$(plan_field "$entry" 4)")"
    done
  done < <(recorded_replays)
  if pid=$(running_pid "$gen/cycle.pid" "generation.sh"); then
    echo "  cycle: running (pid $pid): $(tail -n 1 "$gen/cycle.log" 2>/dev/null)"
  else
    echo "  cycle: not running"
  fi
  local c dir done_epochs builtin_reference builtin_results
  builtin_reference=$(elo_of "$gen/matches/screen-reference-builtin.txt")
  builtin_results=$(timed_results builtin)
  [ -z "$builtin_reference" ] || builtin_results=", screen-reference $builtin_reference$builtin_results"
  [ -z "$builtin_results" ] || echo "  built-in network: ${builtin_results#, }"
  for c in "${CANDIDATES[@]}"; do
    name=$(plan_field "$c" 1)
    dir=$gen/candidates/$name
    printf '  candidate %-10s ' "$name"
    if [ -f "$dir/network.nnue" ]; then
      printf 'trained (%s)' "$(sed -n 's/^network written to .* (epoch \([0-9]*\))$/epoch \1/p' "$dir/training.log" | tail -n 1)"
    else
      printf 'not trained'
      if [ -f "$dir/training.log" ]; then
        done_epochs=$(sed -n 's|^epoch \([0-9]*/[0-9]*\) .*|\1|p' "$dir/training.log" | tail -n 1)
        if [ -n "$done_epochs" ]; then printf ' (epoch %s done)' "$done_epochs"; fi
      fi
    fi
    local screen elo
    for screen in "${screen_kinds[@]}"; do
      elo=$(elo_of "$gen/matches/$screen-$name.txt")
      [ -n "$elo" ] && printf ', %s %s' "$screen" "$elo"
    done
    timed_results "$name"
    echo
  done
  [ -f "$gen/report.md" ] && echo "  report: $gen/report.md"
  return 0
}


# ---- the cycle: candidates, screens, matches, report ----

match_runner=$shared/tools/match/match
alexandria=$shared/peers/alexandria-7.1/Alexandria
caissa=$shared/peers/caissa-1.10/caissa
concurrency=$(((cores + 1) / 2 > 1 ? cores / 2 : 1))
[ $smoke = 1 ] && concurrency=2

# The trainer's --data arguments of one stream of a generation's folder,
# STREAM or STREAM:N (the first N records of each of its files): one file, or
# the shards of an MPI job. A stream's file without N is read up to the
# records it holds now: a stream may still be writing to it, and a run
# resumed later must read the records it started with.
stream_data_args() { # FOLDER ITEM
  local name=${2%%:*} first="" file held
  [ "$name" != "$2" ] && first=${2#*:}
  file=$1/selfplay-$name.bin
  if [ -f "$file" ]; then
    printf '%s\n' --data "$file"
    held=$(records_in "$file")
    [ -z "$first" ] && [ "$held" -gt 0 ] && first=$held
    [ -n "$first" ] && printf '%s\n' --first "$first"
  fi
  if compgen -G "$file.[0-9]*" > /dev/null; then
    printf '%s\n' --data "$file.*"
    [ -n "$first" ] && printf '%s\n' --first "$first"
  fi
  return 0
}

# The trainer's --data arguments of a candidate's DATA. The item "earlier"
# stands for the candidate's other streams (every record) in each of the
# plan's EARLIER_GENERATIONS that the store holds, oldest first; this
# generation's streams follow in their order, so its last book stays the
# validation set.
candidate_data_args() { # DATA
  local items=${1//,/ } item id other
  for item in $items; do
    if [ "$item" != earlier ]; then
      stream_data_args "$gen" "$item"
      continue
    fi
    for id in ${EARLIER_GENERATIONS:-}; do
      [ "$id" = "$generation_id" ] && continue
      if [ ! -d "$STORE/generation/$id" ]; then
        say "earlier generation $id is not in the store: its games are left out" >&2
        continue
      fi
      for other in $items; do
        [ "$other" = earlier ] || stream_data_args "$STORE/generation/$id" "${other%%:*}"
      done
    done
  done
}

# A candidate's training. A run stopped after a finished epoch (by a stop, or
# by the end of a machine's session) goes on from its checkpoint with the
# command it started with, so its remaining epochs read the same records; a
# plan that has changed the candidate since starts it again.
train_candidate() {
  local entry=$1 name start data epochs lr lambda dir
  name=$(plan_field "$entry" 1) start=$(plan_field "$entry" 2) data=$(plan_field "$entry" 3)
  epochs=$(plan_field "$entry" 4) lr=$(plan_field "$entry" 5) lambda=$(plan_field "$entry" 6)
  dir=$gen/candidates/$name
  [ -f "$dir/network.nnue" ] && return 0
  mkdir -p "$dir"
  local cmd=()
  if [ -f "$dir/checkpoint.bin" ] && [ -f "$dir/command" ] && [ "$(cat "$dir/entry" 2> /dev/null)" = "$entry" ]; then
    mapfile -t cmd < "$dir/command"
    cmd+=(--resume)
    log_command "candidate $name, resumed: ${cmd[*]}"
    say "training candidate $name: resumed from its last finished epoch"
  else
    local args=()
    mapfile -t args < <(candidate_data_args "$data")
    [ ${#args[@]} -gt 0 ] || die "candidate $name: no records in streams $data"
    case "$start" in
      builtin) args+=(--init "$gen/builtin.nnue") ;;
      scratch) ;;
      *) die "candidate $name: START must be builtin or scratch, not '$start'" ;;
    esac
    # Fields after the sixth go to the trainer as they are, @builtin naming the
    # built-in network's file.
    local extra
    read -r -a extra <<< "$(echo "$entry" | awk '{ for (i = 7; i <= NF; ++i) printf "%s ", $i }')"
    extra=("${extra[@]//@builtin/$gen/builtin.nnue}")
    cmd=("$bin/trainer" train "${args[@]}" --threads "$THREADS" --epochs "$epochs" --lr "$lr"
      --lr-drop-every "$(((epochs + 2) / 3))" --lr-drop 0.3 --lambda "$lambda" --checkpoint "$dir/checkpoint.bin"
      --csv "$dir/losses.csv" --export "$dir/network.nnue.part" "${extra[@]}")
    # A checkpoint of an earlier run must not be taken for this one's.
    rm -f "$dir/checkpoint.bin" "$dir/training.log"
    printf '%s\n' "$entry" > "$dir/entry"
    printf '%s\n' "${cmd[@]}" > "$dir/command"
    log_command "candidate $name: ${cmd[*]}"
    say "training candidate $name"
  fi
  if ! "${cmd[@]}" >> "$dir/training.log" 2>&1; then
    say "candidate $name: training failed, see $dir/training.log"
    return 1
  fi
  "$bin/trainer" check --network "$dir/network.nnue.part" --fen "$StartFen" > "$dir/check.txt" 2>&1 ||
    { say "candidate $name: the engine does not load its network"; return 1; }
  mv "$dir/network.nnue.part" "$dir/network.nnue"
}

# One match into $gen/matches/<label>.txt, skipped when that file is there.
# The engines are the generation's own build; "builtin" plays with the
# built-in network, any other Quillon side with the network file given.
play_match() {
  local label=$1
  shift
  local out=$gen/matches/$label.txt
  [ -f "$out" ] && return 0
  mkdir -p "$gen/matches"
  log_command "match $label: $match_runner $*"
  say "match $label"
  if "$match_runner" "$@" > "$out.part" 2>&1; then
    mv "$out.part" "$out"
  else
    say "match $label failed: see $out.part"
    return 1
  fi
}

quillon_engine() { # NAME [NETWORK]
  printf '%s\n' --engine "cmd=$bin/quillon" "name=$1"
  [ -n "${2:-}" ] && printf '%s\n' "option.EvalFile=$2"
  return 0
}

# The screens of a candidate NAME, each in $gen/matches/KIND-NAME.txt.
screen_kinds=(screen screen960 screen-reference)
# The timed matches' opponents: the best candidate's matches are in
# $gen/matches/NAME-OPPONENT.txt, and the built-in network's beside them in
# builtin-OPPONENT.txt.
match_opponents=(builtin classical alexandria caissa caissa-960 classical-960)

# ", against OPPONENT ELO" for each timed match SIDE has played.
timed_results() { # SIDE
  local opponent elo
  for opponent in "${match_opponents[@]}"; do
    elo=$(elo_of "$gen/matches/$1-$opponent.txt")
    [ -z "$elo" ] || printf ', against %s %s' "$opponent" "$elo"
  done
}

# A match's Elo difference (nothing when it has not been played); a match won
# or lost in every game counts as 1000.
elo_of() {
  [ -f "$1" ] || return 0
  sed -n -e 's/^Elo difference: \([-+]\)inf.*/\11000/p' -e 's/^Elo difference: \([-+0-9.]*\).*/\1/p' "$1" | tail -n 1
}

# SCREEN_REFERENCE's built-in network, fetched once into the generation's
# folder; prints its file, or says why there is none when git, the commit or
# its network is missing.
reference_network() {
  [ -n "${SCREEN_REFERENCE:-}" ] || return 1
  local file=$gen/reference-$SCREEN_REFERENCE.nnue
  if [ ! -f "$file" ]; then
    if ! commit_network "$SCREEN_REFERENCE" > "$file.part"; then
      rm -f "$file.part"
      say "screen reference $SCREEN_REFERENCE: git gives no network of that commit: its screens are left out" >&2
      return 1
    fi
    mv -f "$file.part" "$file"
  fi
  echo "$file"
}

# A screen at fixed nodes into $gen/matches/LABEL.txt, with the engines and
# openings given.
play_screen() { # LABEL SEED MATCH-ARGS...
  local label=$1 seed=$2
  shift 2
  play_match "$label" "$@" --each option.Hash=16 option.Threads=1 --nodes "$SCREEN_NODES" --order random \
    --seed "$seed" --games "$SCREEN_GAMES" --concurrency "$concurrency"
}

# Every candidate plays the reference network in the same games, and so does
# the built-in network: a candidate is stronger against others than the
# built-in network only if it scores more there than the built-in does.
screen_candidates() {
  local entry name net seed=1 reference=() reference_net reference_seed=1 builtin new
  local book=(--openings "$gen/book.epd") c960=(--chess960 --openings "$gen/chess960.fen")
  mapfile -t builtin < <(quillon_engine builtin)
  reference_net=$(reference_network) && mapfile -t reference < <(quillon_engine reference "$reference_net")
  if [ ${#reference[@]} -gt 0 ]; then
    play_screen screen-reference-builtin "$reference_seed" "${builtin[@]}" "${reference[@]}" "${book[@]}" || true
  fi
  for entry in "${CANDIDATES[@]}"; do
    name=$(plan_field "$entry" 1) net=$gen/candidates/$name/network.nnue
    seed=$((seed + 1))
    [ -f "$net" ] || continue
    mapfile -t new < <(quillon_engine "$name" "$net")
    play_screen "screen-$name" "$seed" "${new[@]}" "${builtin[@]}" "${book[@]}" || true
    play_screen "screen960-$name" "$seed" "${new[@]}" "${builtin[@]}" "${c960[@]}" || true
    [ ${#reference[@]} -gt 0 ] || continue
    play_screen "screen-reference-$name" "$reference_seed" "${new[@]}" "${reference[@]}" "${book[@]}" || true
  done
}

# The candidate with the best mean of its screens (in hundredths of Elo).
best_candidate() {
  local entry name best="" best_score=-100000 screen elos score
  for entry in "${CANDIDATES[@]}"; do
    name=$(plan_field "$entry" 1)
    [ -n "$(elo_of "$gen/matches/screen-$name.txt")" ] || continue
    elos=""
    for screen in "${screen_kinds[@]}"; do elos+=" $(elo_of "$gen/matches/$screen-$name.txt")"; done
    score=$(echo "$elos" | awk '{ for (i = 1; i <= NF; i++) sum += $i; printf "%d", sum * 100 / NF }')
    if [ "$score" -gt "$best_score" ]; then best=$name best_score=$score; fi
  done
  echo "$best"
}

timed_matches() {
  local best=$1 net=$gen/candidates/$1/network.nnue
  local new builtin classical
  mapfile -t new < <(quillon_engine "$best" "$net")
  mapfile -t builtin < <(quillon_engine builtin)
  mapfile -t classical < <(quillon_engine classical; echo "option.Use NNUE=false")
  local each=(--each option.Hash=64 option.Threads=1)
  local book=(--openings "$gen/book.epd" --order random) c960=(--chess960 --openings "$gen/chess960.fen" --order random)
  local run=(--concurrency "$concurrency")
  signal_streams STOP
  trap 'signal_streams CONT' EXIT
  play_match "$best-builtin" "${new[@]}" "${builtin[@]}" "${each[@]}" --tc "$MATCH_TC" "${book[@]}" --seed 91 \
    --games "$MATCH_GAMES" "${run[@]}" || true
  play_match "$best-classical" "${new[@]}" "${classical[@]}" "${each[@]}" --tc "$MATCH_TC" "${book[@]}" --seed 92 \
    --games "$MATCH_GAMES" "${run[@]}" || true
  # The built-in network plays the same games beside the candidate.
  local side label engine
  for side in "$best" builtin; do
    if [ "$side" = builtin ]; then engine=("${builtin[@]}"); else engine=("${new[@]}"); fi
    if [ -x "$alexandria" ]; then
      play_match "$side-alexandria" "${engine[@]}" --engine "cmd=$alexandria" name=alexandria "${each[@]}" \
        --tc "$MATCH_TC" "${book[@]}" --seed 93 --games "$PEER_GAMES" "${run[@]}" || true
    fi
    if [ -x "$caissa" ]; then
      play_match "$side-caissa" "${engine[@]}" --engine "cmd=$caissa" name=caissa "dir=$(dirname "$caissa")" \
        option.MoveOverhead=50 "${each[@]}" --tc "$MATCH_TC" "${book[@]}" --seed 94 --games "$PEER_GAMES" \
        "${run[@]}" || true
      play_match "$side-caissa-960" "${engine[@]}" --engine "cmd=$caissa" name=caissa "dir=$(dirname "$caissa")" \
        option.MoveOverhead=50 "${each[@]}" --tc "$CHESS960_TC" "${c960[@]}" --seed 95 --games "$CHESS960_GAMES" \
        "${run[@]}" || true
    fi
    play_match "$side-classical-960" "${engine[@]}" "${classical[@]}" "${each[@]}" --tc "$CHESS960_TC" \
      "${c960[@]}" --seed 96 --games "$CHESS960_GAMES" "${run[@]}" || true
  done
  [ -x "$alexandria" ] && [ -x "$caissa" ] || say "no engines in $shared/peers: their matches are left out"
  signal_streams CONT
  trap - EXIT
}

write_report() {
  local best=$1 report=$gen/report.md entry name dir f
  {
    echo "# Generation $generation_id"
    echo
    echo "Played by the built-in network $generation_id with the tools of commit $(cat "$gen/commit")."
    echo
    echo "## Streams"
    echo
    for entry in "${STREAMS[@]}"; do
      name=$(plan_field "$entry" 1)
      echo "- $name: $(positions_of "$gen/selfplay-$name.bin") positions ($(plan_field "$entry" 2) openings, $(plan_field "$entry" 3) nodes a move)"
    done
    local commit id target
    while read -r commit id target; do
      echo "- played again by network $id (commit $commit): $(folder_positions "$STORE/generation/$id") of $target positions in its folder"
    done < <(recorded_replays)
    echo
    echo "## Candidates"
    for entry in "${CANDIDATES[@]}"; do
      name=$(plan_field "$entry" 1) dir=$gen/candidates/$name
      echo
      echo "### $name${best:+$([ "$name" = "$best" ] && echo " (best screened)")}"
      echo
      echo "Plan: \`$entry\` (name, start, data, epochs, rate, lambda)"
      echo
      if [ -f "$dir/network.nnue" ]; then
        echo '```'
        grep -E '^(records|network written)' "$dir/training.log" || true
        cat "$dir/losses.csv"
        cat "$dir/check.txt"
        echo '```'
      else
        echo "Not trained."
      fi
    done
    echo
    echo "## Matches"
    for f in "$gen"/matches/*.txt; do
      [ -f "$f" ] || continue
      echo
      echo "### $(basename "$f" .txt)"
      echo
      echo '```'
      tail -n 9 "$f"
      echo '```'
    done
    echo
    echo "## Commands"
    echo
    echo '```'
    cat "$gen/commands.log"
    echo '```'
  } > "$report"
  say "report: $report"
}

cycle() {
  say "cycle of generation $generation_id: training once $TRAIN_STREAMS hold $TRAIN_AT positions"
  # "earlier" reads the replays' games whole: they are waited for too.
  while :; do
    if [ "$(train_positions)" -lt "$TRAIN_AT" ]; then
      [ $smoke = 1 ] && die "the smoke streams made only $(train_positions) of $TRAIN_AT positions"
      say "$(date -u +%H:%M) $(train_positions) of $TRAIN_AT positions"
    elif replays_playing; then
      say "$(date -u +%H:%M) $(train_positions) positions; the earlier networks still play again"
    else
      break
    fi
    sleep 600
  done
  local entry
  for entry in "${CANDIDATES[@]}"; do train_candidate "$entry" || true; done
  local best=""
  if [ -x "$match_runner" ] && command -v node > /dev/null; then
    screen_candidates
    best=$(best_candidate)
    if [ -n "$best" ]; then timed_matches "$best"; else say "no candidate was screened"; fi
  else
    say "no match runner at $match_runner (or no Node.js): screens and matches are left out"
  fi
  write_report "$best"
}

case "$command" in
  start)
    prepare_generation
    for entry in "${STREAMS[@]}"; do start_stream "$entry"; done
    start_replays
    if pid=$(running_pid "$gen/cycle.pid" "generation.sh"); then
      say "the cycle runs (pid $pid)"
    else
      refresh_cycle_tools
      cp "$root/tools/generation/generation.sh" "$bin/generation.sh"
      cp "$PLAN" "$gen/plan.sh"
      "${detached[@]}" 10 10 env QUILLON_ROOT="$root" STORE="$STORE" THREADS="$THREADS" PLAN="$gen/plan.sh" \
        BUILD_DIR="$BUILD_DIR" "$bin/generation.sh" cycle >> "$gen/cycle.log" 2>&1 < /dev/null &
      echo $! > "$gen/cycle.pid"
      say "the cycle started (pid $!): it trains once the training streams hold $TRAIN_AT positions"
    fi
    say "make generation-status shows how far it is; make generation-stop pauses it"
    ;;
  status)
    use_started_plan
    status
    ;;
  stop)
    use_started_plan
    stop_streams
    if pid=$(running_pid "$gen/cycle.pid" "generation.sh"); then
      kill -TERM -- "-$pid" 2>/dev/null || kill -TERM "$pid" 2>/dev/null || true
      say "the cycle stopped (pid $pid)"
    fi
    ;;
  cycle) cycle ;;
  smoke)
    say "smoke run in $STORE"
    prepare_generation
    for entry in "${STREAMS[@]}"; do start_stream "$entry"; done
    mkdir -p "$STORE/generation/smoke-earlier"
    cp "$gen/selfplay-book.bin" "$STORE/generation/smoke-earlier/"
    cycle
    status_output=$(status)
    echo "$status_output"
    for entry in "${CANDIDATES[@]}"; do
      name=$(plan_field "$entry" 1)
      [ -f "$gen/candidates/$name/network.nnue" ] || die "smoke: candidate $name was not trained"
    done
    if [ -f "$gen/matches/screen-tune.txt" ] && git -C "$root" rev-parse -q --verify HEAD > /dev/null 2>&1; then
      [ -f "$gen/matches/screen-reference-tune.txt" ] || die "smoke: candidate tune did not play the reference network"
      [ -f "$gen/matches/screen-reference-builtin.txt" ] || die "smoke: the built-in network did not play the reference network"
    fi
    if [ -f "$gen/matches/screen-tune.txt" ]; then
      grep -q "candidate $(best_candidate) .*, against builtin [-+0-9]" <<< "$status_output" ||
        die "smoke: status does not show the best candidate's timed match against the built-in network"
    fi
    grep -q "candidate tune: .*smoke-earlier/selfplay-book.bin" "$gen/commands.log" ||
      die "smoke: candidate tune did not read the earlier generation's games"
    ;;
  *) die "unknown command '$command' (start, status, stop, cycle, smoke)" ;;
esac
