// The track of each run a sweep keeps, thinned, so that its page can draw where the runs
// went and ended: tracks/RUN.csv in the sweep's output directory, the rows of the run's
// own track (time,x,y,z,heading) at even steps, the first and the last among them.
#pragma once

#include <cstddef>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "pucksim/world.hpp"
#include "track.hpp"

namespace runner {

inline constexpr const char* tracksFolder = "tracks";
// Points a kept track holds at most: a path as the eye sees it.
inline constexpr std::size_t keptTrackPoints = 500;
// Points every path on a sweep's page hold together at most, each run's its share.
inline constexpr std::size_t pagePathPoints = 250'000;

std::filesystem::path kept_track(const std::filesystem::path& out, std::size_t run);

// Writes `track` (as read from the run's track.csv) thinned into `kept`, whole or not at
// all, each number in the shortest text that reads back the same; nothing for a track of
// no point. Throws RunnerError naming the file.
void keep_track(const Track& track, const std::filesystem::path& kept);

// The run's path for the page from its kept track, at most `most` points: {"h": the
// heading at its end, "p": [a0, b0, a1, b1, ...]} in the picture's coordinates (ENU x
// and y, the y-up worlds z and x) in tenths of a millimetre; null without a kept track.
nlohmann::json page_path(const std::filesystem::path& kept, pucksim::Frame frame, std::size_t most);

}  // namespace runner
