// run_experiment: the controller run in its directory as the simulator would start it,
// then what it left measured and shown.
#include <signal.h>

#include <cstdlib>

#include "common/child_process.hpp"
#include "common/command_text.hpp"
#include "common/controller_start.hpp"
#include "common/installed_files.hpp"
#include "common/load_world.hpp"
#include "common/output_files.hpp"
#include "common/run_files.hpp"
#include "common/text.hpp"
#include "measures/measures.hpp"
#include "pucksim/world.hpp"
#include "run/run.hpp"
#include "run/run_directory.hpp"
#include "run/run_views.hpp"

namespace runner {

std::atomic<bool> interruptRequested{false};

namespace {

namespace fs = std::filesystem;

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
std::string repeat_of(const Experiment& e, const Summary& s, const RunOptions& options) {
    RunAgain again{.program = user_program(),
                   .controller = controller_given(e),
                   .world = std::nullopt,
                   .seed = std::nullopt,
                   .start = options.start,
                   .duration = std::nullopt,
                   .sets = options.sets};
    if (options.world) {
        again.world = options.world->string();
    }
    if (s.seed) {
        again.seed = std::to_string(*s.seed);
    }
    if (options.duration) {
        again.duration = seconds_text(*options.duration);
    }
    return repeat_command(again);
}

// The controller as the simulator starts it, with only what the options say.
Child controller_child(const Experiment& e, const RunOptions& options, const Summary& s) {
    ControllerStart start{.experiment = &e,
                          .argv = controller_argv(e),
                          .directory = work_directory(s),
                          .world = s.world,
                          .devices = true,
                          .seed = std::nullopt,
                          .duration = std::nullopt,
                          .start = options.start,
                          .worldSource = std::nullopt,
                          .robot = std::nullopt,
                          .realtime = options.realtime,
                          .strict = options.strict};
    if (options.duration) {
        start.duration = fixed(*options.duration, 3);
    }
    if (options.seed) {
        start.seed = std::to_string(*options.seed);
    }
    return runner::controller_child(start);
}

// Runs the controller to its end: its messages passed on as they come, a stop signal of
// ours passed on, and a seed it drew noted in the summary.
Finished run_controller(const Experiment& e, const Child& child, const RunOptions& options,
                        Summary& s, const Status& status) {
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
    s.repeat = repeat_of(e, s, options);
    s.wall = finished.wall.count();
    s.interrupted = interruptRequested;
    return finished;
}

// How the controller ended, in the summary; whether it left files to read. Throws when it
// did not run at all.
bool left_files(const Finished& finished, Summary& s, const RunOptions& options) {
    if (finished.signal != 0 && options.leftWorld) {
        s.problems.push_back(s.controller + " was killed by signal " +
                             std::to_string(finished.signal) +
                             "; its files are those it left at its last step");
        s.stop = "killed by signal " + std::to_string(finished.signal);
        s.files.clear();
        for (const char* name : {runFile::trace, runFile::track, runFile::devices}) {
            if (fs::exists(work_directory(s) / name)) {
                s.files.push_back(s.directory / name);
            }
        }
        return false;
    }
    if (finished.signal != 0) {
        throw RunnerError(s.controller + " was killed by signal " +
                          std::to_string(finished.signal) + "; the files in " +
                          s.directory.string() + " are those of the run before");
    }
    // A file it could not write ends it with status 1 and a line naming the file and why:
    // the set is not whole, so none of it replaces the run before's.
    if (const auto at = finished.err.find(": cannot be written: ");
        finished.exitStatus == 1 && at != std::string::npos) {
        const auto begin = finished.err.rfind('\n', at);
        const std::string line = finished.err.substr(begin == std::string::npos ? 0 : begin + 1);
        const auto open = line.find('\'');
        const auto close = open == std::string::npos ? open : line.find('\'', open + 1);
        const auto reason = line.find(": cannot be written: ") + 21;
        const auto reasonEnd = line.find_first_of(";\n", reason);
        if (close != std::string::npos && close < reason) {
            throw RunnerError("cannot write '" + line.substr(open + 1, close - open - 1) +
                              "': " + line.substr(reason, reasonEnd - reason));
        }
    }
    // Stopped while its run was being loaded: it wrote nothing, so an older track or log
    // in the directory is not this run's.
    if (s.interrupted &&
        (finished.exitStatus == 128 + SIGINT || finished.exitStatus == 128 + SIGTERM)) {
        s.stop =
            "interrupted before its first step, while the run was being loaded: nothing "
            "written, nothing drawn";
        s.files = {s.directory / runFile::trace};
        return false;
    }
    if (finished.exitStatus == 2) {
        throw RunnerError(s.controller +
                          " stopped before its first step (status 2), for the reason above");
    }
    if (finished.exitStatus != 0) {
        s.problems.push_back(s.controller + " ended with status " +
                             std::to_string(finished.exitStatus) + "; its log may be incomplete");
    }
    return true;
}

}  // namespace

std::string repeat_command(const RunAgain& run) {
    std::vector<std::string> words{run.program, "run"};
    if (!run.controller.empty()) {
        words.push_back(run.controller);
    }
    const std::pair<const char*, const std::optional<std::string>*> options[] = {
        {"--world", &run.world}, {"--seed", &run.seed}};
    for (const auto& [name, value] : options) {
        if (*value) {
            words.insert(words.end(), {name, **value});
        }
    }
    if (run.start) {
        words.push_back("--start=" + *run.start);
    }
    if (run.duration) {
        words.insert(words.end(), {"--duration", *run.duration});
    }
    for (const auto& set : run.sets) {
        words.insert(words.end(), {"--set", set});
    }
    return shell_words(words);
}

// Where it stopped, and what it came to there: x before the floor's second axis.
std::string describe_stop(const Experiment& e, const RunFiles& files, const Summary& s,
                          pucksim::Frame frame) {
    const auto& points = files.track.points;
    const auto step = stop_step(files);
    if (!step) {
        return "did not reach its target within the run";
    }
    const std::size_t rows = *step;
    const auto at = pucksim::to_floor(points[rows].position, frame);
    const std::string said = summary_measures(e, s.measures, s.whyNone);
    return "stopped in step " + std::to_string(rows) + " (" + fixed(points[rows].time, 3) +
           " s) with its centre at x " + fixed(at.x, 4) + " m, " +
           std::string(pucksim::second_floor_axis(frame)) + " " + fixed(at.second, 4) + " m" +
           (said.empty() ? "" : "; " + said);
}

// The camera's turn about the robot's up axis, as its picture's field of view shows it; 0
// for a camera tilted otherwise.
double camera_yaw(const pucksim::Robot& robot) {
    const auto& r = robot.camera.rotation;
    if (r[0] != 0.0 || r[1] != 0.0) {
        return 0.0;
    }
    return r[2] < 0.0 ? -r[3] : r[3];
}

// The files the controller left: read, measured and shown, unless it made no step.
void show_run(const Experiment& e, const pucksim::WorldDescription& world,
              const RunOptions& options, Summary& s, const Status& status) {
    const fs::path& dir = work_directory(s);
    const std::string logName(e.log);
    s.notModelled = world.notModelled;
    // A controller of one's own writes no log of ours.
    RunFiles run{read_track(dir / runFile::track),
                 logName.empty() ? LogScript{} : read_log_script(dir / logName),
                 read_trace(dir / runFile::trace)};
    run.devices = devices_beside(dir, run.track, s.problems);
    run.frames = frames_beside(dir, run.track, s.problems);
    // A run whose camera took no frame keeps no file of them.
    if (run.frames.images.empty()) {
        fs::remove(dir / runFile::frames);
    }
    if (!run.track.points.empty()) {
        s.simulated = run.track.points.back().time;
        s.steps = run.track.points.size() - 1;
    }
    // Named where they will be once they are whole.
    const fs::path& out = s.directory;
    s.files = {out / runFile::trace, out / runFile::track};
    if (fs::exists(dir / runFile::devices)) {
        s.files.push_back(out / runFile::devices);
    }
    if (fs::exists(dir / runFile::frames)) {
        s.files.push_back(out / runFile::frames);
    }
    if (!logName.empty() && fs::exists(dir / logName)) {
        s.files.insert(s.files.begin() + 1, out / logName);
    }
    // A log without a row draws nothing that Octave can run: say so instead.
    if (s.steps == 0) {
        s.stop = std::string("the run ") + (s.interrupted ? "was interrupted" : "ended") +
                 " before its first step: nothing drawn";
        return;
    }
    const Comparison comparison = compare_with_truth(e, world, run);
    s.measures = measure_run(e, world, run, comparison);
    s.whyNone = why_none(e, world, run, comparison, s.measures);
    if (s.interrupted) {
        s.stop = "interrupted after " + fixed(s.simulated, 3) + " s simulated";
    } else if (e.stops_itself()) {
        s.stop = describe_stop(e, run, s, world.frame);
    }
    const auto& robot = pucksim::choose_robot(world, std::nullopt, s.controller);
    run.frames.yaw = camera_yaw(robot);
    make_views(
        s,
        {logName, run, &world, &robot, e.stops_itself() ? &comparison : nullptr, options.pictures},
        status);
}

Summary run_experiment(const Experiment& e, const RunOptions& options, const Status& status) {
    Summary s;
    s.controller = e.controller;
    s.experiment = &e;
    // A shipped world by the path of the file itself, not of the link to it in a build tree.
    s.world = options.world ? fs::absolute(*options.world)
                            : fs::weakly_canonical(world_path(e, data_dir()));
    const auto world = options.setWorld
                           ? pucksim::parse_world_file(*options.setWorld, s.world.string())
                           : load_world(s.world);
    s.seed = options.seed.value_or(world.randomSeed);
    s.directory = fs::absolute(options.out.value_or(fs::path("runs") / s.controller));
    // --set: the run loads the world with its settings made, kept beside its files; what it
    // names by a relative path is still found beside the world it was made from.
    const fs::path source = s.world;
    if (options.setWorld) {
        s.world = s.directory / runFile::world;
    }
    fs::create_directories(s.directory);
    in_directory(s, [&] {
        Child child = controller_child(e, options, s);
        if (options.setWorld) {
            child.environment["PUCKSIM_WORLD_SOURCE"] = source.string();
        }
        // The run's track names its world by this path, so it is written in place first.
        if (options.setWorld) {
            write_whole({{s.world, *options.setWorld}});
        }
        if (options.joinWorld) {
            options.joinWorld(child, s);
        }
        const Finished finished = run_controller(e, child, options, s, status);
        if (options.leftWorld) {
            options.leftWorld(finished);
        }
        if (left_files(finished, s, options)) {
            show_run(e, world, options, s, status);
        }
        if (options.setWorld) {
            s.files.push_back(s.world);
        }
    });
    return s;
}

}  // namespace runner
