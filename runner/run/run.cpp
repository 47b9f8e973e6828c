#include "run.hpp"

#include <signal.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>

#include "arena.hpp"
#include "child_process.hpp"
#include "command_text.hpp"
#include "directory_lock.hpp"
#include "installed_files.hpp"
#include "log_script.hpp"
#include "measures.hpp"
#include "page.hpp"
#include "pucksim/input_error.hpp"
#include "pucksim/world.hpp"
#include "render.hpp"
#include "run_files.hpp"
#include "scene.hpp"
#include "track.hpp"

namespace runner {

std::atomic<bool> interruptRequested{false};

namespace {

namespace fs = std::filesystem;

pucksim::WorldDescription load_world(const fs::path& path) {
    try {
        return pucksim::load_world_file(path.string());
    } catch (const pucksim::InputError& error) {
        throw RunnerError(error.what());
    }
}

std::string fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

std::set<fs::path> files_in(const fs::path& dir) {
    std::set<fs::path> files;
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.is_regular_file()) {
            files.insert(entry.path());
        }
    }
    return files;
}

// The files that were there before and that this run did not make.
std::vector<fs::path> leftovers(const std::set<fs::path>& before,
                                const std::vector<fs::path>& made) {
    std::vector<fs::path> left;
    for (const auto& file : before) {
        if (std::find(made.begin(), made.end(), file) == made.end() && fs::exists(file)) {
            left.push_back(file);
        }
    }
    return left;
}

// Where it stopped, and what it came to there: x before the floor's second axis.
std::string describe_stop(const Experiment& e, const RunFiles& files,
                          const std::vector<std::optional<double>>& measures,
                          pucksim::Frame frame) {
    const std::size_t rows = files.log.rows.size();
    const auto& points = files.track.points;
    // The stop step writes the last row; a run that never stopped logs every step.
    if (!files.log.finished || rows == 0 || rows + 1 >= points.size()) {
        return "did not reach its target within the run";
    }
    const auto at = pucksim::to_floor(points[rows].position, frame);
    std::string stop = "stopped in step " + std::to_string(rows) + " (" +
                       fixed(points[rows].time, 3) + " s) with its centre at x " + fixed(at.x, 4) +
                       " m, " + std::string(pucksim::second_floor_axis(frame)) + " " +
                       fixed(at.second, 4) + " m";
    std::string said;
    const auto& rowsOf = measures_of(e);
    for (std::size_t i = 0; i < rowsOf.size() && i < measures.size(); ++i) {
        if (rowsOf[i].inSummary) {
            said += (said.empty() ? "; " : ", ") + measure_line(rowsOf[i], measures[i]);
        }
    }
    return stop + said;
}

// Seconds as --duration reads them (to the millisecond), without trailing zeros.
std::string seconds_text(double seconds) {
    std::string text = fixed(seconds, 3);
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.') {
        text.pop_back();
    }
    return text;
}

// The options that make this run again: the same seed (also one drawn), start, world
// and duration; not where it is written or how fast.
std::string repeat_command(const Summary& s, const RunOptions& options) {
    std::vector<std::string> words{user_program(), "run", s.controller};
    if (options.world) {
        words.insert(words.end(), {"--world", options.world->string()});
    }
    if (s.seed) {
        words.insert(words.end(), {"--seed", std::to_string(*s.seed)});
    }
    if (options.start) {
        words.push_back("--start=" + *options.start);
    }
    if (options.duration) {
        words.insert(words.end(), {"--duration", seconds_text(*options.duration)});
    }
    return shell_words(words);
}

// The experiment whose controller the world's first robot runs, when `logName` is the
// log that experiment writes; null otherwise.
const Experiment* experiment_of(const pucksim::WorldDescription& world,
                                const std::string& logName) {
    const auto& robot = pucksim::choose_robot(world, std::nullopt, "");
    const Experiment* e = find_experiment(robot.controller);
    return e != nullptr && e->log == logName ? e : nullptr;
}

const char* const unfinished =
    "its data matrix is not closed: the run ended before the controller finished its log";

// The arena script, the pictures and the page of what lies in `dir`.
void draw(Summary& s, const std::string& logName, const RunFiles& files,
          const pucksim::WorldDescription* world, const Comparison* comparison, bool pictures,
          const Status& status) {
    const LogScript& log = files.log;
    const Track* track = files.track.points.empty() ? nullptr : &files.track;
    const fs::path& dir = s.directory;
    const std::string label = s.controller.empty() ? logName : s.controller;
    // A run knows its robot, also when --start moved it; a log made elsewhere only its start.
    const pucksim::Vec3* start =
        world != nullptr && !s.controller.empty()
            ? &pucksim::choose_robot(*world, std::nullopt, s.controller).translation
        : track != nullptr && !track->points.empty() ? &track->points.front().position
                                                     : nullptr;
    const Scene scene = world != nullptr ? scene_of(*world, start) : Scene{};
    const auto frame = world != nullptr ? world->frame : pucksim::Frame::enu;
    if (pictures) {
        RenderJob job{dir, log.finished ? logName : "", ""};
        if (track != nullptr) {
            const std::string title = s.controller + " in " + s.world.filename().string() +
                                      ": true path over " + fixed(s.simulated, 2) +
                                      " s (start green, end red)";
            std::ofstream(dir / "arena.m")
                << arena_script(scene, *track, frame, title, "arena.png");
            s.files.push_back(dir / "arena.m");
            job.arenaScript = "arena.m";
        }
        const auto rendered = render(
            job, [&](const std::string& picture) { status.show(label, "drawing " + picture); });
        s.figures = static_cast<int>(rendered.figures.size());
        s.files.insert(s.files.end(), rendered.figures.begin(), rendered.figures.end());
        if (rendered.arena) {
            s.files.push_back(dir / "arena.png");
        }
        if (!log.finished) {
            s.problems.push_back("the log '" + logName + "' draws no figure: " + unfinished);
        } else if (!rendered.logError.empty()) {
            s.problems.push_back("the log '" + logName + "' draws no figure: " + rendered.logError);
        }
    }
    // Without a track, the page charts the log and says why it has no arena.
    if (track != nullptr || !log.rows.empty()) {
        status.show(label, "writing index.html");
        write_page(dir / "index.html", PageInput{s, logName, files, scene, frame, comparison});
        s.files.push_back(dir / "index.html");
    }
}

}  // namespace

std::string simulated_text(const Summary& s) {
    if (s.timesFromLog.empty()) {
        return fixed(s.simulated, 3) + " s";
    }
    if (std::isnan(s.simulated)) {
        return "not known: no track.csv beside " + s.timesFromLog + ", and no time column in it";
    }
    return fixed(s.simulated, 3) + " s, the last time in " + s.timesFromLog +
           " (no track.csv beside it)";
}

std::string steps_text(const Summary& s) {
    return std::to_string(s.steps) +
           (s.timesFromLog.empty() ? "" : ", the rows of " + s.timesFromLog);
}

Summary run_experiment(const Experiment& e, const RunOptions& options, const Status& status) {
    Summary s;
    s.controller = e.controller;
    // A shipped world by the path of the file itself, not of the link to it in a build tree.
    s.world = options.world ? fs::absolute(*options.world)
                            : fs::weakly_canonical(world_path(e, data_dir()));
    const auto world = load_world(s.world);
    s.seed = options.seed.value_or(world.randomSeed);
    s.directory = fs::absolute(options.out.value_or(fs::path("runs") / s.controller));
    const fs::path& dir = s.directory;
    fs::create_directories(dir);
    const DirectoryLock lock(dir);
    const auto before = files_in(dir);
    const fs::path program = bin_dir() / s.controller;
    if (!fs::exists(program)) {
        throw RunnerError("no program '" + program.string() + "' (./pucksim build builds it)");
    }

    Child child;
    child.argv = {program.string()};
    child.workingDirectory = dir;
    child.out = Stream::file;
    child.outFile = dir / "trace.txt";
    child.holdStopSignals = true;
    child.environment = {{"PUCKSIM_WORLD", s.world.string()},
                         {"PUCKSIM_TRACK", (dir / "track.csv").string()}};
    if (options.realtime) {
        child.environment["PUCKSIM_REALTIME"] = "1";
    }
    if (options.duration) {
        child.environment["PUCKSIM_DURATION"] = fixed(*options.duration, 3);
    }
    if (options.seed) {
        child.environment["PUCKSIM_SEED"] = std::to_string(*options.seed);
    }
    if (options.start) {
        child.environment["PUCKSIM_START"] = *options.start;
    }
    // The controller's messages pass through as they come, and a seed it drew is noted.
    child.err = Stream::capture;
    std::size_t relayed = 0;
    const auto relay = [&](const std::string& err) {
        if (err.size() > relayed) {
            status.say(s.controller, err.substr(relayed));
            relayed = err.size();
        }
    };
    bool forwarded = false;
    const auto finished = run_child(child, [&](const Progress& p) {
        relay(p.sofar.err);
        // A terminal's Ctrl-C reaches the controller itself; a SIGINT sent to us alone is
        // passed on. A second one changes nothing: the run already ends at its next step.
        if (interruptRequested && !forwarded) {
            p.interrupt();
            forwarded = true;
        }
        if (p.wallSeconds >= 1.0) {
            std::string line = "running, " + fixed(p.wallSeconds, 1) + " s";
            if (options.realtime) {
                line += " of " + fixed(options.duration.value_or(60.0), 0) + " s simulated";
            }
            status.show(s.controller, line);
        }
    });
    relay(finished.err);
    if (const auto drew = finished.err.find(": drew seed "); drew != std::string::npos) {
        s.seed = std::atoll(finished.err.c_str() + drew + 12);
    }
    s.repeat = repeat_command(s, options);
    s.wall = finished.wall.count();
    s.interrupted = interruptRequested;
    if (finished.signal != 0) {
        throw RunnerError(s.controller + " was killed by signal " +
                          std::to_string(finished.signal) + "; its files are in " + dir.string());
    }
    // Stopped while its run was being loaded: it wrote nothing, so an older track or log
    // in the directory is not this run's.
    if (s.interrupted &&
        (finished.exitStatus == 128 + SIGINT || finished.exitStatus == 128 + SIGTERM)) {
        s.stop =
            "interrupted before its first step, while the run was being loaded: nothing "
            "written, nothing drawn";
        s.files = {dir / "trace.txt"};
        s.leftovers = leftovers(before, s.files);
        return s;
    }
    if (finished.exitStatus == 2) {
        throw RunnerError(s.controller +
                          " stopped before its first step (status 2), for the reason above");
    }
    if (finished.exitStatus != 0) {
        s.problems.push_back(s.controller + " ended with status " +
                             std::to_string(finished.exitStatus) + "; its log may be incomplete");
    }
    RunFiles run{read_track(dir / "track.csv"), read_log_script(dir / std::string(e.log)),
                 read_trace(dir / "trace.txt")};
    const auto& track = run.track;
    if (!track.points.empty()) {
        s.simulated = track.points.back().time;
        s.steps = track.points.size() - 1;
    }
    const std::string logName(e.log);
    s.files = {dir / "trace.txt", dir / "track.csv"};
    if (fs::exists(dir / logName)) {
        s.files.insert(s.files.begin() + 1, dir / logName);
    }
    // A log without a row draws nothing that Octave can run: say so instead.
    if (s.steps == 0) {
        s.stop = std::string("the run ") + (s.interrupted ? "was interrupted" : "ended") +
                 " before its first step: nothing drawn";
        s.leftovers = leftovers(before, s.files);
        return s;
    }
    s.measures = measure_run(e, world, run);
    const Comparison comparison = compare_with_truth(e, world, run);
    if (s.interrupted) {
        s.stop = "interrupted after " + fixed(s.simulated, 3) + " s simulated";
    } else if (e.stops_itself()) {
        s.stop = describe_stop(e, run, s.measures, world.frame);
    }
    draw(s, logName, run, &world, e.stops_itself() ? &comparison : nullptr, options.pictures,
         status);
    s.leftovers = leftovers(before, s.files);
    return s;
}

Summary plot_log(const fs::path& logPath, const Status& status) {
    if (!fs::is_regular_file(logPath)) {
        throw RunnerError("no log '" + logPath.string() + "' to plot");
    }
    Summary s;
    s.directory = fs::absolute(logPath).parent_path();
    const DirectoryLock lock(s.directory);
    const auto before = files_in(s.directory);
    const auto log = read_log_script(logPath);
    s.files = {fs::absolute(logPath)};
    s.repeat = shell_words({user_program(), "plot", logPath.string()});
    if (log.finished && log.rows.empty()) {
        s.stop = "the log holds no step (its run ended before its first step): nothing drawn";
        s.leftovers = leftovers(before, s.files);
        return s;
    }
    RunFiles files{{}, log, read_trace(s.directory / "trace.txt")};
    const bool tracked = fs::exists(s.directory / "track.csv");
    std::optional<pucksim::WorldDescription> world;
    std::optional<Comparison> comparison;
    if (tracked) {
        files.track = read_track(s.directory / "track.csv");
        const Track& track = files.track;
        if (!track.points.empty()) {
            s.simulated = track.points.back().time;
            s.steps = track.points.size() - 1;
        }
        if (!track.world.empty() && fs::exists(track.world)) {
            world = load_world(track.world);
            s.world = track.world;  // its seed may have been replaced: not shown
            // The experiment the world's robot runs, if this is its log: then its truth.
            const auto* e = experiment_of(*world, logPath.filename().string());
            if (e != nullptr && e->stops_itself() && !track.points.empty()) {
                comparison = compare_with_truth(*e, *world, files);
            }
        }
        s.files.push_back(s.directory / "track.csv");
    } else {
        s.timesFromLog = logPath.filename().string();
        s.steps = log.rows.size();
        const LogColumn* time = find_column(log, "time");
        s.simulated = time != nullptr && !log.rows.empty() ? column_values(log, *time).back() : NAN;
    }
    draw(s, logPath.filename().string(), files, world ? &*world : nullptr,
         comparison ? &*comparison : nullptr, true, status);
    // Neither a figure nor a page: nothing was made.
    if (s.figures == 0 && !tracked && log.rows.empty()) {
        throw RunnerError(s.problems.empty() ? "the log '" + logPath.string() + "' draws no figure"
                                             : s.problems.front());
    }
    s.leftovers = leftovers(before, s.files);
    return s;
}

}  // namespace runner
