# The mpirun options of a self-play job over the hosts of an Open MPI
# hostfile, for the scripts that start one (sourced; sets mpi_args):
#   HOSTFILE     the hostfile (one host a line: "node1 slots=4")
#   MPI_RANKS    this many ranks over the hosts' slots; default one rank a host
#   MPIRUN_ARGS  more options for mpirun, for example "--mca btl_tcp_if_include eth0"
# Without --bind-to none Open MPI would keep every rank, and so all the
# worker processes it forks, on one core. Root needs --allow-run-as-root.
mpi_args=(--hostfile "$HOSTFILE" --bind-to none)
if [ -n "${MPI_RANKS:-}" ]; then mpi_args+=(-np "$MPI_RANKS"); else mpi_args+=(--map-by ppr:1:node); fi
if [ "$(id -u)" = 0 ]; then mpi_args+=(--allow-run-as-root); fi
# shellcheck disable=SC2206
if [ -n "${MPIRUN_ARGS:-}" ]; then mpi_args+=($MPIRUN_ARGS); fi
