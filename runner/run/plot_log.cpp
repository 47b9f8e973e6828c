// plot_log: the pictures and page of a log made elsewhere, with its track and world when
// they lie beside it and are still there.
#include <cmath>
#include <optional>

#include "common/command_errors.hpp"
#include "common/command_text.hpp"
#include "common/load_world.hpp"
#include "common/run_files.hpp"
#include "common/runner_error.hpp"
#include "common/text.hpp"
#include "measures/measures.hpp"
#include "pucksim/input_error.hpp"
#include "run/run.hpp"
#include "run/run_directory.hpp"
#include "run/run_views.hpp"

namespace runner {
namespace {

namespace fs = std::filesystem;

// The robot the track says ran, in `world`; null when the world has none of that name.
const pucksim::Robot* robot_of(const pucksim::WorldDescription& world, const Track& track) {
    try {
        return &pucksim::choose_robot(
            world, track.robot.empty() ? std::nullopt : std::optional(track.robot), "");
    } catch (const pucksim::InputError&) {
        return nullptr;
    }
}

// With its track: the track's times, and the world it names when that is still there,
// with the truth of the experiment whose log this is.
void plot_tracked(const std::string& logName, RunFiles& files, Summary& s, const Status& status) {
    files.track = read_track(s.directory / runFile::track);
    files.devices = devices_beside(s.directory, files.track, s.problems);
    files.frames = frames_beside(s.directory, files.track, s.problems);
    const Track& track = files.track;
    if (!track.points.empty()) {
        s.simulated = track.points.back().time;
        s.steps = track.points.size() - 1;
    }
    std::optional<pucksim::WorldDescription> world;
    const pucksim::Robot* robot = nullptr;
    std::optional<Comparison> comparison;
    if (!track.world.empty() && fs::exists(track.world)) {
        world = load_world(track.world);
        s.world = track.world;
        s.seed = track.seed;
        robot = robot_of(*world, track);
        const Experiment* e = robot != nullptr ? find_experiment(robot->controller) : nullptr;
        // The run's own log: its page again, as whole as the run made it.
        if (e != nullptr && e->log == logName && !track.points.empty()) {
            s.controller = std::string(e->controller);
            s.experiment = e;
            comparison = compare_with_truth(*e, *world, files);
            s.measures = measure_run(*e, *world, files, *comparison);
            s.whyNone = why_none(*e, *world, files, *comparison, s.measures);
            s.notModelled = world->notModelled;
            if (e->stops_itself()) {
                s.stop = describe_stop(*e, files, s, world->frame);
            } else {
                comparison.reset();
            }
        }
    }
    s.files.push_back(s.directory / runFile::track);
    if (fs::exists(s.directory / runFile::devices)) {
        s.files.push_back(s.directory / runFile::devices);
    }
    if (fs::exists(s.directory / runFile::frames)) {
        s.files.push_back(s.directory / runFile::frames);
    }
    make_views(s,
               {logName, files, world ? &*world : nullptr, robot,
                comparison ? &*comparison : nullptr, true},
               status);
}

// Without a track: the log's own rows and last time.
void plot_untracked(const fs::path& logPath, const RunFiles& files, Summary& s,
                    const Status& status) {
    const std::string logName = logPath.filename().string();
    const LogScript& log = files.log;
    s.timesFromLog = logName;
    s.steps = log.rows.size();
    const LogColumn* time = find_column(log, "time");
    s.simulated = time != nullptr && !log.rows.empty() ? column_values(log, *time).back() : NAN;
    make_views(s, {logName, files, nullptr, nullptr, nullptr, true}, status);
    // Neither a figure nor a page: nothing was made.
    if (s.figures == 0 && log.rows.empty()) {
        throw RunnerError(s.problems.empty() ? "the log '" + logPath.string() + "' draws no figure"
                                             : s.problems.front());
    }
}

void plot_in_directory(const fs::path& logPath, Summary& s, const Status& status) {
    const std::string logName = logPath.filename().string();
    RunFiles files{{}, read_log_script(logPath), read_trace(s.directory / runFile::trace)};
    s.files = {fs::absolute(logPath)};
    // A trace beside the log gives the page its step lines, with or without a track.
    if (!files.trace.missing) {
        s.files.push_back(s.directory / runFile::trace);
    }
    s.repeat = shell_words({user_program(), "plot", logPath.string()});
    if (files.log.finished && files.log.rows.empty()) {
        s.stop = "the log holds no step (its run ended before its first step): nothing drawn";
    } else if (fs::exists(s.directory / runFile::track)) {
        plot_tracked(logName, files, s, status);
    } else {
        plot_untracked(logPath, files, s, status);
    }
}

// What is not a log is refused before anything is made: in the user's words, with the log
// beside it that they may have meant.
void refuse_other_files(const fs::path& path) {
    const fs::path folder = fs::is_directory(path) ? path : path.parent_path();
    const auto logs = logs_in(folder.empty() ? fs::path(".") : folder);
    const std::string meant =
        logs.size() == 1 ? "; the log there: " +
                               shell_words({user_program(), "plot", (folder / logs[0]).string()})
                         : "";
    const std::string name = "'" + printable(path.string()) + "'";
    if (fs::is_directory(path)) {
        throw UsageError("plot: " + name + " is a directory, not a log" + meant);
    }
    if (!fs::is_regular_file(path)) {
        throw RunnerError("no log " + name + " to plot");
    }
    if (!read_log_script(path).matrix.empty()) {
        return;
    }
    const auto file = path.filename().string();
    const std::string what = file == runFile::track   ? " is a run's track, not its log"
                             : file == "index.html"   ? " is a run's page, not its log"
                             : file == runFile::trace ? " is a run's trace, not its log"
                                                      : " is not a plot-script log (no data matrix "
                                                        "such as 'A = [' in it)";
    throw UsageError("plot: " + name + what + meant);
}

}  // namespace

Summary plot_log(const fs::path& logPath, const Status& status) {
    refuse_other_files(logPath);
    Summary s;
    s.directory = fs::absolute(logPath).parent_path();
    in_directory(s, [&] { plot_in_directory(logPath, s, status); });
    return s;
}

}  // namespace runner
