// How the positions of an MPI job are shared out among its ranks. Each rank
// writes its own shard, OUTPUT.<rank>; a job resumed with another number of
// ranks still counts every shard on disk, so the files together reach the
// job's total, no more and no fewer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Training {

// The records each rank's shard should hold once the job is done, given what
// the shards hold now (`counts`, by rank) and the records all of them should
// hold together (`budget`). A shard never shrinks; the rest is spread so
// that the shards end as even as they can, the first ranks taking the odd
// records. Every rank computes the same answer.
std::vector<uint64_t> shard_targets(const std::vector<uint64_t>& counts, uint64_t budget);

// The records in the shards OUTPUT.<n> with n >= `firstRank`: those of an
// earlier run of the job with more ranks than this one.
uint64_t records_in_shards_from(const std::string& output, int firstRank);

} // namespace Training
