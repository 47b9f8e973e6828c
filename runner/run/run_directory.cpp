/*
 * Holds the directory's lock around the work and compares the files found beforehand with those
 * the summary lists afterwards; the directory must already exist, since listing a missing one
 * throws.
 */
#include "run_directory.hpp"

#include <algorithm>
#include <set>

#include "directory_lock.hpp"

namespace runner {
namespace {

namespace fs = std::filesystem;

std::set<fs::path> files_in(const fs::path& dir) {
    std::set<fs::path> files;
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.is_regular_file()) {
            files.insert(entry.path());
        }
    }
    return files;
}

}  // namespace

void in_directory(Summary& s, const std::function<void()>& work) {
    const DirectoryLock lock(s.directory);
    const auto before = files_in(s.directory);
    work();
    for (const auto& file : before) {
        // Paths must match as spelled, so the work lists its files under s.directory.
        if (std::find(s.files.begin(), s.files.end(), file) == s.files.end() && fs::exists(file)) {
            s.leftovers.push_back(file);
        }
    }
}

}  // namespace runner
