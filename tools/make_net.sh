#!/usr/bin/env bash
# Makes a network end to end: self-play data (added to the data store), training,
# export, a loss plot, check values, optional matches and a report. Everything it
# makes goes to nets/work/ and the store; the built-in network changes only with
# `make install-net NET=<file>`.
#
# Parameters (environment variables, all optional):
#   POSITIONS   positions of self-play data the store's file should hold (default 40000000;
#               200000 with SMOKE=1)
#   NODES       node limit of the search choosing each move     (default 5000)
#   EVAL        hybrid (the built-in network or NETWORK, against the classical
#               evaluation position by position) or classical   (default hybrid)
#   NETWORK     network file the self-play games are played with (default: the built-in one)
#   HOURS       time budget of the whole run, in hours          (default 2)
#   TRAIN_SHARE fraction of the budget kept for training        (default 0.15)
#   EPOCHS      training epochs (the time budget may cut them)  (default 10)
#   LR          learning rate, cut to 0.3 of itself at every third of the epochs (default 0.001)
#   LAMBDA      weight of the search score against the game result in the target (default 1.0)
#   INIT        network file whose weights training starts from (default: random weights)
#   THREADS     threads for data generation and training       (default: all cores)
#   STORE       the data store (default $QUILLON_STORE, or ~/.cache/quillon)
#   HOSTFILE    an Open MPI hostfile: data generation runs as an MPI job over its
#               hosts, one rank a host, each writing its own shard of the data file
#               (the store must then be a folder every host sees at the same path)
#   MPI_RANKS   with HOSTFILE: this many ranks over the hosts' slots instead of one a host
#   HOST_THREADS with HOSTFILE: workers of each rank (default: one per core of its host)
#   MPIRUN_ARGS with HOSTFILE: more options for mpirun (for example
#               "--mca btl_tcp_if_include eth0"); --bind-to none is always given,
#               and --allow-run-as-root when run as root
#   DATA        existing record files or patterns (space separated): skip data generation
#   SMOKE=1     stand-in data from sample_records instead of self-play, for
#               exercising the pipeline in seconds
#   RESUME=1    continue the last training run from its checkpoint
#   MATCH_GAMES games per match in the report (0 skips the matches) (default 0)
#   OPENINGS    opening positions (default ../shared/openings.epd; without it, the
#               initial position followed by up to RANDOM_PLIES random moves)
#   RANDOM_PLIES random moves played after the opening before a game is recorded
#               (default 6, or 8 from the initial position)
#   BUILD_DIR   CMake build directory                           (default build/native)
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

if [ "${SMOKE:-0}" = 1 ]; then POSITIONS=${POSITIONS:-200000}; else POSITIONS=${POSITIONS:-40000000}; fi
NODES=${NODES:-5000}
EVAL=${EVAL:-hybrid}
HOURS=${HOURS:-2}
TRAIN_SHARE=${TRAIN_SHARE:-0.15}
EPOCHS=${EPOCHS:-10}
LR=${LR:-0.001}
LAMBDA=${LAMBDA:-1.0}
THREADS=${THREADS:-$(nproc)}
MATCH_GAMES=${MATCH_GAMES:-0}
BUILD_DIR=${BUILD_DIR:-build/native}
STORE=${STORE:-${QUILLON_STORE:-$HOME/.cache/quillon}}
work=nets/work
# The shared folder sits beside the repository (or beside a worktree folder).
shared=$root/../shared
[ -d "$shared" ] || shared=$root/../../shared

say() { echo "make_net: $*"; }
die() { echo "make_net: $*" >&2; exit 1; }

# ---- 0. everything the run needs, before anything is made ----
case "$EVAL" in hybrid | classical) ;; *) die "EVAL must be hybrid or classical, not '$EVAL'" ;; esac
[ -z "${NETWORK:-}" ] || [ -f "$NETWORK" ] || die "no network file at NETWORK=$NETWORK"
[ -z "${NETWORK:-}" ] || [ "$EVAL" = hybrid ] || die "NETWORK needs EVAL=hybrid"
[ -z "${HOSTFILE:-}" ] || [ -f "$HOSTFILE" ] || die "no hostfile at HOSTFILE=$HOSTFILE"
[ -z "${INIT:-}" ] || [ -f "$INIT" ] || die "no network file at INIT=$INIT"
[ -z "${HOSTFILE:-}" ] || command -v mpirun >/dev/null || die "HOSTFILE needs mpirun (apt-get install openmpi-bin)"
random_plies=${RANDOM_PLIES:-6}
if [ -n "${OPENINGS:-}" ]; then
  [ -f "$OPENINGS" ] || die "no opening file at OPENINGS=$OPENINGS"
  openings=$OPENINGS
elif [ -f "$shared/openings.epd" ]; then
  openings=$shared/openings.epd
else
  openings=""
  random_plies=${RANDOM_PLIES:-8}
  say "no opening list at $shared/openings.epd: games start from the initial position"
fi
match=$shared/tools/match/match
if [ "$MATCH_GAMES" -gt 0 ]; then
  [ -x "$match" ] || die "MATCH_GAMES needs the match runner at $match"
  command -v node >/dev/null || die "MATCH_GAMES needs Node.js for the match runner"
  command -v ethereal-chess >/dev/null || die "MATCH_GAMES needs ethereal-chess (apt-get install ethereal-chess)"
fi
if [ -n "${DATA:-}" ]; then
  set -f
  for pattern in $DATA; do
    compgen -G "$pattern" >/dev/null || die "DATA names no file: $pattern"
  done
  set +f
fi
# The self-play file of a recipe and the training checkpoint live here.
runs=$STORE/make-net
mkdir -p "$runs" || die "cannot make the data store $STORE"
if [ -z "${DATA:-}" ] && [ "${SMOKE:-0}" != 1 ]; then
  # Records are 32 bytes; keep a tenth more for the recipe and the file system.
  need_kb=$((POSITIONS * 32 * 11 / 10 / 1024))
  free_kb=$(df -Pk "$STORE" | awk 'NR == 2 { print $4 }')
  [ "$free_kb" -gt "$need_kb" ] ||
    die "the store $STORE has $((free_kb / 1024)) MiB free; $POSITIONS positions need up to $((need_kb / 1024)) MiB"
fi

budget=$(awk -v h="$HOURS" 'BEGIN { printf "%d", h * 3600 }')
train_seconds=$(awk -v b="$budget" -v s="$TRAIN_SHARE" 'BEGIN { printf "%d", b * s }')
datagen_seconds=$((budget - train_seconds))
start=$(date +%s)
mkdir -p "$work"
if [ -z "$openings" ]; then
  openings=$work/initial_position.epd
  echo "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1" > "$openings"
fi

say "building"
cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD_DIR" -j "$THREADS" --target quillon trainer sample_records datagen >/dev/null

# ---- 1. data ----
network_id=builtin
[ -n "${NETWORK:-}" ] && network_id=$(sha256sum "$NETWORK" | cut -c1-12)
[ "$EVAL" = classical ] && network_id=none
if [ -n "${DATA:-}" ]; then
  data_patterns=$DATA
  data_source="existing records: $DATA"
elif [ "${SMOKE:-0}" = 1 ]; then
  data_patterns=$work/sample.bin
  say "stand-in data: $POSITIONS material-scored positions"
  "$BUILD_DIR/sample_records" --positions "$openings" --output "$data_patterns" --count "$POSITIONS"
  data_source="stand-in records from sample_records (material scores), not self-play"
else
  # One file per recipe, resumed by every run with the same recipe.
  data_file=$runs/selfplay-$EVAL-$NODES-$network_id.bin
  datagen_args=(--output "$data_file" --positions "$POSITIONS" --nodes "$NODES" --eval "$EVAL"
    --openings "$openings" --random-plies "$random_plies" --time-limit "$datagen_seconds")
  [ -n "${NETWORK:-}" ] && datagen_args+=(--network "$(realpath "$NETWORK")")
  if [ -n "${HOSTFILE:-}" ]; then
    # One rank a host (or MPI_RANKS over the slots), each with a worker per
    # core of its own host and its own lowered priority.
    source tools/mpi_launch.sh
    say "self-play on the hosts of $HOSTFILE: $POSITIONS positions at $NODES nodes a move, at most $datagen_seconds s"
    say "mpirun ${mpi_args[*]} $BUILD_DIR/datagen ${datagen_args[*]} --threads ${HOST_THREADS:-0} --nice 10"
    mpirun "${mpi_args[@]}" "$BUILD_DIR/datagen" "${datagen_args[@]}" --threads "${HOST_THREADS:-0}" --nice 10 ||
      die "the self-play job failed or stopped short (see above); run the same command again to go on"
    data_patterns="$data_file.*"
  else
    say "self-play: $POSITIONS positions at $NODES nodes a move, at most $datagen_seconds s"
    "$BUILD_DIR/datagen" "${datagen_args[@]}" --threads "$THREADS" --nice 10 ||
      die "the self-play run failed or stopped short (see above); run the same command again to go on"
    data_patterns=$data_file
  fi
  data_source="self-play ($EVAL evaluation, network $network_id) from $(basename "$openings") plus up to $random_plies random moves, $NODES nodes a move, in $data_file"
fi
datagen_end=$(date +%s)

# ---- 2. training and export ----
# Patterns go to the trainer as they are: it takes only the record files
# they match, never the recipes beside them.
data_args=()
set -f
for f in $data_patterns; do data_args+=(--data "$f"); done
set +f
checkpoint=$runs/checkpoint.bin
resume_args=()
[ "${RESUME:-0}" = 1 ] && [ -f "$checkpoint" ] && resume_args=(--resume)
init_args=()
[ -n "${INIT:-}" ] && init_args=(--init "$INIT")
[ ${#resume_args[@]} -eq 0 ] && rm -f "$work/losses.csv"
left=$((budget - (datagen_end - start)))
[ "$left" -gt "$train_seconds" ] && train_seconds=$left
drop_every=$(( (EPOCHS + 2) / 3 ))
network=$work/network.nnue
train_command=("$BUILD_DIR/trainer" train "${data_args[@]}" --threads "$THREADS" --epochs "$EPOCHS"
  --lr "$LR" --lambda "$LAMBDA" --lr-drop-every "$drop_every" --lr-drop 0.3
  --time-limit "$train_seconds" --checkpoint "$checkpoint" --csv "$work/losses.csv"
  --export "$network" "${resume_args[@]}" "${init_args[@]}")
say "training: ${train_command[*]}"
"${train_command[@]}" | tee "$work/training.log"
# Sanity: the start position near 0, a side a queen or a rook up clearly ahead.
"$BUILD_DIR/trainer" check --network "$network" \
  --fen "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1" \
  --fen "rnb1kbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1" \
  --fen "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNB1KBNR w KQkq - 0 1" \
  --fen "4k3/pppppppp/8/8/8/8/PPPPPPPP/R3K3 w - - 0 1" \
  --fen "4k3/pppppppp/8/8/8/8/PPPPPPPP/R3K3 b - - 0 1" | tee "$work/check.txt"
train_end=$(date +%s)

# ---- 3. loss plot ----
if command -v gnuplot >/dev/null; then
  gnuplot <<EOF
set terminal pngcairo size 900,540
set output "$work/losses.png"
set datafile separator ","
set key autotitle columnhead
set title "Quillon network: loss per epoch"
set xlabel "epoch"
set ylabel "loss"
set grid
set logscale y
plot "$work/losses.csv" using 1:3 with linespoints title "training", \
     "" using 1:4 with linespoints title "validation"
EOF
else
  say "gnuplot not found (make net installs gnuplot-nox as root): no loss plot"
fi

# ---- 4. matches: the new network read from its file by the engine as built ----
match_text="not run (MATCH_GAMES=0)"
if [ "$MATCH_GAMES" -gt 0 ]; then
  common=(--tc 10+0.1 --games "$MATCH_GAMES" --openings "$openings" --order random --seed 1
    --concurrency "$(( (THREADS + 1) / 2 ))" --each option.Threads=1 option.Hash=64)
  new=(--engine cmd="$BUILD_DIR/quillon" name=new "option.EvalFile=$(realpath "$network")")
  nnue=$("$match" "${new[@]}" --engine cmd="$BUILD_DIR/quillon" name=classical "option.Use NNUE=false" \
    "${common[@]}" 2>&1 | tail -n 12)
  builtin=$("$match" "${new[@]}" --engine cmd="$BUILD_DIR/quillon" name=built-in "${common[@]}" 2>&1 | tail -n 12)
  ethereal=$("$match" "${new[@]}" --engine cmd="$(command -v ethereal-chess)" name=ethereal "${common[@]}" 2>&1 |
    tail -n 12)
  match_text=$(printf 'Against Use NNUE false:\n\n```\n%s\n```\n\nAgainst the built-in network:\n\n```\n%s\n```\n\nAgainst ethereal-chess:\n\n```\n%s\n```' \
    "$nnue" "$builtin" "$ethereal")
fi
end=$(date +%s)

# ---- 5. report ----
records=$(grep '^records:' "$work/training.log" | tail -n 1 | sed 's/^records: //')
final=$(tail -n 1 "$work/losses.csv")
exported=$(sed -n 's/^network written to .* (epoch \([0-9]*\))$/\1/p' "$work/training.log" | tail -n 1)
best=$(awk -F, -v e="$exported" '$1 == e' "$work/losses.csv")
cat > "$work/report.md" <<EOF
# Network $(sha256sum "$network" | cut -c1-12)

Made by \`make net\` with:

\`\`\`
POSITIONS=$POSITIONS NODES=$NODES EVAL=$EVAL ${NETWORK:+NETWORK=$NETWORK }${INIT:+INIT=$INIT }HOURS=$HOURS EPOCHS=$EPOCHS LR=$LR LAMBDA=$LAMBDA THREADS=$THREADS ${DATA:+DATA="$DATA" }${SMOKE:+SMOKE=$SMOKE }${HOSTFILE:+HOSTFILE=$HOSTFILE }make net
\`\`\`

- Data: $data_source; $records.
- Training: \`${train_command[*]}\`
- Time: data $((datagen_end - start)) s, training $((train_end - datagen_end)) s, total $((end - start)) s.
- Final epoch (epoch, positions, training loss, validation loss, learning rate, seconds, trained on the
  integer grid): \`$final\`
- Exported: the epoch with the lowest validation loss: \`$best\`

![losses](losses.png)

Network values (internal units, side to move's view) of a few positions, from \`trainer check\`:

\`\`\`
$(cat "$work/check.txt")
\`\`\`

## Matches (1 thread, Hash 64, 10+0.1)

$match_text
EOF
say "done in $((end - start)) s: $network, $work/report.md"
say "to build it into the engine: make install-net NET=$network"
