// The page of several runs side by side, compare.html: their paths in one arena, each in
// its own colour with a legend entry, one time slider for all, and the columns their logs
// share charted over each other against time. The runs may be of one experiment or of
// several, in one world or in several.
#pragma once

#include <filesystem>
#include <vector>

namespace runner {

// Reads the run in each of `directories` (its track.csv, its log, its world) and writes
// their page to `file`. Throws UsageError naming a directory that is not a run's, before
// anything is written; RunnerError when a file is malformed or the page cannot be written.
void write_compare_page(const std::filesystem::path& file,
                        const std::vector<std::filesystem::path>& directories);

}  // namespace runner
