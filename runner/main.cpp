// pucksim-runner: runs an experiment in the embedded simulator and draws it.
//
// The controller starts as the simulator would start it: in a working directory of
// its own (the output directory), with the run chosen through PUCKSIM_* variables.
// Its trace goes to trace.txt there; afterwards Octave renders each figure of its log
// and a picture of the arena with the true path.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "arena.hpp"
#include "child_process.hpp"
#include "experiments.hpp"
#include "input_error.hpp"
#include "render.hpp"
#include "world_file.hpp"

namespace fs = std::filesystem;
using runner::Experiment;
using runner::RunnerError;

namespace {

struct RunOptions {
    std::optional<fs::path> world;
    std::optional<double> duration;
    std::optional<fs::path> out;
    bool realtime = false;
    std::optional<long long> seed;
};

struct Summary {
    std::string controller;
    fs::path world;
    double simulated = 0;
    std::size_t steps = 0;
    double wall = 0;
    std::string stop;  // odometry runs: where the stop happened
    std::vector<fs::path> files;
    int figures = 0;
};

fs::path bin_dir() {
    return fs::read_symlink("/proc/self/exe").parent_path();
}

std::string list_of_controllers() {
    std::string names;
    for (const auto& e : runner::experiments()) {
        names += (names.empty() ? "" : ", ") + std::string(e.controller);
    }
    return names;
}

const Experiment& experiment_named(const std::string& name) {
    const Experiment* experiment = runner::find_experiment(name);
    if (experiment == nullptr) {
        throw RunnerError("unknown controller '" + name + "'; expected one of " +
                          list_of_controllers());
    }
    return *experiment;
}

fs::path shipped_world(const Experiment& e) {
    return fs::path(PUCKSIM_SOURCE_DIR) / "worlds" / (std::string(e.controller) + ".wbt");
}

pucksim::WorldDescription load_world(const fs::path& path) {
    try {
        return pucksim::load_world_file(path.string());
    } catch (const pucksim::InputError& error) {
        throw RunnerError(error.what());
    }
}

// Rows of the log's data matrix: the lines between its opening and "];".
std::size_t log_rows(const fs::path& log) {
    std::ifstream file(log);
    std::size_t rows = 0;
    bool inMatrix = false;
    for (std::string line; std::getline(file, line);) {
        if (!inMatrix) {
            inMatrix = line == "A = [" || line == "AA = [";
        } else if (line == "];") {
            break;
        } else {
            ++rows;
        }
    }
    return rows;
}

std::string fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

std::string describe_stop(const Experiment& e, const fs::path& dir,
                          const std::vector<runner::TrackPoint>& track, pucksim::Frame frame) {
    const std::size_t rows = log_rows(dir / e.log);
    // The stop step writes the last row; a run that never stopped logs every step.
    if (rows == 0 || rows + 1 >= track.size()) {
        return "did not reach its target within the run";
    }
    const auto& at = track[rows].position;
    std::string where = frame == pucksim::Frame::enu
                            ? "x " + fixed(at[0], 4) + " m, y " + fixed(at[1], 4) + " m"
                            : "z " + fixed(at[2], 4) + " m, x " + fixed(at[0], 4) + " m";
    std::string stop = "stopped in step " + std::to_string(rows) + " (" +
                       fixed(track[rows].time, 3) + " s) with its centre at " + where;
    std::ifstream trace(dir / "trace.txt");
    for (std::string line; std::getline(trace, line);) {
        if (line.rfind("Estimate of:", 0) == 0) {
            stop += "; " + line;
        }
    }
    return stop;
}

void progress(const Experiment& e, const RunOptions& options, double wall) {
    if (wall < 1.0 || isatty(STDERR_FILENO) == 0) {
        return;
    }
    std::string line = std::string(e.controller) + ": running, " + fixed(wall, 1) + " s";
    if (options.realtime) {
        line += " of " + fixed(options.duration.value_or(60.0), 0) + " s simulated";
    }
    std::fprintf(stderr, "\r%s   ", line.c_str());
}

Summary run_experiment(const Experiment& e, const RunOptions& options) {
    Summary summary;
    summary.controller = e.controller;
    summary.world = fs::absolute(options.world.value_or(shipped_world(e)));
    const auto world = load_world(summary.world);
    const fs::path dir =
        fs::absolute(options.out.value_or(fs::path("runs") / std::string(e.controller)));
    fs::create_directories(dir);
    const fs::path program = bin_dir() / std::string(e.controller);
    if (!fs::exists(program)) {
        throw RunnerError("no program '" + program.string() + "' (./pucksim build builds it)");
    }

    runner::Child child;
    child.argv = {program.string()};
    child.workingDirectory = dir;
    child.out = runner::Stream::file;
    child.outFile = dir / "trace.txt";
    child.environment = {{"PUCKSIM_WORLD", summary.world.string()},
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
    const auto finished = runner::run_child(
        child, [&](const runner::Progress& p) { progress(e, options, p.wallSeconds); });
    if (finished.wall.count() >= 1.0 && isatty(STDERR_FILENO) != 0) {
        std::fprintf(stderr, "\r%*s\r", 60, "");
    }
    summary.wall = finished.wall.count();
    if (finished.signal != 0) {
        throw RunnerError(std::string(e.controller) + " was killed by signal " +
                          std::to_string(finished.signal) + "; its files are in " + dir.string());
    }
    if (finished.exitStatus == 2) {
        throw RunnerError(std::string(e.controller) +
                          " stopped before its first step (status 2), for the reason above");
    }
    if (finished.exitStatus != 0) {
        std::fprintf(stderr, "pucksim: %s ended with status %d; its log may be incomplete\n",
                     summary.controller.c_str(), finished.exitStatus);
    }
    const auto track = runner::read_track(dir / "track.csv");
    if (!track.empty()) {
        summary.simulated = track.back().time;
        summary.steps = track.size() - 1;
    }
    summary.files = {dir / "trace.txt", dir / e.log, dir / "track.csv"};
    const auto figures = runner::render_figures(dir / e.log);
    summary.figures = static_cast<int>(figures.size());
    summary.files.insert(summary.files.end(), figures.begin(), figures.end());

    const std::string title = summary.controller + " in " + summary.world.filename().string();
    const std::string subtitle =
        "true path over " + fixed(summary.simulated, 2) + " s (start green, end red)";
    std::ofstream(dir / "arena.m")
        << runner::arena_script(world, track, title, subtitle, "arena.png");
    runner::run_octave_script(dir, "source('arena.m');", "the arena picture");
    summary.files.push_back(dir / "arena.m");
    summary.files.push_back(dir / "arena.png");
    if (e.stopsItself) {
        summary.stop = describe_stop(e, dir, track, world.frame);
    }
    return summary;
}

double real_time_factor(const Summary& s) {
    return s.wall > 0 ? s.simulated / s.wall : 0.0;
}

void print_summary(const Summary& s) {
    std::printf("controller       %s\n", s.controller.c_str());
    std::printf("world            %s\n", s.world.c_str());
    std::printf("simulated time   %s s\n", fixed(s.simulated, 3).c_str());
    std::printf("control steps    %zu\n", s.steps);
    std::printf("wall time        %s s\n", fixed(s.wall, 3).c_str());
    std::printf("real-time factor %s x\n", fixed(real_time_factor(s), 0).c_str());
    if (!s.stop.empty()) {
        std::printf("stop             %s\n", s.stop.c_str());
    }
    std::printf("files\n");
    for (const auto& file : s.files) {
        std::printf("  %s\n", fs::relative(file).c_str());
    }
}

int run_all(const RunOptions& options) {
    int failures = 0;
    std::vector<Summary> summaries;
    for (const auto& e : runner::experiments()) {
        RunOptions own = options;
        if (options.out) {
            own.out = *options.out / std::string(e.controller);
        }
        try {
            summaries.push_back(run_experiment(e, own));
        } catch (const RunnerError& error) {
            std::fprintf(stderr, "pucksim: %s\n", error.what());
            ++failures;
        }
    }
    std::printf("%-20s %8s %9s %8s %10s %8s  %s\n", "controller", "steps", "sim (s)", "wall (s)",
                "RT factor", "figures", "output");
    for (const auto& s : summaries) {
        std::printf("%-20s %8zu %9.3f %8.3f %10.0f %8d  %s\n", s.controller.c_str(), s.steps,
                    s.simulated, s.wall, real_time_factor(s), s.figures,
                    fs::relative(s.files.front().parent_path()).c_str());
        if (!s.stop.empty()) {
            std::printf("%-20s %s\n", "", s.stop.c_str());
        }
    }
    return failures == 0 ? 0 : 1;
}

void list() {
    for (const auto& e : runner::experiments()) {
        const auto world = shipped_world(e);
        std::printf("%-20s %-32s %s\n", std::string(e.controller).c_str(),
                    fs::relative(world, PUCKSIM_SOURCE_DIR).c_str(), std::string(e.shows).c_str());
    }
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Runs the e-puck experiments in the embedded simulator and draws them.",
                 "pucksim"};
    app.require_subcommand(1);

    RunOptions options;
    std::string controller;
    bool all = false;
    std::string world;
    std::string out;
    double duration = 0;
    long long seed = 0;
    auto* run = app.add_subcommand("run", "run an experiment and render its charts");
    run->add_option("controller", controller, "the controller to run (see: list)");
    run->add_flag("--all", all, "run every controller in its world");
    run->add_option("--world", world, "a world file instead of the shipped one");
    run->add_option("--duration", duration, "simulated seconds (default 60)")
        ->check(CLI::NonNegativeNumber);
    run->add_option("--out", out, "output directory (default runs/CONTROLLER)");
    run->add_flag("--realtime", options.realtime, "pace the run to wall-clock time");
    run->add_option("--seed", seed, "seed of the sensor noise instead of the world's");

    std::string log;
    auto* plot = app.add_subcommand("plot", "render the figures of an existing log");
    plot->add_option("log", log, "a plot-script log (.m)")->required();
    app.add_subcommand("list", "the controllers and their worlds");

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        return app.exit(error);
    }
    try {
        if (app.got_subcommand("list")) {
            list();
            return 0;
        }
        if (app.got_subcommand("plot")) {
            for (const auto& figure : runner::render_figures(log)) {
                std::printf("%s\n", figure.c_str());
            }
            return 0;
        }
        if (!world.empty()) {
            options.world = world;
        }
        if (!out.empty()) {
            options.out = out;
        }
        if (run->count("--duration") > 0) {
            options.duration = duration;
        }
        if (run->count("--seed") > 0) {
            options.seed = seed;
        }
        if (all) {
            if (!controller.empty() || options.world) {
                throw RunnerError("run --all takes no controller and no --world");
            }
            return run_all(options);
        }
        if (controller.empty()) {
            throw RunnerError("run needs a controller (one of " + list_of_controllers() +
                              ") or --all");
        }
        print_summary(run_experiment(experiment_named(controller), options));
        return 0;
    } catch (const RunnerError& error) {
        std::fprintf(stderr, "pucksim: %s\n", error.what());
        return 1;
    } catch (const fs::filesystem_error& error) {
        std::fprintf(stderr, "pucksim: %s\n", error.what());
        return 1;
    }
}
