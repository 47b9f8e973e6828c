// A set of output files that appear all together and whole, or not at all: each written
// to a temporary file of its own in the same directory (made with O_EXCL, so that no
// file or link of that name is ever followed), and all renamed into place once every one
// is written. One that cannot be written removes the others' temporary files and says why.
#pragma once

#include <sys/types.h>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace runner {

// Takes the next piece of what is being written.
using Put = std::function<void(std::string_view)>;

struct OutputFile {
    std::filesystem::path path;
    std::string text;
    mode_t mode = 0644;
    // Where set, the file's bytes instead of `text`, piece by piece through the Put it is
    // given: for a file too large to be held whole.
    std::function<void(const Put&)> write = {};
};

// Throws RunnerError "cannot write 'PATH': REASON"; nothing of the set is then in place.
// Each file is synced before it is renamed, and its directory after: a file in place is
// on the disk. A link where a file goes is replaced, never followed.
void write_whole(const std::vector<OutputFile>& files);

// Makes the names of the files renamed into `dir` last through a crash.
void sync_directory(const std::filesystem::path& dir);

// The output directory of a command, made with its parents where they are not there; a
// command that fails before keep() takes away the ones it made that are still empty, so
// that a refusal leaves no trace.
class MadeDirectory {
  public:
    explicit MadeDirectory(const std::filesystem::path& dir);
    ~MadeDirectory();
    MadeDirectory(const MadeDirectory&) = delete;
    MadeDirectory& operator=(const MadeDirectory&) = delete;
    void keep() { made_.clear(); }

  private:
    std::vector<std::filesystem::path> made_;  // innermost first
};

}  // namespace runner
