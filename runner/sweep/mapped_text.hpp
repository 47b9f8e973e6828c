// A file's bytes mapped read-only, for reading through a large one (a sweep's kept
// tracks) without a copy of it in memory: the kernel pages it in and out as it is read.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string_view>

namespace runner {

class MappedText {
  public:
    // Throws RunnerError naming the file when it cannot be read.
    explicit MappedText(const std::filesystem::path& path);
    ~MappedText();
    MappedText(const MappedText&) = delete;
    MappedText& operator=(const MappedText&) = delete;

    std::string_view text() const { return {data_, size_}; }

  private:
    const char* data_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace runner
