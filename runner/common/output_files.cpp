/*
 * Saves a set of files in three passes: each gets a filled, synced temporary beside its target,
 * then these are renamed in the order given, then each distinct parent directory is synced once.
 * `Temporaries` carries the names between the passes and unlinks on leaving whatever is still
 * listed. Errors go through cannot_write with the target's path, since the temporary's name would
 * mean nothing to the user. MadeDirectory does similar undoing for directories.
 */
#include "common/output_files.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

#include "common/child_process.hpp"

namespace runner {
namespace {

namespace fs = std::filesystem;

[[noreturn]] void cannot_write(const fs::path& path, int error) {
    throw RunnerError("cannot write '" + path.string() + "': " + std::strerror(error));
}

// The temporary files written so far, removed unless all are renamed into place.
struct Temporaries {
    // Same order as the files being written; an entry is emptied once its file is renamed.
    std::vector<fs::path> paths;
    ~Temporaries() {
        for (const auto& path : paths) {
            if (!path.empty()) {
                ::unlink(path.c_str());
            }
        }
    }
};

void write_all(int fd, const std::string& text, const fs::path& shown) {
    // write(2) may take only part of what it is given, so each turn goes on from `done`.
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // A return of 0 sets no errno, so it is reported as a full disk.
        if (n <= 0) {
            cannot_write(shown, n < 0 ? errno : ENOSPC);
        }
        done += static_cast<std::size_t>(n);
    }
}

// The process's umask, read without setting it (umask(2) would, for every thread).
mode_t file_creation_mask() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        // The value is octal: "0022" is read as 022, not as twenty-two.
        if (line.starts_with("Umask:")) {
            return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
        }
    }
    return 022;
}

// Beside `path`, hidden, with a name no other file has: ".results.csv.Xq3Z9a".
fs::path write_temporary(const OutputFile& file) {
    // The same directory keeps the rename within one file system. mkostemp replaces the X's in
    // `name` itself, which is then the real path.
    std::string name =
        (file.path.parent_path() / ("." + file.path.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        cannot_write(file.path, errno);
    }
    struct Closer {
        int fd;
        ~Closer() {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    } closer{fd};
    // The caller does not have this name yet, so a failure in here has to unlink the file itself.
    try {
        if (file.write) {
            // In pieces of about a megabyte: few writes, little held.
            constexpr std::size_t piece = 1 << 20;
            std::string buffer;
            file.write([&](std::string_view text) {
                buffer += text;
                if (buffer.size() >= piece) {
                    write_all(fd, buffer, file.path);
                    buffer.clear();
                }
            });
            write_all(fd, buffer, file.path);
        } else {
            write_all(fd, file.text, file.path);
        }
        // mkostemp makes the file 0600 and fchmod ignores the umask, so it is applied by hand:
        // 0644 under 027 gives 0640.
        static const mode_t mask = file_creation_mask();
        if (::fchmod(fd, file.mode & ~mask) != 0) {
            cannot_write(file.path, errno);
        }
        // On the disk before its name is: a crash after the rename finds it whole.
        if (::fsync(fd) != 0 && errno != EINVAL) {
            cannot_write(file.path, errno);
        }
        // Given up before the close, so that Closer cannot close the same number again if this one
        // fails.
        const int closing = closer.fd;
        closer.fd = -1;
        if (::close(closing) != 0) {
            cannot_write(file.path, errno);
        }
    } catch (...) {
        ::unlink(name.c_str());
        throw;
    }
    return name;
}

}  // namespace

void sync_directory(const fs::path& dir) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

MadeDirectory::MadeDirectory(const fs::path& dir) {
    // Listed before anything is made: for /a/b/c where only /a exists, made_ is /a/b/c, then /a/b.
    for (fs::path at = fs::absolute(dir).lexically_normal(); !at.empty() && !fs::exists(at);
         at = at.parent_path()) {
        made_.push_back(at);
        if (at == at.parent_path()) {
            break;
        }
    }
    fs::create_directories(dir);
}

MadeDirectory::~MadeDirectory() {
    for (const auto& dir : made_) {
        std::error_code notEmpty;
        // The error_code form does not throw, as a destructor must not. A directory that stays
        // keeps its parents from being empty, so the loop ends there.
        if (!fs::remove(dir, notEmpty)) {
            break;
        }
    }
}

void write_whole(const std::vector<OutputFile>& files) {
    Temporaries written;
    for (const auto& file : files) {
        written.paths.push_back(write_temporary(file));
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (::rename(written.paths[i].c_str(), files[i].path.c_str()) != 0) {
            cannot_write(files[i].path, errno);
        }
        written.paths[i].clear();
    }
    std::vector<fs::path> synced;
    for (const auto& file : files) {
        const fs::path dir = file.path.parent_path();
        if (std::find(synced.begin(), synced.end(), dir) == synced.end()) {
            sync_directory(dir.empty() ? "." : dir);
            synced.push_back(dir);
        }
    }
}

}  // namespace runner
