/*
 * Maps a whole file for the life of the object, so a view from text() must not outlive it. The
 * descriptor serves the mapping alone and is closed in the constructor, as the mapping stays valid
 * without it.
 */
#include "sweep/mapped_text.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "common/runner_error.hpp"

namespace runner {

MappedText::MappedText(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat about {};
    if (fd < 0 || ::fstat(fd, &about) != 0) {
        // Taken before close(), which may change errno.
        const int error = errno;
        if (fd >= 0) {
            ::close(fd);
        }
        throw RunnerError("cannot read '" + path.string() + "': " + std::strerror(error));
    }
    size_ = static_cast<std::size_t>(about.st_size);
    // mmap refuses a length of zero, so an empty file keeps a null pointer and gives an empty
    // view.
    void* mapped = size_ == 0 ? nullptr : ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd, 0);
    const int error = errno;
    ::close(fd);
    if (mapped == MAP_FAILED) {
        throw RunnerError("cannot read '" + path.string() + "': " + std::strerror(error));
    }
    data_ = static_cast<const char*>(mapped);
}

MappedText::~MappedText() {
    if (data_ != nullptr) {
        ::munmap(const_cast<char*>(data_), size_);
    }
}

}  // namespace runner
