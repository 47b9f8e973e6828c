// The page of a run made in the browser: the controller's files, left in the working
// directory, read and summed up by the runner's own code, written as the run's page.
//
//   page_data CONTROLLER WORLD SEED START DURATION WALL_SECONDS [WORLD_SHOWN [CONTROLLER_SHOWN]]
//
// CONTROLLER is an experiment, or the path of a Python script of one's own (in its
// project's layout, as ./pucksim run takes it). SEED, START and DURATION are empty where
// the run took the world's own; the page is index.html in the working directory. The
// repeat command names WORLD_SHOWN and CONTROLLER_SHOWN where given.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "common/command_text.hpp"
#include "common/experiments.hpp"
#include "common/own_controllers.hpp"
#include "pucksim/input_error.hpp"
#include "pucksim/world.hpp"
#include "run/run.hpp"

namespace {

// As `./pucksim run` would repeat it, with a world edited here by its own name.
std::string repeat(const std::string& controller, const std::string& world, long long seed,
                   const std::string& start, const std::string& duration) {
    std::vector<std::string> words{"./pucksim", "run", controller};
    if (!world.empty()) {
        words.insert(words.end(), {"--world", world});
    }
    words.insert(words.end(), {"--seed", std::to_string(seed)});
    if (!start.empty()) {
        words.push_back("--start=" + start);
    }
    if (!duration.empty()) {
        words.insert(words.end(), {"--duration", duration});
    }
    return runner::shell_words(words);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 7) {
        std::fprintf(stderr, "page_data: expected CONTROLLER WORLD SEED START DURATION WALL\n");
        return 2;
    }
    const std::vector<std::string> args(argv + 1, argv + argc);
    try {
        const runner::Experiment* e = args[0].ends_with(".py")
                                          ? &runner::resolve_controller(args[0], args[1])
                                          : runner::find_experiment(args[0]);
        if (e == nullptr) {
            throw std::runtime_error("no experiment '" + args[0] + "'");
        }
        const std::string controllerShown = args.size() > 7 ? args[7] : std::string(e->controller);
        const auto world = pucksim::load_world_file(args[1]);
        const std::string shown = args.size() > 6 ? args[6] : "";
        runner::Summary s;
        s.controller = e->controller;
        s.world = shown.empty() ? std::filesystem::path(args[1]) : std::filesystem::path(shown);
        s.directory = std::filesystem::current_path();
        s.seed = args[2].empty() ? world.randomSeed : std::atoll(args[2].c_str());
        s.wall = std::atof(args[5].c_str());
        s.repeat = repeat(controllerShown, shown, *s.seed, args[3], args[4]);
        const auto quiet = [](const std::string&, const std::string&) {};
        runner::RunOptions options;
        options.pictures = false;
        runner::show_run(*e, world, options, s, runner::Status{quiet, quiet});
        std::printf("%s\n", s.stop.c_str());
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "page_data: %s\n", error.what());
        return 1;
    }
}
