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
// in the picture; `onFloor`, in floor coordinates whatever the frame (u along the world's
// +x, v to its left seen from above: x and y in a z-up world, x and -z in a y-up one), as
// the comparison draws runs of worlds whose frames differ.
nlohmann::json track_json(const Track& track, pucksim::Frame frame, bool onFloor = false);

// How the pose read-out names the picture's axes in the world, x first ([name, "across" or
// "up", sign]), and what turns a picture angle into the world's heading.
nlohmann::json pose_json(pucksim::Frame frame, bool onFloor = false);

// Writes the page to `file`; throws RunnerError when the chart library is missing or
// the file cannot be written.
void write_page(const std::filesystem::path& file, const PageInput& input);

}  // namespace runner
