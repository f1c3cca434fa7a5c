// Builds without MPI: every process is a job of one.
#include "datagen/cluster.h"

namespace Training::Cluster {

bool join(int&, char**&, Job& job, std::string& error) {
    job = Job{};
    if (started_by_mpirun()) {
        error = "this datagen was built without MPI (install libopenmpi-dev and build again)";
        return false;
    }
    return true;
}

void sum(uint64_t*, int) {}
void leave() {}
bool supported() { return false; }

} // namespace Training::Cluster
