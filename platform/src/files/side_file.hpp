// A file written beside the run: the record or the track.
//
// Opening checks that the file can be written without touching what it holds, so a run
// refused after it leaves a previous file as it was; the first write empties it. Writes
// go through write(2), so they are safe in a signal handler. A failed write is said once,
// with the file's name and the reason, and makes the program's exit status 1.
#pragma once

#include <string>
#include <string_view>

namespace pucksim {

class SideFile {
  public:
    SideFile() = default;
    SideFile(const SideFile&) = delete;
    SideFile& operator=(const SideFile&) = delete;
    ~SideFile() { close(); }

    // `label` names the file in messages, e.g. "record file 'calls.txt' (PUCKSIM_RECORD)".
    // Throws InputError when the file cannot be opened for writing.
    void open(const std::string& path, std::string label);
    bool is_open() const { return fd_ >= 0; }

    // Writes all of `text`; after a failure, nothing more.
    void write(std::string_view text) noexcept;
    void close() noexcept;
    // Closes without writing: a file this created is removed, one that was there is
    // left as it was.
    void discard() noexcept;

  private:
    bool start() noexcept;
    void fail(int error) noexcept;

    int fd_ = -1;
    std::string path_;
    std::string failureMessage_;  // built at open, since a signal handler cannot format
    bool created_ = false;
    bool started_ = false;
    bool failed_ = false;
};

// Whether any side file failed to be written.
bool side_file_failed() noexcept;

}  // namespace pucksim
