// The track of each run a sweep keeps, thinned, so that its page can draw where the runs
// went and ended. While the sweep runs, each run's track is added to sweep.tracks as the
// run ends, before its row goes into the journal, so that a row kept has its track kept;
// at the end tracks.csv holds them all, run by run: run,time,x,y,z,heading, the rows of
// each run's own track at even steps, its first and last among them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "common/run_track.hpp"
#include "pucksim/world.hpp"
#include "sweep/row_store.hpp"

namespace runner {

inline constexpr const char* tracksName = "tracks.csv";
inline constexpr const char* tracksJournalName = "sweep.tracks";
// Points a run's kept track holds at most: a path as the eye sees it; and all of them
// together, so that a sweep of many runs keeps fewer of each.
inline constexpr std::size_t keptTrackPoints = 500;
inline constexpr std::size_t keptPointsInAll = 2'000'000;
// Points the paths on a sweep's page hold together at most, each run its share.
inline constexpr std::size_t pagePathPoints = 250'000;

// The points each run of a sweep of `runs` keeps: 500, or its share of the 2 million.
std::size_t kept_points(std::size_t runs);
// "run,time,x,y,z,heading\n"
std::string tracks_header();
// The rows of tracks.csv of `run`: `track` thinned to at most `most` points, each number
// in the shortest text that reads back the same; empty for a track of no point.
std::string kept_rows(std::size_t run, const Track& track, std::size_t most);

// An entry of sweep.tracks: a line "# run N: K points", then the rows. `rowsAt` is where
// the rows begin within it.
std::string track_entry(std::size_t run, const std::string& rows, std::size_t& rowsAt);
// The whole entries of sweep.tracks from `begin` put into `store` (file `file`): a later
// entry of a run replaces an earlier one. Returns the end of the last whole entry.
std::size_t index_track_entries(std::string_view text, std::size_t begin, RowStore& store,
                                std::size_t file);
// The runs of tracks.csv (its text, at `base` of file `file`) put into `store`; throws
// RunnerError "WHERE, line N: ..." when a row is not of a run of `runs` below it, a run's
// rows are not together, a number is not finite, its times do not go forward, or it has
// more than `most` points.
void index_tracks(std::string_view text, std::uint64_t base, const std::string& where,
                  std::size_t runs, RowStore& store, std::size_t file,
                  std::size_t most = keptTrackPoints);

// The run's path for the page from its rows of tracks.csv, at most `most` points:
// {"h": the heading at its end, "p": [a0, b0, a1, b1, ...]} in the picture's coordinates
// (ENU x and y, the y-up worlds z and x) in tenths of a millimetre; null for no rows.
nlohmann::json page_path(std::string_view rows, pucksim::Frame frame, std::size_t most);

}  // namespace runner
