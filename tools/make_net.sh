#!/usr/bin/env bash
# Builds the default network end to end: self-play data, training, export to
# nets/nn-62ef826d1a6d.nnue, a loss plot and nets/README.md describing the run.
#
# Parameters (environment variables, all optional):
#   POSITIONS   positions of self-play data to generate         (default 40000000)
#   NODES       node limit of the search choosing each move     (default 3000)
#   HOURS       time budget of the whole run, in hours          (default 2)
#   TRAIN_SHARE fraction of the budget kept for training        (default 0.15)
#   EPOCHS      training epochs (the time budget may cut them)  (default 10)
#   LR          learning rate, cut to 0.3 of itself at every third of the epochs (default 0.001)
#   LAMBDA      weight of the search score against the game result in the target (default 1.0)
#   THREADS     threads for data generation and training       (default: all cores)
#   DATA        existing record files (space separated): skip data generation
#   SMOKE=1     stand-in data from sample_records instead of self-play, for
#               exercising the pipeline in seconds; its network, plot and
#               README go to nets/work/ and leave nets/ alone
#   RESUME=1    continue the last training run from its checkpoint
#   MATCH_GAMES games per match for the README (0 skips the matches) (default 0)
#   OPENINGS    opening positions (default ../shared/openings.epd; without it, the
#               initial position followed by up to RANDOM_PLIES random moves)
#   RANDOM_PLIES random moves played after the opening before a game is recorded
#               (default 4, or 8 from the initial position)
#   BUILD_DIR   CMake build directory                           (default build/native)
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

POSITIONS=${POSITIONS:-40000000}
NODES=${NODES:-3000}
HOURS=${HOURS:-2}
TRAIN_SHARE=${TRAIN_SHARE:-0.15}
EPOCHS=${EPOCHS:-10}
LR=${LR:-0.001}
LAMBDA=${LAMBDA:-1.0}
THREADS=${THREADS:-$(nproc)}
MATCH_GAMES=${MATCH_GAMES:-0}
BUILD_DIR=${BUILD_DIR:-build/native}
work=nets/work
out=nets
[ "${SMOKE:-0}" = 1 ] && out=$work
network=$out/nn-62ef826d1a6d.nnue
# The shared folder sits beside the repository (or beside a worktree folder).
shared=$root/../shared
[ -d "$shared" ] || shared=$root/../../shared
openings=${OPENINGS:-$shared/openings.epd}

say() { echo "make_net: $*"; }
die() { echo "make_net: $*" >&2; exit 1; }

budget=$(awk -v h="$HOURS" 'BEGIN { printf "%d", h * 3600 }')
train_seconds=$(awk -v b="$budget" -v s="$TRAIN_SHARE" 'BEGIN { printf "%d", b * s }')
datagen_seconds=$((budget - train_seconds))
start=$(date +%s)
mkdir -p "$work"
random_plies=${RANDOM_PLIES:-4}
if [ ! -f "$openings" ]; then
  say "no opening list at $openings: games start from the initial position"
  openings=$work/initial_position.epd
  echo "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1" > "$openings"
  random_plies=${RANDOM_PLIES:-8}
fi

say "building"
cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD_DIR" -j "$THREADS" --target quillon trainer sample_records datagen >/dev/null

# ---- 1. data ----
if [ -n "${DATA:-}" ]; then
  data_files=$DATA
  data_source="existing records: $DATA"
elif [ "${SMOKE:-0}" = 1 ]; then
  data_files=$work/sample.bin
  say "stand-in data: $POSITIONS material-scored positions"
  "$BUILD_DIR/sample_records" --positions "$openings" --output "$data_files" --count "$POSITIONS"
  data_source="stand-in records from sample_records (material scores), not self-play"
else
  data_files=$work/selfplay.bin
  # Resumable: a file that already holds POSITIONS records is used as it is.
  say "self-play: $POSITIONS positions at $NODES nodes a move, at most $datagen_seconds s"
  "$BUILD_DIR/datagen" --output "$data_files" --positions "$POSITIONS" --nodes "$NODES" \
    --threads "$THREADS" --openings "$openings" --random-plies "$random_plies" --time-limit "$datagen_seconds"
  data_source="self-play from $(basename "$openings") plus up to $random_plies random moves, $NODES nodes a move"
fi
datagen_end=$(date +%s)

# ---- 2. training and export ----
data_args=()
for f in $data_files; do data_args+=(--data "$f"); done
resume_args=()
[ "${RESUME:-0}" = 1 ] && [ -f "$work/checkpoint.bin" ] && resume_args=(--resume)
[ ${#resume_args[@]} -eq 0 ] && rm -f "$work/losses.csv"
left=$((budget - (datagen_end - start)))
[ "$left" -gt "$train_seconds" ] && train_seconds=$left
drop_every=$(( (EPOCHS + 2) / 3 ))
train_command=("$BUILD_DIR/trainer" train "${data_args[@]}" --threads "$THREADS" --epochs "$EPOCHS"
  --lr "$LR" --lambda "$LAMBDA" --lr-drop-every "$drop_every" --lr-drop 0.3
  --time-limit "$train_seconds" --checkpoint "$work/checkpoint.bin" --csv "$work/losses.csv"
  --export "$network" "${resume_args[@]}")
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
if ! command -v gnuplot >/dev/null && command -v apt-get >/dev/null && [ "$(id -u)" -eq 0 ]; then
  say "installing gnuplot-nox for the loss plot"
  (apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq gnuplot-nox) >/dev/null || true
fi
if command -v gnuplot >/dev/null; then
  gnuplot <<EOF
set terminal pngcairo size 900,540
set output "$out/losses.png"
set datafile separator ","
set key autotitle columnhead
set title "Quillon default network: loss per epoch"
set xlabel "epoch"
set ylabel "loss"
set grid
set logscale y
plot "$work/losses.csv" using 1:3 with linespoints title "training", \
     "" using 1:4 with linespoints title "validation"
EOF
else
  say "gnuplot not found (apt-get install gnuplot-nox): no loss plot"
fi

# ---- 4. matches ----
match_text="not run (MATCH_GAMES=0)"
if [ "$MATCH_GAMES" -gt 0 ]; then
  # The engine embeds the network it is built with: build it again around the new one.
  say "building the engine with the new network"
  cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$BUILD_DIR" -j "$THREADS" --target quillon >/dev/null
  match=$shared/tools/match/match
  common=(--tc 10+0.1 --games "$MATCH_GAMES" --openings "$openings" --order random --seed 1
    --concurrency "$THREADS" --each option.Threads=1 option.Hash=16)
  nnue=$("$match" --engine cmd="$BUILD_DIR/quillon" name=quillon --engine cmd="$BUILD_DIR/quillon"
    name=classical "option.Use NNUE=false" "${common[@]}" 2>&1 | tail -n 3)
  ethereal=$("$match" --engine cmd="$BUILD_DIR/quillon" name=quillon --engine cmd="$(command -v ethereal-chess)"
    name=ethereal "${common[@]}" 2>&1 | tail -n 3)
  match_text=$(printf 'Default against Use NNUE false:\n\n```\n%s\n```\n\nDefault against ethereal-chess:\n\n```\n%s\n```' \
    "$nnue" "$ethereal")
fi
end=$(date +%s)

# ---- 5. README ----
records=$(grep '^records:' "$work/training.log" | tail -n 1 | sed 's/^records: //')
final=$(tail -n 1 "$work/losses.csv")
exported=$(sed -n 's/^network written to .* (epoch \([0-9]*\))$/\1/p' "$work/training.log" | tail -n 1)
best=$(awk -F, -v e="$exported" '$1 == e' "$work/losses.csv")
cat > "$out/README.md" <<EOF
# Default network

\`nn-62ef826d1a6d.nnue\` is built into the engine. It was made by this repository's own tools, from
zero, with:

\`\`\`
POSITIONS=$POSITIONS NODES=$NODES HOURS=$HOURS EPOCHS=$EPOCHS LR=$LR LAMBDA=$LAMBDA THREADS=$THREADS ${DATA:+DATA="$DATA" }${SMOKE:+SMOKE=$SMOKE }make net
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

## Matches (1 thread, 10+0.1)

$match_text
EOF
say "done in $((end - start)) s: $network, $out/README.md"
