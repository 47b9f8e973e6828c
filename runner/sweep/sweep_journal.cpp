/*
 * Keeps a sweep's finished rows in an append-only file and reads them back for a resume. Rows
 * gather in memory under a lock through add, take hands the gathered batch over, and write appends
 * it without holding the lock, so threads adding rows do not wait for the disk. Reading splits the
 * text at the "rows" line into plan and records and reports how many bytes are whole, the length
 * that go_on cuts the file to before appending.
 */
#include "sweep/sweep_journal.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <utility>

#include "common/child_process.hpp"
#include "common/output_files.hpp"

namespace runner {
namespace {

namespace fs = std::filesystem;

// Marks the end of the plan. The reader looks for it at the start of a line, so a plan text that
// is not empty must end in a newline.
constexpr std::string_view rowsLine = "rows\n";

[[noreturn]] void cannot(const std::string& what, const fs::path& path, int error) {
    throw RunnerError("cannot " + what + " the journal '" + path.string() +
                      "': " + std::strerror(error));
}

// O_APPEND puts each write at the file's end, O_CLOEXEC keeps the descriptor from programs the
// runner executes, and O_NOFOLLOW refuses a path whose last part is a symbolic link.
int open_to_add(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        cannot("open", path, errno);
    }
    return fd;
}

}  // namespace

Journal Journal::start(const fs::path& path, const std::string& planText) {
    write_whole({{path, planText + std::string(rowsLine)}});
    return Journal(path, open_to_add(path), planText.size() + rowsLine.size());
}

// Cuts before opening, so the first new row starts right after the last whole one and not behind a
// torn fragment. The count of added rows starts at 0 here; rows already in the file are not in it.
Journal Journal::go_on(const fs::path& path, std::size_t whole) {
    if (::truncate(path.c_str(), static_cast<off_t>(whole)) != 0) {
        cannot("shorten", path, errno);
    }
    return Journal(path, open_to_add(path), whole);
}

// Leaves -1 behind so that only one of the two destructors closes the descriptor. The mutex is not
// moved but made anew, so no other thread may be using the source.
Journal::Journal(Journal&& other) noexcept
    : path_(std::move(other.path_)),
      fd_(std::exchange(other.fd_, -1)),
      size_(other.size_),
      batch_(std::move(other.batch_)),
      added_(other.added_) {}

Journal::~Journal() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

// The offset counts rows still waiting in the batch: after a 125-byte head, a first row of 40
// bytes gets 125 and the next gets 165. This holds only while batches are written in the order
// they were taken.
std::uint64_t Journal::add(const std::string& row) {
    std::lock_guard hold(lock_);
    const std::uint64_t at = size_;
    batch_ += row;
    size_ += row.size();
    ++added_;
    return at;
}

std::size_t Journal::added() const {
    std::lock_guard hold(lock_);
    return added_;
}

std::string Journal::take() {
    std::string batch;
    std::lock_guard hold(lock_);
    batch.swap(batch_);
    return batch;
}

void Journal::write(const std::string& batch) {
    // A write may accept only part of the batch, so the loop goes on from what is done; an
    // interrupted call is repeated, and one that writes nothing is reported as a full disk.
    for (std::size_t done = 0; done < batch.size();) {
        const ssize_t n = ::write(fd_, batch.data() + done, batch.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            cannot("write", path_, n < 0 ? errno : ENOSPC);
        }
        done += static_cast<std::size_t>(n);
    }
}

JournalContents read_journal(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        cannot("read", path, errno);
    }
    const std::string text((std::istreambuf_iterator<char>(file)),
                           std::istreambuf_iterator<char>());
    return read_journal_text(text, path.string());
}

JournalContents read_journal_text(std::string_view text, const std::string& name) {
    const auto rows = text.starts_with(rowsLine) ? 0 : text.find("\n" + std::string(rowsLine));
    if (rows == std::string_view::npos) {
        throw RunnerError("journal '" + name + "': no line 'rows'; not a sweep's journal");
    }
    const std::size_t begin = rows == 0 ? rowsLine.size() : rows + 1 + rowsLine.size();
    JournalContents contents;
    contents.plan = read_plan_text(text.substr(0, rows == 0 ? 0 : rows + 1), name);
    const int firstLine =
        static_cast<int>(std::count(text.begin(), text.begin() + begin, '\n')) + 1;
    std::size_t whole = 0;
    contents.rows = csv_records(text.substr(begin), firstLine, whole);
    contents.rowsBegin = begin;
    // csv_records counts from the start of the rows, so the head is added to get a length of the
    // whole file.
    contents.whole = begin + whole;
    return contents;
}

}  // namespace runner
