// Writing a trained model as a network file the engine loads: factor rows
// folded into the HalfKP rows, every parameter rounded to its integer type.
#pragma once

#include <iosfwd>
#include <string>

#include "trainer/model.h"

namespace Training {

// Names the layer structure, as the file's description.
extern const std::string ArchitectureDescription;

// False (and nothing written) unless the model has the engine's shape.
bool write_network(const Model& model, std::ostream& out);

} // namespace Training
