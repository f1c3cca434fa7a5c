// The ranks of a data-generation job. Started by mpirun, every process is one
// rank of an MPI job and writes its own shard; started alone, the process is
// a job of one. Only datagen knows about MPI: the engine never needs it.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>

namespace Training::Cluster {

struct Job {
    int rank = 0;
    int size = 1;
    bool distributed = false; // started by mpirun: each rank writes a shard
};

// mpirun (Open MPI, or a launcher speaking PMI) sets these for every rank.
inline bool started_by_mpirun() {
    return std::getenv("OMPI_COMM_WORLD_SIZE") || std::getenv("PMIX_RANK") || std::getenv("PMI_SIZE");
}

// Joins the MPI job when the process was started by mpirun, and is a job of
// one otherwise. False (with a message in `error`) when mpirun started a
// build without MPI or the job cannot be joined.
bool join(int& argc, char**& argv, Job& job, std::string& error);

// Element-wise sums over every rank, in place. Every rank must call it the
// same number of times; a job of one leaves the values as they are.
void sum(uint64_t* values, int count);

// Leaves the job; call once, after the last sum.
void leave();

// Whether this build can join MPI jobs.
bool supported();

} // namespace Training::Cluster
