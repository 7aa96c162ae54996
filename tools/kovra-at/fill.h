// Filling a parameter block field by field from "name=value" texts, through
// the block's descriptors.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "descriptor.h"

namespace kovra::at {

const FieldDesc* findField(const BlockDesc& block, std::string_view name);

// The names of the fields a command line can set, for messages.
std::string settableFields(const BlockDesc& block);

// Sets one field of the block at data from its text form: a decimal integer,
// or a text in the tool's escaped notation. The reason, when it cannot.
std::optional<std::string> setField(const BlockDesc& block, uint8_t* data, std::string_view name,
                                    std::string_view value);

}  // namespace kovra::at
