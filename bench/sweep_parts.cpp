// What a sweep's runner does for one run, part by part, beside the run itself: clearing
// a worker's scratch directory, starting and waiting for the controller, reading the
// files it left, measuring them, and the CSV row. Each part works on the files of one
// real one-minute run of vehicle_divisive, made once in a scratch directory on /dev/shm
// (or TMPDIR). CPU is this thread's alone: for `spawn_and_wait` the runner's share of a
// run, apart from the child's. A vehicle's measures take its track alone; the log and the
// trace are what a survey's or an odometry run's read besides.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "common/child_process.hpp"
#include "common/controller_start.hpp"
#include "common/experiments.hpp"
#include "common/installed_files.hpp"
#include "common/log_script.hpp"
#include "common/run_files.hpp"
#include "common/run_track.hpp"
#include "measures/measures.hpp"
#include "sweep/sweep_plan.hpp"
#include "sweep/sweep_rows.hpp"
#include "sweep/sweep_tracks.hpp"

namespace {

namespace fs = std::filesystem;

constexpr const char* controller = "vehicle_divisive";

fs::path scratch_place() {
    const char* tmpdir = std::getenv("TMPDIR");
    return tmpdir != nullptr ? fs::path(tmpdir) : fs::path("/dev/shm");
}

// The plan of a small sweep and a directory holding the files its first run left.
struct Fixture {
    runner::SweepPlan plan{[] {
        runner::SweepRequest request;
        request.controllers = {controller};
        request.starts = 3;
        request.startsText = "3";
        return request;
    }()};
    fs::path directory = scratch_place() / ("pucksim-bench-parts-" + std::to_string(::getpid()));
    fs::path world = directory / runner::runFile::world;
    fs::path runDirectory = directory / "run";

    Fixture() {
        fs::create_directories(runDirectory);
        std::ofstream(world, std::ios::binary) << plan.worlds()[0].text;
        const auto finished = runner::run_child(child(plan.run(0)));
        if (finished.exitStatus != 0) {
            throw std::runtime_error("the run for the benchmarks failed: " + finished.err);
        }
    }
    ~Fixture() {
        std::error_code ignored;
        fs::remove_all(directory, ignored);
    }
    Fixture(const Fixture&) = delete;
    Fixture& operator=(const Fixture&) = delete;

    // The child as a sweep's worker starts it.
    runner::Child child(const runner::PlannedRun& run) const {
        return runner::controller_child({.experiment = nullptr,
                                         .argv = {runner::controller_program(controller).string()},
                                         .directory = runDirectory,
                                         .world = world,
                                         .devices = false,
                                         .seed = std::to_string(run.seed),
                                         .duration = runner::number_text(plan.duration()),
                                         .start = runner::start_text(run.start),
                                         .worldSource = std::nullopt,
                                         .robot = std::nullopt,
                                         .realtime = false,
                                         .strict = false});
    }
    const runner::Experiment& experiment() const { return plan.experiment(); }
    fs::path log() const { return runDirectory / std::string(experiment().log); }
};

const Fixture& fixture() {
    static const Fixture f;
    return f;
}

// A directory with a run's three files in it, emptied as a worker empties its own.
void clear_scratch(benchmark::State& state) {
    const fs::path dir = fixture().directory / "clear";
    fs::create_directories(dir);
    for (auto _ : state) {
        state.PauseTiming();
        for (const char* name : {runner::runFile::trace, runner::runFile::track, "log.m"}) {
            std::ofstream(dir / name) << "x";
        }
        state.ResumeTiming();
        for (const auto& entry : fs::directory_iterator(dir)) {
            fs::remove_all(entry.path());
        }
    }
}
BENCHMARK(clear_scratch);

void spawn_and_wait(benchmark::State& state) {
    const auto child = fixture().child(fixture().plan.run(1));
    for (auto _ : state) {
        benchmark::DoNotOptimize(runner::run_child(child));
    }
}
BENCHMARK(spawn_and_wait)->Unit(benchmark::kMillisecond);

void read_track(benchmark::State& state) {
    const fs::path path = fixture().runDirectory / runner::runFile::track;
    for (auto _ : state) {
        benchmark::DoNotOptimize(runner::read_track(path));
    }
}
BENCHMARK(read_track)->Unit(benchmark::kMicrosecond);

void read_log(benchmark::State& state) {
    const fs::path path = fixture().log();
    for (auto _ : state) {
        benchmark::DoNotOptimize(runner::read_log_script(path));
    }
}
BENCHMARK(read_log)->Unit(benchmark::kMicrosecond);

void read_trace(benchmark::State& state) {
    const fs::path path = fixture().runDirectory / runner::runFile::trace;
    for (auto _ : state) {
        benchmark::DoNotOptimize(runner::read_trace(path));
    }
}
BENCHMARK(read_trace)->Unit(benchmark::kMicrosecond);

// The files read as a sweep reads them, and measured.
void measure_run(benchmark::State& state) {
    const auto& f = fixture();
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            runner::measure_run(f.experiment(), f.plan.worlds()[0].description, f.runDirectory));
    }
}
BENCHMARK(measure_run)->Unit(benchmark::kMicrosecond);

// The measures alone, on files already read.
void measures_only(benchmark::State& state) {
    const auto& f = fixture();
    const auto& world = f.plan.worlds()[0].description;
    const runner::RunFiles files{runner::read_track(f.runDirectory / runner::runFile::track),
                                 runner::read_log_script(f.log()),
                                 runner::read_trace(f.runDirectory / runner::runFile::trace)};
    const auto comparison = runner::compare_with_truth(f.experiment(), world, files);
    for (auto _ : state) {
        benchmark::DoNotOptimize(runner::measure_run(f.experiment(), world, files, comparison));
    }
}
BENCHMARK(measures_only)->Unit(benchmark::kMicrosecond);

void csv_row(benchmark::State& state) {
    const auto& f = fixture();
    const auto values =
        runner::measure_run(f.experiment(), f.plan.worlds()[0].description, f.runDirectory);
    const auto run = f.plan.run(0);
    for (auto _ : state) {
        benchmark::DoNotOptimize(runner::csv_row(f.plan, run, "ok", values));
    }
}
BENCHMARK(csv_row)->Unit(benchmark::kMicrosecond);

// The run's track, once read, thinned to the rows the sweep keeps of it for its page.
void keep_track(benchmark::State& state) {
    const auto track = runner::read_track(fixture().runDirectory / runner::runFile::track);
    for (auto _ : state) {
        benchmark::DoNotOptimize(runner::kept_rows(1, track, runner::keptTrackPoints));
    }
}
BENCHMARK(keep_track)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
