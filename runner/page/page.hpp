// The page of a run: index.html, one self-contained file that opens offline in a
// browser. The arena from above with the robot moving along its track, charts of every
// column of the log grouped as the log's figures group them, the trace line of the step
// under the cursor, and the summary. The chart library is inlined into it.
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "common/log_script.hpp"
#include "common/run_files.hpp"
#include "common/run_track.hpp"
#include "draw/scene.hpp"
#include "measures/measures.hpp"
#include "measures/summary.hpp"
#include "page/scene_json.hpp"

namespace runner {

struct PageInput {
    const Summary& summary;
    const std::string& logName;
    const RunFiles& files;  // its track empty when none lies beside the log
    const Scene& scene;
    pucksim::Frame frame;
    // Perceived against true, for a run of an odometry experiment; else null.
    const Comparison* comparison = nullptr;
};

// A track as the pages draw it: the robot's path in the picture's axes (metres), its angle
// in the picture; `onCompass`, by the compass whatever the frame (east across, north up,
// the heading from east towards north: pucksim::to_compass), as the comparison draws runs
// of worlds whose frames differ.
nlohmann::json track_json(const Track& track, pucksim::Frame frame, bool onCompass = false);

// How the pose read-out names the picture's axes in the world, x first ([name, "across" or
// "up", sign]), and what turns a picture angle into the world's heading: its sign times
// the angle less the offset.
nlohmann::json pose_json(pucksim::Frame frame, bool onCompass = false);

// Writes the page to `file`; throws RunnerError when the chart library is missing or
// the file cannot be written.
void write_page(const std::filesystem::path& file, const PageInput& input);

}  // namespace runner
