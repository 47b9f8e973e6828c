// bench_robots [CONTROLLER] [SECONDS]: the wall time of N robots running one controller in
// one world (N = 1, 2, 10), against one robot alone in the library's own world; and the
// cost of the lockstep's round trip, per robot and step: one robot run through the world
// host against the same robot alone. Each figure is the best of PUCKSIM_BENCH_REPS runs.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "common/child_process.hpp"
#include "lockstep.hpp"
#include "pucksim/world.hpp"
#include "settings.hpp"
#include "world_host.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// N robots in a row, 0.3 m apart, each with the light 0.4 m ahead to its left.
fs::path world_of(const fs::path& dir, int robots, const std::string& controller) {
    std::string text =
        "#VRML_SIM R2023b utf8\nWorldInfo { basicTimeStep 32 coordinateSystem \"ENU\" }\n"
        "RectangleArena { floorSize 8 8 }\n";
    for (int i = 0; i < robots; ++i) {
        // Robot 0 stands at y = -1.5 and the tenth at 1.2, so the longest row measured fits the 8
        // m arena.
        const double y = -1.5 + 0.3 * i;
        text += "PointLight { location 0.42 " + std::to_string(y + 0.14) +
                " 0.03 intensity 0.4 attenuation 0.22 0 1 }\n";
        // The names r0, r1 and so on must match those built in together(), which hands them to the
        // controllers as PUCKSIM_ROBOT.
        text += "E-puck { translation 0 " + std::to_string(y) + " 0 name \"r" + std::to_string(i) +
                "\" controller \"" + controller +
                "\" turretSlot [ GPS { name \"gps\" } Compass { name \"comp1\" } ] }\n";
    }
    const fs::path file = dir / ("robots" + std::to_string(robots) + ".wbt");
    // The temporary stream is closed at the end of this statement, so the world is completely
    // written before a simulation reads it.
    std::ofstream(file) << text;
    return file;
}

// Each robot needs a work directory of its own: the trace always has the same file name, and two
// robots sharing a directory would write to one file.
runner::Child controller_child(const fs::path& program, const fs::path& work,
                               std::map<std::string, std::string> environment) {
    fs::create_directories(work);
    runner::Child child;
    child.argv = {program.string()};
    child.workingDirectory = work;
    child.out = runner::Stream::file;
    child.outFile = work / "trace.txt";
    child.err = runner::Stream::capture;
    child.environment = std::move(environment);
    return child;
}

double alone(const fs::path& program, const fs::path& world, const fs::path& work,
             const std::string& seconds) {
    // The time covers the child's whole life, from process start to exit, including its own
    // start-up work.
    const auto start = Clock::now();
    runner::run_child(controller_child(
        program, work, {{"PUCKSIM_WORLD", world.string()}, {"PUCKSIM_DURATION", seconds}}));
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double together(const fs::path& program, const fs::path& world, int robots, const fs::path& work,
                const std::string& seconds) {
    // Parsing here and creating the shared state below come before the clock starts, so neither
    // counts towards the wall time.
    const pucksim::WorldDescription description = pucksim::load_world_file(world.string(), "");
    std::vector<std::string> names;
    pucksim::lockstep::HostOptions options;
    for (int i = 0; i < robots; ++i) {
        names.push_back("r" + std::to_string(i));
        // The index i has to mean the same robot here, in names and in the order of the E-puck
        // nodes that world_of() wrote.
        options.members.push_back({.robot = static_cast<std::size_t>(i),
                                   .trackPath = (work / names.back() / "track.csv").string(),
                                   .devicesPath = std::nullopt,
                                   .start = std::nullopt});
        fs::create_directories(work / names.back());
    }
    // The process id keeps two benchmarks running at once apart. Repetitions within one process
    // reuse the name, which is why it is removed after each run.
    const std::string name = "/pucksim-bench-" + std::to_string(getpid());
    auto shared = pucksim::lockstep::create_shared(name, names, world.string());
    pucksim::Settings settings;
    settings.worldPath = world.string();
    const auto start = Clock::now();
    {
        // The block exists for its end: the jthreads join there, the controllers first and then
        // the host, being destroyed in reverse order of declaration. The clock is read only after
        // that, so the time runs until the last of them has finished.
        std::jthread host([&] {
            pucksim::lockstep::run_world_host(*shared.get(), description, settings, options);
        });
        std::vector<std::jthread> controllers;
        for (int i = 0; i < robots; ++i) {
            // The loop variable i is copied because it changes while the threads run; what is
            // captured by reference outlives the block.
            controllers.emplace_back([&, i] {
                runner::run_child(
                    controller_child(program, work / names[static_cast<std::size_t>(i)],
                                     {{"PUCKSIM_LOCKSTEP", name},
                                      {"PUCKSIM_ROBOT", names[static_cast<std::size_t>(i)]},
                                      {"PUCKSIM_DURATION", seconds}}));
            });
        }
    }
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    pucksim::lockstep::remove_shared(name);
    return wall;
}

template <class Run>
double best(int reps, Run run) {
    // Other load on the machine mostly adds time, so the minimum is the steadiest figure. With
    // reps of 0 or less nothing runs and the result stays infinite.
    double least = INFINITY;
    for (int i = 0; i < reps; ++i) {
        least = std::min(least, run());
    }
    return least;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string controller = argc > 1 ? argv[1] : "vehicle_crossed";
    const std::string seconds = argc > 2 ? argv[2] : "600";
    const int reps =
        std::getenv("PUCKSIM_BENCH_REPS") ? std::atoi(std::getenv("PUCKSIM_BENCH_REPS")) : 3;
    // The controller is expected beside this executable; canonical() throws if the link cannot be
    // resolved.
    const fs::path program = fs::canonical("/proc/self/exe").parent_path() / controller;
    const fs::path work =
        fs::temp_directory_path() / ("pucksim-bench-robots-" + std::to_string(getpid()));
    fs::create_directories(work);
    // The default 600 s gives 18750 steps of 32 ms.
    const double steps = std::atof(seconds.c_str()) * 1000.0 / 32.0;
    const double one = best(reps, [&] {
        // world_of() runs as an argument, before alone() starts its clock, so writing the world is
        // not timed.
        return alone(program, world_of(work, 1, controller), work / "alone", seconds);
    });
    const double oneHosted = best(reps, [&] {
        return together(program, world_of(work, 1, controller), 1, work / "hosted", seconds);
    });
    std::printf("| robots | wall (s) | times one robot alone |\n|---|---|---|\n");
    std::printf("| 1 alone | %.3f | 1.00 |\n", one);
    std::printf("| 1 in lockstep | %.3f | %.2f |\n", oneHosted, oneHosted / one);
    for (const int n : {2, 10}) {
        const double wall = best(reps, [&] {
            return together(program, world_of(work, n, controller), n,
                            work / ("n" + std::to_string(n)), seconds);
        });
        std::printf("| %d | %.3f | %.2f |\n", n, wall, wall / one);
    }
    std::ifstream loadavg("/proc/loadavg");
    std::string load;
    std::getline(loadavg, load);
    // The extra seconds of the hosted run, spread over the steps: 0.1875 s more over 18750 steps
    // is 10 us. Noise can make it negative on short runs.
    std::printf(
        "\nround trip per robot and step: %.2f us (%s, %.0f steps of 32 ms); "
        "%u cores, load average %s\n",
        (oneHosted - one) / steps * 1e6, controller.c_str(), steps,
        std::thread::hardware_concurrency(), load.substr(0, load.find(' ')).c_str());
    fs::remove_all(work);
    return 0;
}
