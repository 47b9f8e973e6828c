// How many runs the runner starts side by side when it is not told.
#pragma once

#include <cstddef>

namespace runner {

// The cores this process may run on (its affinity, as taskset or a cluster's task sets
// it), at least 1.
std::size_t usable_cores();

}  // namespace runner
