// A run's output directory while the run works in it: one run at a time, nothing that was
// there before is deleted, and the run's files appear all together and whole, or not at
// all.
#pragma once

#include <functional>

#include "measures/summary.hpp"

namespace runner {

// Does `work` holding the summary's directory (directory_lock.hpp), with the summary's
// work directory a fresh hidden folder in it where every file of the run is made. When
// `work` returns, each of those files is checked whole (none cut at the file size limit,
// no picture without its end, no full disk) and all are renamed into the directory, the
// page last, replacing what is there (a link too: never followed). When it throws, or a
// file is not whole, the folder is removed and the files of the run before are left as
// they were. A folder a killed run left is removed first. Then lists in the summary's
// leftovers what was there before and the work did not make (its files).
void in_directory(Summary& s, const std::function<void()>& work);

}  // namespace runner
