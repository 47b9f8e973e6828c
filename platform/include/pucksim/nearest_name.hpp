// The nearest of some names to one misspelt: what "did you mean ...?" offers, for a
// world's fields and the runner's commands, experiments and options alike.
#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace pucksim {

// The one of `names` nearest to `name` by edit distance, when near enough to be a slip of
// the keyboard ("intensty" for "intensity").
std::optional<std::string_view> nearest_name(std::string_view name,
                                             std::span<const std::string_view> names);

}  // namespace pucksim
