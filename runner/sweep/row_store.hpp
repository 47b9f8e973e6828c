// Where each run's row of results.csv lies in the files that hold it (a sweep's journal,
// its shards' results), so that the whole results and page are written row by row from
// there: a sweep of any size holds a few bytes per run, not its rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace runner {

class RowStore {
  public:
    // For the runs numbered below `runs`.
    explicit RowStore(std::size_t runs);
    ~RowStore();
    RowStore(const RowStore&) = delete;
    RowStore& operator=(const RowStore&) = delete;

    // Opens the file to read rows from; its number for put(). Throws RunnerError naming it.
    std::size_t add_file(const std::filesystem::path& path);
    // The row of `run` is `length` bytes at `offset` of file `file`.
    void put(std::size_t run, std::size_t file, std::uint64_t offset, std::size_t length);
    bool has(std::size_t run) const { return places_[run].length != 0; }
    std::size_t size() const { return count_; }
    std::size_t runs() const { return places_.size(); }
    // Its bytes, read back; throws RunnerError naming the file when they cannot be.
    std::string row(std::size_t run) const;

  private:
    struct Place {
        std::uint64_t offset = 0;
        std::uint32_t length = 0;  // 0: no row
        std::uint32_t file = 0;
    };
    std::vector<Place> places_;
    std::size_t count_ = 0;
    std::vector<int> fds_;
    std::vector<std::filesystem::path> paths_;
};

}  // namespace runner
