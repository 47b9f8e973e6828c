// A set of output files that appear all together and whole, or not at all: each written
// to a temporary file of its own in the same directory (made with O_EXCL, so that no
// file or link of that name is ever followed), and all renamed into place once every one
// is written. One that cannot be written removes the others' temporary files and says why.
#pragma once

#include <sys/types.h>
#include <filesystem>
#include <string>
#include <vector>

namespace runner {

struct OutputFile {
    std::filesystem::path path;
    std::string text;
    mode_t mode = 0644;
};

// Throws RunnerError "cannot write 'PATH': REASON"; nothing of the set is then in place.
void write_whole(const std::vector<OutputFile>& files);

}  // namespace runner
