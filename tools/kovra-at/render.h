// A block's bytes shown through its descriptors: as indented "name = value"
// lines, or as a JSON object. Arrays and lists stop at their last entry that
// is not all zero; the host's own bytes are not shown.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>

#include <nlohmann/json.hpp>

#include "descriptor.h"

namespace kovra::at {

void renderText(std::ostream& out, const BlockDesc& block, const uint8_t* data, int indent);
nlohmann::ordered_json renderJson(const BlockDesc& block, const uint8_t* data);

// The number of leading entries of an array field worth showing: up to and
// including its last entry that is not all zero.
std::size_t shownEntries(const FieldDesc& field, const uint8_t* data);

}  // namespace kovra::at
