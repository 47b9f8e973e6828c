// Replay files: recorded sensor readings, one row per control step.
//
//   # comment
//   ls0, ls7, gps[0], gps[1], gps[2]
//   4095, 4095, 0, 0, 0
//
// Row k holds what the sensors read after the k-th step; an enabled sensor without a
// column reads 0.0; after the last row the run ends.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "backend.hpp"
#include "devices.hpp"

namespace pucksim {

struct ReplayColumn {
    DeviceRegistry::Tag device;
    int component;  // 0 for single-valued sensors
};

struct ReplayData {
    std::vector<ReplayColumn> columns;
    std::vector<double> values;  // row-major, columns.size() per row
    std::size_t rows = 0;
};

// Parses the text of a replay file against the sensors of `robot`; throws InputError
// naming `fileName`, the line and what was expected.
ReplayData parse_replay(std::string_view text, std::string_view fileName,
                        const DeviceRegistry& robot);
// Reads and parses the file at `path`.
ReplayData load_replay(const std::string& path, const DeviceRegistry& robot);

class ReplayBackend final : public Backend {
  public:
    ReplayBackend(DeviceRegistry robot, ReplayData data);

    DeviceRegistry& robot() override { return robot_; }
    int step(int durationMs) override;

  private:
    DeviceRegistry robot_;
    ReplayData data_;
    std::size_t nextRow_ = 0;
};

}  // namespace pucksim
