// What the reader knows of a world beyond what it reads: the node types that change
// nothing in a 2D run, and so are passed over in silence, and the documented fields of the
// node types it reads, each either decorative or with what leaving it out means for a run.
// Anything else a world holds is named (unmodelled.cpp).
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "pucksim/nearest_name.hpp"

namespace pucksim {

// A node type passed over in silence wherever it stands: it is only seen (Viewpoint,
// TexturedBackground, a Shape outside a Solid, ...).
bool decorative_node(std::string_view type);

// A documented field of a node type that is read.
struct KnownField {
    std::string_view name;
    // What leaving it out means for the run, as a warning ends: "light reaches the sensors
    // at any distance". Empty: nothing, it is decorative (or read whenever it matters).
    std::string_view meaning = {};
    // A value that changes nothing even where the field is not read, as the reader writes
    // it back ("default", TRUE); empty: none.
    std::string_view harmless = {};
};

// The documented fields of `type`; empty for a type of no table.
std::span<const KnownField> known_fields(std::string_view type);

// A field that changes nothing in a 2D run whatever node holds it: name, description ...
bool decorative_field(std::string_view name);

// A field of robot slots whose nodes are devices: what is left out there, as a warning
// ends; empty for other fields.
std::string_view slot_meaning(std::string_view type, std::string_view field);

}  // namespace pucksim
