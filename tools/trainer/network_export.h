// Writing a trained model as a network file the engine loads: factor rows
// folded into the HalfKP rows, every parameter rounded to its integer type.
#pragma once

#include <iosfwd>
#include <string>

#include "common/training_record.h"
#include "nnue/network_file.h"
#include "trainer/model.h"

namespace Training {

// Names the layer structure, as the file's description: one layer stack,
// or one for each band of material.
extern const std::string ArchitectureDescription;
extern const std::string BucketedArchitectureDescription;

// False (and nothing written) unless the model has the engine's shape; the
// file has the model's number of layer stacks.
bool write_network(const Model& model, std::ostream& out);

// The inverse of write_network, for training on from a network: reads a
// file of the engine's format into an engine-shaped model, every integer
// back to its float value, the factor rows cleared (the HalfKP rows hold
// them folded in). A file of one layer stack fills every stack of a bucketed
// model. False if the stream is not such a file or has more stacks than the
// model; the model is then partly overwritten.
bool import_network(std::istream& in, Model& model);

// The number of layer stacks of the network file the stream holds, read
// from its header; 0 if it is not a file of the engine's format.
int network_layer_stacks(std::istream& in);

// Both perspectives' accumulators of a board through a loaded network's
// transformer, refreshed from scratch; side to move first.
void refresh_halves(const Eval::NNUE::Network& net, const RecordBoard& board,
                    int16_t (&halves)[2][Eval::NNUE::HalfWidth]);

// The engine's integer forward pass of a loaded network on a board, both
// accumulators refreshed from scratch: what the exported file makes of it.
Value engine_network_value(const Eval::NNUE::Network& net, const RecordBoard& board);

} // namespace Training
