/*
 * Writes a file through bare system calls and puts off emptying it until there is output. write()
 * and close() both pass through start(), which truncates once, while discard() goes round it.
 * Errors after opening end in fail(), which stops further writes to this file and sets a flag
 * shared by all side files.
 */
#include "side_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "pucksim/input_error.hpp"
#include "pucksim/portable.hpp"

namespace pucksim {
namespace {

std::atomic<bool> anyFailed{false};

void write_to_stderr(std::string_view text) noexcept {
    while (!text.empty()) {
        const ssize_t written = ::write(STDERR_FILENO, text.data(), text.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return;
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
}

}  // namespace

void SideFile::open(const std::string& path, std::string label) {
    close();
    // O_EXCL lets this succeed only if the file did not exist, so created_ tells discard() what it
    // may remove. The second open has no O_TRUNC, which keeps the old contents.
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    created_ = fd_ >= 0;
    if (fd_ < 0 && errno == EEXIST) {
        fd_ = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    }
    if (fd_ < 0) {
        throw InputError(label + ": cannot be written: " + std::strerror(errno));
    }
    path_ = path;
    failureMessage_ = "pucksim: " + label + ": cannot be written: ";
    started_ = false;
    failed_ = false;
}

bool SideFile::start() noexcept {
    if (!started_) {
        started_ = true;
        struct stat status {};
        // Pipes and devices cannot be truncated, so they are left out.
        if (::fstat(fd_, &status) == 0 && S_ISREG(status.st_mode) && ::ftruncate(fd_, 0) != 0) {
            fail(errno);
        }
    }
    return !failed_;
}

void SideFile::write(std::string_view text) noexcept {
    if (fd_ < 0 || text.empty() || !start()) {
        return;
    }
    while (!text.empty()) {
        const ssize_t written = ::write(fd_, text.data(), text.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            // A write of zero bytes sets no errno, so a full disk is reported instead.
            fail(written < 0 ? errno : ENOSPC);
            return;
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
}

void SideFile::close() noexcept {
    if (fd_ < 0) {
        return;
    }
    start();  // a run that wrote nothing still empties a previous file
    // Some file systems report a failed write only at close; failed_ prevents a second message.
    if (::close(fd_) != 0 && errno != EINTR && !failed_) {
        fail(errno);
    }
    fd_ = -1;
}

void SideFile::discard() noexcept {
    if (fd_ < 0) {
        return;
    }
    ::close(fd_);
    fd_ = -1;
    // Once output has started, the file stays even if this object created it.
    if (created_ && !started_) {
        ::unlink(path_.c_str());
    }
}

void SideFile::fail(int error) noexcept {
    failed_ = true;
    anyFailed = true;
    // Sent in pieces, since joining them could allocate memory, which a signal handler must not
    // do.
    write_to_stderr(failureMessage_);
    const char* reason = portable::error_description(error);
    write_to_stderr(reason != nullptr ? reason : "unknown error");
    write_to_stderr("; the run goes on without it, and ends with status 1\n");
}

bool side_file_failed() noexcept {
    return anyFailed;
}

}  // namespace pucksim
