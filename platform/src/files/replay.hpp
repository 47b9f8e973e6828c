// Replay files: recorded sensor readings, one row per control step.
//
//   # comment
//   ls0, ls7, gps[0], gps[1], gps[2]
//   4095, 4095, 0, 0, 0
//
// Row k holds what the sensors read after the k-th step; an enabled sensor without a
// column reads 0.0; after the last row the run ends. The camera's frames come from a frames
// file of their own (replay_frames). A byte-order mark before the
// header is skipped.
#pragma once

#include <cstddef>
#include <istream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backend.hpp"
#include "camera_view.hpp"
#include "devices.hpp"

namespace pucksim {

// The longest line a replay may hold, in bytes: a row of every sensor takes a few
// hundred, and a line beyond this is not a replay.
inline constexpr std::size_t replayLineLimit = 65536;

struct ReplayColumn {
    DeviceRegistry::Tag device;
    int component;  // 0 for single-valued sensors
};

struct ReplayData {
    std::vector<ReplayColumn> columns;
    std::vector<double> values;  // row-major, columns.size() per row
    std::size_t rows = 0;
};

// Reads a replay a line at a time: the header first, then a row of values per data line.
class ReplayReader {
  public:
    ReplayReader(std::string fileName, const DeviceRegistry& robot);

    // One line of the file, without its line end. Returns true when it was a row, whose
    // values are then in row(). Throws InputError naming the file, the line and what was
    // expected.
    bool read_line(std::string_view line);
    // At the end of the file: throws InputError when there was no header.
    void finish() const;
    // Throws the InputError of a next line longer than replayLineLimit.
    [[noreturn]] void next_line_too_long() const;

    const std::vector<ReplayColumn>& columns() const { return columns_; }
    const std::vector<double>& row() const { return row_; }

  private:
    std::string fileName_;
    const DeviceRegistry& robot_;
    std::size_t lineNumber_ = 0;
    bool haveHeader_ = false;
    std::vector<ReplayColumn> columns_;
    std::vector<double> row_;
};

// Parses the whole text of a replay file against the sensors of `robot`.
ReplayData parse_replay(std::string_view text, std::string_view fileName,
                        const DeviceRegistry& robot);

// Serves a replay a row per step. The whole input is read once at the start, so a
// malformed file is rejected before the first step, and then again row by row, so
// memory does not grow with the length of the run. An input that cannot be read twice
// (a pipe) is copied, as it is checked, into a temporary file that is read instead.
class ReplayBackend final : public Backend {
  public:
    // Throws InputError when the input is malformed or cannot be read.
    ReplayBackend(DeviceRegistry robot, std::unique_ptr<std::istream> input, std::string fileName);
    ReplayBackend(const ReplayBackend&) = delete;
    ReplayBackend& operator=(const ReplayBackend&) = delete;

    DeviceRegistry& robot() override { return robot_; }
    // A replay has no world: the robot is the model's own.
    const RobotInfo& info() const override { return info_; }
    int step(int durationMs) override;
    // The camera's frames from the frames file at `path` (PUCKSIM_FRAMES), as a run wrote
    // them: at each step, the last written at or before its time; none before the first.
    // Without them an enabled camera sees black. Throws InputError for a malformed file.
    void replay_frames(const std::string& path);

  private:
    bool next_row();
    void show_frame(Device& camera);
    // The next line of `input`, without its line end, into line_; false at the end.
    // Throws InputError when it cannot be read or is too long.
    bool next_line(std::istream& input, const ReplayReader& reader);

    DeviceRegistry robot_;
    RobotInfo info_;
    std::unique_ptr<std::istream> input_;
    std::string fileName_;
    ReplayReader reader_;
    std::vector<char> buffer_;
    std::string_view line_;
    bool ended_ = false;
    std::optional<std::vector<RecordedFrame>> frames_;
    std::size_t nextFrame_ = 0;
    long long timeMs_ = 0;
};

// The replay backend over the file at `path`.
std::unique_ptr<ReplayBackend> open_replay(const std::string& path, DeviceRegistry robot);

}  // namespace pucksim
