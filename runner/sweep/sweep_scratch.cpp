#include "sweep/sweep_scratch.hpp"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <optional>
#include <string_view>

#include "common/child_process.hpp"
#include "common/output_files.hpp"

namespace runner {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view prefix = "pucksim-sweep-";

// Returns the words that follow the variable's name in the error, or an empty string when the
// directory will do. The checks go from the text itself to the file system, so the first cause
// found is the one told.
std::string tmpdir_problem(const std::string& tmpdir) {
    if (tmpdir.empty()) {
        return "is set but empty; set it to a directory for the runs' scratch files, or unset it";
    }
    if (tmpdir[0] != '/') {
        return "is not an absolute path, and the runs work in directories of their own; give "
               "one that begins with /";
    }
    struct stat status {};
    if (::stat(tmpdir.c_str(), &status) != 0) {
        return std::strerror(errno);
    }
    if (!S_ISDIR(status.st_mode)) {
        return std::strerror(ENOTDIR);
    }
    if (::access(tmpdir.c_str(), W_OK | X_OK) != 0) {
        return std::string(std::strerror(errno)) + "; the runs need to write their files there";
    }
    return {};
}

// The pid a scratch directory's name gives its owner: pucksim-sweep-PID-XXXXXX.
pid_t owner_of(const std::string& name) {
    if (!name.starts_with(prefix)) {
        return 0;
    }
    const char* begin = name.data() + prefix.size();
    const char* end = name.data() + name.size();
    pid_t pid = 0;
    const auto [after, error] = std::from_chars(begin, end, pid);
    // "pucksim-sweep-4242-Ab12Cd" gives 4242. "pucksim-sweep-4242" gives 0, since no dash follows
    // the digits, and so does a pid too large for pid_t.
    return error == std::errc() && after != begin && after < end && *after == '-' ? pid : 0;
}

// A directory of ours whose owner is gone: its pid is no process here, and no process
// anywhere (another pid namespace sharing the base) holds its lock.
bool left_by_the_dead(const fs::path& path) {
    const pid_t owner = owner_of(path.filename().string());
    struct stat status {};
    // Zero and negative pids must be turned away before kill(), which reads them as process
    // groups. Only ESRCH proves that the pid is gone: EPERM means it lives under another user.
    // lstat() keeps a symbolic link from passing for a directory.
    if (owner <= 0 || ::lstat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) ||
        status.st_uid != ::geteuid() || ::kill(owner, 0) == 0 || errno != ESRCH) {
        return false;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
}

void remove_the_dead(const fs::path& base) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(base, error)) {
        if (left_by_the_dead(entry.path())) {
            fs::remove_all(entry.path(), error);
        }
    }
}

// What a run writes there per simulated second, with room to spare: a vehicle's trace,
// log and track come to about 11 kB.
constexpr std::uint64_t bytesPerSecond = 16 << 10;

std::uint64_t free_bytes(const fs::path& where) {
    struct statvfs space {};
    if (::statvfs(where.c_str(), &space) != 0) {
        return 0;
    }
    return static_cast<std::uint64_t>(space.f_bavail) * space.f_frsize;
}

// PUCKSIM_SCRATCH_BUDGET: bytes a run may leave, a whole number from 1.
std::optional<std::uint64_t> budget_asked() {
    const char* asked = std::getenv("PUCKSIM_SCRATCH_BUDGET");
    if (asked == nullptr) {
        return std::nullopt;
    }
    const std::string_view text(asked);
    std::uint64_t bytes = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), bytes);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || bytes == 0) {
        throw RunnerError("PUCKSIM_SCRATCH_BUDGET '" + std::string(text) +
                          "': expected the bytes a run may leave in its scratch directory, a "
                          "whole number from 1");
    }
    return bytes;
}

// Half of what is free, so that the rest of the machine keeps the other half.
std::uint64_t share_of(const fs::path& where, std::size_t jobs) {
    return free_bytes(where) / 2 / std::max<std::size_t>(1, jobs);
}

}  // namespace

std::uint64_t bytes_under(const fs::path& directory) {
    std::uint64_t bytes = 0;
    std::error_code error;
    for (const auto& entry : fs::recursive_directory_iterator(directory, error)) {
        struct stat status {};
        if (::lstat(entry.path().c_str(), &status) == 0) {
            // What it holds of the area, which a sparse file does not reach by its size.
            bytes += std::max<std::uint64_t>(static_cast<std::uint64_t>(status.st_blocks) * 512,
                                             static_cast<std::uint64_t>(status.st_size));
        }
    }
    return bytes;
}

fs::path scratch_base() {
    const char* tmpdir = std::getenv("TMPDIR");
    if (tmpdir == nullptr) {
        constexpr unsigned long long enough = 1ULL << 30;
        struct statvfs shm {};
        // f_bavail counts blocks of f_frsize bytes: 262144 blocks of 4096 bytes are exactly the 1
        // GiB asked for, and enough.
        if (::access("/dev/shm", W_OK | X_OK) == 0 && ::statvfs("/dev/shm", &shm) == 0 &&
            static_cast<unsigned long long>(shm.f_bavail) * shm.f_frsize >= enough) {
            return "/dev/shm";
        }
        return "/tmp";
    }
    if (const std::string problem = tmpdir_problem(tmpdir); !problem.empty()) {
        throw RunnerError("TMPDIR '" + std::string(tmpdir) +
                          "', where the runs would leave "
                          "their files: " +
                          problem);
    }
    return tmpdir;
}

ScratchRoot::ScratchRoot(const fs::path& given, const SweepPlan& plan, std::size_t jobs) {
    const auto asked = budget_asked();
    fs::path base = given;
    // A run that could outgrow its share of memory works on disk, where the share is larger
    // and the machine's memory is not at stake.
    const double needs = plan.duration() * static_cast<double>(bytesPerSecond);
    if (base == "/dev/shm" && std::getenv("TMPDIR") == nullptr &&
        needs > static_cast<double>(asked.value_or(share_of(base, jobs)))) {
        base = "/tmp";
    }
    budget_ = asked.value_or(share_of(base, jobs));
    remove_the_dead(base);
    std::string pattern =
        (base / (std::string(prefix) + std::to_string(::getpid()) + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw RunnerError("cannot make a scratch directory under '" + base.string() +
                          "': " + std::strerror(errno));
    }
    path_ = pattern;
    fd_ = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ >= 0) {
        ::flock(fd_, LOCK_EX | LOCK_NB);
    }
    for (std::size_t k = 0; k < plan.worlds().size(); ++k) {
        const auto& world = plan.worlds()[k];
        const fs::path dir = path_ / "worlds" / std::to_string(k);
        fs::create_directories(dir);
        worlds_.push_back(dir / world.path.filename());
        write_whole({{worlds_.back(), world.text}});
    }
}

ScratchRoot::~ScratchRoot() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

const fs::path& ScratchRoot::world_of(const SweepPlan& plan, const PlannedRun& run) const {
    // The run's world pointer less the start of the plan's worlds is its index, so `plan` must be
    // the one given to the constructor.
    return worlds_[static_cast<std::size_t>(run.world - plan.worlds().data())];
}

}  // namespace runner
