// The files a run leaves, each read once: every view of the run (its summary, page,
// pictures and a sweep's row) takes its numbers from here.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/experiments.hpp"
#include "common/log_script.hpp"
#include "common/run_track.hpp"

namespace runner {

// The files a run leaves in its directory, named here alone.
namespace runFile {
inline constexpr const char* trace = "trace.txt";
inline constexpr const char* track = "track.csv";
inline constexpr const char* devices = "devices.csv";
inline constexpr const char* frames = "frames.csv";
inline constexpr const char* world = "world.wbt";  // the world a --set or a pipe made
}  // namespace runFile

// A controller's trace split into its step lines and the rest. Where steps are set
// apart by an empty line (the odometry controllers), a step's line is the one after each
// empty line; else every line is one step's.
struct Trace {
    std::vector<std::string> steps;  // step k's line at k - 1
    std::vector<std::string> other;  // start-up lines and what follows the steps
    bool missing = false;            // there was no trace to read
};

// A distance sensor's readings in devices.csv: ps0-ps7, a version 2's tof, the ground
// sensors' gs0-gs2.
struct SensorReadings {
    std::string name;
    std::vector<double> values;  // after step k at k (0: the start); NaN: not enabled
};

// An LED's value, as wb_led_set last gave it, from step `step` on.
struct LedChange {
    std::size_t step;
    double value;
};

struct LedValues {
    std::string name;
    std::vector<LedChange> changes;  // the first at step 0; one more only where it changed
};

// The devices' state after each step, as devices.csv gives it; no rows when a run left
// none. An LED's values as their changes, which are few, so that a long run's are small.
struct Devices {
    std::size_t rows = 0;
    std::vector<SensorReadings> sensors;  // in the file's order
    std::vector<LedValues> leds;
};

// The camera's frames as frames.csv gives them, each kept once from the step it was first
// seen at, until another: a robot at rest sees one frame for many steps.
struct CameraFrames {
    int width = 0;
    int height = 0;
    double yaw = 0.0;                 // the camera turned from the robot's +x, as its world has it
    std::vector<std::size_t> steps;   // a frame's first step (k: after step k)
    std::vector<double> fovs;         // its field of view (rad)
    std::vector<std::string> images;  // its red, green, blue bytes in base64
    // At most one frame is kept in so many steps: 1 but for a run of more than maxFramesKept.
    std::size_t every = 1;
};

// The most frames a run's views keep, some 16 MB of them at the e-puck's size.
inline constexpr std::size_t maxFramesKept = 2000;

struct RunFiles {
    Track track;    // the true pose at the start (point 0) and after each step
    LogScript log;  // row k - 1 written in step k
    Trace trace;
    Devices devices{};
    CameraFrames frames{};
};

Trace read_trace(const std::filesystem::path& path);

// The step that stopped the run, in which the log's last row was written: none for a run
// that never stopped (it logs every step, one row per track point after the start) or a
// log cut short, which tells nothing of where it ended.
std::optional<std::size_t> stop_step(const RunFiles& files);

// The number after `name = ` in a trace line, where `name` stands as a word: "theta" in
// "countL = 5 theta = 12.5", not in "thetaRob = 12.5".
std::optional<double> traced(const std::string& line, std::string_view name);

// The devices' file a run left at `path`, row k at `track`'s point k: no rows when there is
// none or it is empty. Throws RunnerError naming the file and line when a column is not a
// device of the robot's, a field not a number (a sensor's may be empty) or a row's time not
// the track's.
Devices read_devices(const std::filesystem::path& path, const Track& track);

// read_devices of the devices.csv in `directory`, as the page shows it: a malformed one
// is said in `problems` and read as none, so that the run's other views are made the same.
Devices devices_beside(const std::filesystem::path& directory, const Track& track,
                       std::vector<std::string>& problems);

// The frames file a run left at `path`, its rows at `track`'s points: none when there is no
// file or it holds no frame. Throws RunnerError naming the file and line when a row is not
// a frame or its time not the track's.
CameraFrames read_frames(const std::filesystem::path& path, const Track& track);

// read_frames of the frames.csv in `directory`, as the page shows them: a malformed one is
// said in `problems` and read as none.
CameraFrames frames_beside(const std::filesystem::path& directory, const Track& track,
                           std::vector<std::string>& problems);

// Which of a run's files are read beside its track; those not read are left empty.
struct FilesRead {
    bool log = true;  // then it must be there
    bool trace = true;
};

// The track, and the log and trace as `read` asks, that a run of `experiment` left in
// `directory`. Throws RunnerError when the track is missing, malformed or empty, or the
// log asked for is missing; a missing trace reads as one without lines.
RunFiles read_run_files(const Experiment& experiment, const std::filesystem::path& directory,
                        FilesRead read);

}  // namespace runner
