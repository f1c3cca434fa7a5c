#include <mpi.h>

#include <cstdlib>

#include "datagen/cluster.h"

namespace Training::Cluster {

namespace {

bool joined = false;

} // namespace

bool join(int& argc, char**& argv, Job& job, std::string& error) {
    job = Job{};
    // Alone, the program runs as it always has, without touching MPI.
    if (!started_by_mpirun())
        return true;
    // The workers are forked children that never call MPI themselves.
    setenv("OMPI_MCA_mpi_warn_on_fork", "0", 0);
    if (MPI_Init(&argc, &argv) != MPI_SUCCESS) {
        error = "cannot join the MPI job";
        return false;
    }
    joined = true;
    MPI_Comm_rank(MPI_COMM_WORLD, &job.rank);
    MPI_Comm_size(MPI_COMM_WORLD, &job.size);
    job.distributed = true;
    return true;
}

void sum(uint64_t* values, int count) {
    if (joined)
        MPI_Allreduce(MPI_IN_PLACE, values, count, MPI_UINT64_T, MPI_SUM, MPI_COMM_WORLD);
}

void leave() {
    if (joined)
        MPI_Finalize();
    joined = false;
}

bool supported() { return true; }

} // namespace Training::Cluster
