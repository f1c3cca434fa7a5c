# The plan of a generation: its self-play streams and the candidates trained
# from them. Sourced by tools/generation/generation.sh; PLAN=<file> gives
# another plan of the same form.
#
# A stream: NAME OPENINGS NODES WEIGHT
#   OPENINGS  book (the shared opening list), near-start (every position up to
#             two plies from the initial one) or chess960 (the 960 start
#             positions); each game adds up to 6 random plies
#   NODES     node limit of every move's search
#   WEIGHT    its share of the workers
# The streams play with the engine's default evaluation: the built-in network
# against the classical evaluation, position by position.
STREAMS=(
  "book      book       5000  8"
  "nearstart near-start 5000  2"
  "chess960  chess960   5000  3"
)

# Training starts once the streams named here hold this many positions together.
TRAIN_STREAMS="book nearstart chess960"
TRAIN_AT=40000000

# Earlier generations whose games a candidate may read as well, named by
# their folders in the store, oldest first: g3's, g4's, g5's, g6's, g7's and
# g8's (passed over while it is this generation). Those the store does not
# hold are left out. A folder may also hold games an earlier network played
# again later (see REPLAY), when its generation was lost: the new network's
# games alone do not make a better one.
EARLIER_GENERATIONS="c37324761e06 b07b56594408 6869ad87a206 43825989224a 4f6a7dbdda2e b0e5219b852e"

# Earlier networks that play their games again when the store lacks them.
# An entry: COMMIT POSITIONS
#   COMMIT     the commit whose built-in network plays (from git history); its
#              folder is named after that network, so a folder that still
#              holds its generation's own games counts the same. It must be
#              in EARLIER_GENERATIONS for "earlier" to read it.
#   POSITIONS  what the training streams there hold together when it is done
# Until then the network plays the streams above into its folder beside this
# generation's (each its weight's share of POSITIONS and of the workers), and
# the cycle waits for it before it trains.
REPLAY=(
  "8c995ad  5000000" # g3
  "1db0a2e  6000000" # g4
  "251c13a  6000000" # g5
  "487783b  9000000" # g6
  "1a971e2 30000000" # g7
  "389d3b2 20000000" # g8
)

# A candidate: NAME START DATA EPOCHS LR LAMBDA [TRAINER OPTIONS...]
#   START   builtin (fine-tuned from the built-in network's weights) or scratch
#   DATA    streams whose records it reads, separated by commas; STREAM:N reads
#           the first N records of the stream; "earlier" reads the same
#           streams of every earlier generation first
#   EPOCHS, LR, LAMBDA  the trainer's schedule: the rate is cut to 0.3 of itself
#           after every third of the epochs; LAMBDA weighs the search score
#           against the game result
#   TRAINER OPTIONS  passed on as they are; @builtin names the built-in network
# The last book stream read is the validation set of every candidate. Which data
# to use (more positions rather than deeper labels, every position kept, Chess960
# games in the mix, the earlier generations' games kept beside the new ones) and
# which schedule (a gentle fine-tune) were measured on generations 6 to 8
# (nets/README.md); this plan keeps the answers, and recent3 (this
# generation's games alone) measures the last of them again. A candidate from
# the built-in network keeps its layer stacks (eight since g5).
CANDIDATES=(
  "tune3     builtin earlier,nearstart,chess960,book 3  0.0003 0.8"
  "recent3   builtin nearstart,chess960,book         3  0.0003 0.8"
  "scratch   scratch earlier,nearstart,chess960,book 10 0.001  0.8 --layer-stacks 8"
)

# Screens at fixed nodes against the built-in network, then timed matches of
# the best screened candidate. Each candidate also plays the built-in network
# of SCREEN_REFERENCE (a commit; empty: none) in standard games, the same
# games for every candidate and for the built-in network, whose score there
# is the one to beat.
# A fine-tune can beat the network it came from by learning its weaknesses
# and still be no stronger against others: on generation 11, g8's games alone
# gave +6.6 over g8 at 10,000 nodes but 15 less than g8 against g3. The best
# candidate is the one with the best mean of its screens.
SCREEN_REFERENCE=8c995ad # g3
SCREEN_NODES=10000
SCREEN_GAMES=1000
MATCH_TC=10+0.1
MATCH_GAMES=800
PEER_GAMES=200
CHESS960_TC=10+0.1
CHESS960_GAMES=200
