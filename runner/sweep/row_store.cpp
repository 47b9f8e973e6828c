/*
 * Remembers file, offset and length for each run and reads the bytes back when asked. A file must
 * be registered with add_file() before put() can name it by number, and its descriptor stays open
 * until the store is destroyed.
 */
#include "sweep/row_store.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>

#include "common/child_process.hpp"

namespace runner {

namespace fs = std::filesystem;

RowStore::RowStore(std::size_t runs) : places_(runs) {}

RowStore::~RowStore() {
    for (const int fd : fds_) {
        ::close(fd);
    }
}

std::size_t RowStore::add_file(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        throw RunnerError("cannot read the rows of '" + path.string() +
                          "': " + std::strerror(errno));
    }
    fds_.push_back(fd);
    paths_.push_back(path);
    return fds_.size() - 1;
}

void RowStore::put(std::size_t run, std::size_t file, std::uint64_t offset, std::size_t length) {
    // Zero is the mark of a run without a row, and a longer row would not fit the 32-bit length.
    if (length == 0 || length > std::numeric_limits<std::uint32_t>::max()) {
        throw RunnerError("a row of '" + paths_.at(file).string() + "' of " +
                          std::to_string(length) + " bytes; expected a row of results.csv");
    }
    Place& place = places_.at(run);
    // A second put() for a run replaces its place without counting the run twice.
    count_ += place.length == 0 ? 1 : 0;
    place = {offset, static_cast<std::uint32_t>(length), static_cast<std::uint32_t>(file)};
}

std::string RowStore::row(std::size_t run) const {
    const Place& place = places_.at(run);
    std::string text(place.length, '\0');
    // pread may give fewer bytes than asked for, so reading goes on from `done`. A run without a
    // row skips the loop and gives an empty string.
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t n = ::pread(fds_[place.file], text.data() + done, text.size() - done,
                                  static_cast<off_t>(place.offset + done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            throw RunnerError("cannot read the row of run " + std::to_string(run) + " from '" +
                              paths_[place.file].string() + "': " +
                              (n < 0 ? std::strerror(errno) : "the file is shorter than it was"));
        }
        done += static_cast<std::size_t>(n);
    }
    return text;
}

}  // namespace runner
