// A run's output directory while the run works in it: one run at a time, and nothing that
// was there before is deleted.
#pragma once

#include <functional>

#include "summary.hpp"

namespace runner {

// Does `work` holding the summary's directory (directory_lock.hpp), then lists in the
// summary's leftovers what was there before and the work did not make (its files).
void in_directory(Summary& s, const std::function<void()>& work);

}  // namespace runner
