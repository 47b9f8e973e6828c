// sweep.journal: a sweep's finished runs as they finish, so that a sweep stopped in any
// way (a signal, a crash of the runner, SIGKILL) keeps them and a resume runs only the
// rest. It holds the plan (as sweep.plan does), a line "rows", then results.csv's row of
// each run in the order the runs ended; rows are added in batches, one write each, so that
// what a stop cuts short is at most the last line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "sweep/sweep_plan_file.hpp"
#include "sweep/sweep_rows.hpp"

namespace runner {

inline constexpr const char* journalFile = "sweep.journal";

class Journal {
  public:
    // A new journal of the plan `planText` at `path`, in place of any (which is replaced
    // whole once the new one is written).
    static Journal start(const std::filesystem::path& path, const std::string& planText);
    // The journal at `path`, to add to after its first `whole` bytes (a last row cut short
    // as it was written is dropped).
    static Journal go_on(const std::filesystem::path& path, std::size_t whole);

    Journal(Journal&& other) noexcept;
    Journal& operator=(Journal&&) = delete;
    ~Journal();

    // From any thread: the row is written out with the next batch, at the offset returned.
    std::uint64_t add(const std::string& row);
    // Writes out every row added since the last call; throws RunnerError naming the
    // journal and the reason.
    void write_out() { write(take()); }
    // The same in two steps, so that two journals' batches can be taken at one moment and
    // written one after the other.
    std::string take();
    void write(const std::string& batch);
    // Rows added, written out or not.
    std::size_t added() const;

  private:
    Journal(std::filesystem::path path, int fd, std::uint64_t size)
        : path_(std::move(path)), fd_(fd), size_(size) {}

    std::filesystem::path path_;
    int fd_ = -1;
    mutable std::mutex lock_;
    std::uint64_t size_ = 0;  // of the file once the batch is written out
    std::string batch_;
    std::size_t added_ = 0;
};

// A journal as read back: its plan, and its whole rows with their line numbers.
struct JournalContents {
    PlanFile plan;
    std::vector<CsvRecord> rows;  // one after another from rowsBegin
    std::size_t rowsBegin = 0;
    std::size_t whole = 0;  // bytes up to the end of the last whole row
};

// Throws RunnerError naming the file when it is no journal.
JournalContents read_journal(const std::filesystem::path& path);
// The same for the text of a journal, named `name` in messages.
JournalContents read_journal_text(std::string_view text, const std::string& name);

}  // namespace runner
