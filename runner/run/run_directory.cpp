#include "run/run_directory.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <set>

#include "common/directory_lock.hpp"
#include "common/output_files.hpp"
#include "common/runner_error.hpp"

namespace runner {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view workPrefix = ".pucksim-work.";

std::set<fs::path> files_in(const fs::path& dir) {
    std::set<fs::path> files;
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.is_regular_file()) {
            files.insert(entry.path());
        }
    }
    return files;
}

[[noreturn]] void cannot_write(const fs::path& path, const std::string& reason) {
    throw RunnerError("cannot write '" + path.string() + "': " + reason);
}

// The work folder of a run, removed with what is left in it.
struct WorkFolder {
    fs::path path;
    explicit WorkFolder(const fs::path& dir) {
        std::string name = (dir / (std::string(workPrefix) + "XXXXXX")).string();
        if (::mkdtemp(name.data()) == nullptr) {
            cannot_write(dir, std::strerror(errno));
        }
        path = name;
    }
    ~WorkFolder() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;
};

// What a run killed before it could move its files left behind.
void remove_stale_work(const fs::path& dir) {
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.path().filename().string().starts_with(workPrefix) &&
            entry.symlink_status().type() == fs::file_type::directory) {
            std::error_code ignored;
            fs::remove_all(entry.path(), ignored);
        }
    }
}

// A PNG ends with its IEND chunk: one without it was cut while it was written.
bool picture_whole(const fs::path& file) {
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    const auto size = static_cast<std::streamoff>(in.tellg());
    if (size < 12) {
        return false;
    }
    char end[12];
    in.seekg(size - 12);
    in.read(end, sizeof end);
    return in && std::string_view(end + 4, 4) == "IEND";
}

bool disk_full(const fs::path& dir) {
    struct statvfs space {};
    if (::statvfs(dir.c_str(), &space) != 0) {
        return false;
    }
    return (::geteuid() == 0 ? space.f_bfree : space.f_bavail) == 0;
}

// Throws naming the file (by its place in `dir`) that a write could not finish: those
// the controller and Octave write themselves do not say so.
void check_whole(const fs::path& work, const fs::path& dir) {
    struct rlimit limit {};
    const bool limited = ::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY;
    const bool full = disk_full(work);
    fs::path largest;
    std::uintmax_t largestSize = 0;
    for (const auto& entry : fs::directory_iterator(work)) {
        if (!entry.is_regular_file()) {
            continue;
        }
        const fs::path shown = dir / entry.path().filename();
        const auto size = entry.file_size();
        if (limited && size >= limit.rlim_cur) {
            cannot_write(shown, std::strerror(EFBIG));
        }
        if (entry.path().extension() == ".png" && !picture_whole(entry.path())) {
            cannot_write(shown, full ? std::strerror(ENOSPC) : "the picture was cut short");
        }
        if (size >= largestSize) {
            largest = shown;
            largestSize = size;
        }
    }
    if (full) {
        cannot_write(largest.empty() ? dir : largest, std::strerror(ENOSPC));
    }
}

// Every file of `work` into `dir`, the page last: a page in place is of a whole set.
void move_into_place(const fs::path& work, const fs::path& dir) {
    std::vector<fs::path> names;
    for (const auto& entry : fs::directory_iterator(work)) {
        names.push_back(entry.path().filename());
    }
    std::stable_partition(names.begin(), names.end(),
                          [](const fs::path& name) { return name != "index.html"; });
    for (const auto& name : names) {
        // On the disk before its name is, as write_whole's files are.
        if (const int fd = ::open((work / name).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
            fd >= 0) {
            const bool synced = ::fsync(fd) == 0 || errno == EINVAL;
            const int error = errno;
            ::close(fd);
            if (!synced) {
                cannot_write(dir / name, std::strerror(error));
            }
        }
        if (::rename((work / name).c_str(), (dir / name).c_str()) != 0) {
            cannot_write(dir / name, std::strerror(errno));
        }
    }
    sync_directory(dir);
}

}  // namespace

void in_directory(Summary& s, const std::function<void()>& work) {
    const DirectoryLock lock(s.directory);
    remove_stale_work(s.directory);
    const auto before = files_in(s.directory);
    {
        const WorkFolder folder(s.directory);
        s.work = folder.path;
        try {
            work();
            check_whole(s.work, s.directory);
            move_into_place(s.work, s.directory);
        } catch (const RunnerError& error) {
            // Its files named where they were to go.
            std::string what = error.what();
            const std::string from = s.work.string();
            for (auto at = what.find(from); at != std::string::npos; at = what.find(from, at)) {
                what.replace(at, from.size(), s.directory.string());
            }
            s.work.clear();
            throw RunnerError(what);
        } catch (...) {
            s.work.clear();
            throw;
        }
        s.work.clear();
    }
    for (const auto& file : before) {
        if (std::find(s.files.begin(), s.files.end(), file) == s.files.end() && fs::exists(file)) {
            s.leftovers.push_back(file);
        }
    }
}

}  // namespace runner
