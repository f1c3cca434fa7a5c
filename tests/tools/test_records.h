// Varied training records for the tool tests: a few real positions with
// random pieces removed, scores and results spread over their ranges.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/training_record.h"

std::vector<Training::TrainingRecord> make_test_records(int count, uint64_t seed);

// A path in the temporary folder named after `name` and this process, so
// that test runs side by side never share a file.
std::string temporary_path(const std::string& name);
