// `pucksim run`: an experiment in its world, or every one side by side, with its
// pictures, page and summary.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "commands/commands.hpp"
#include "common/command_errors.hpp"
#include "common/experiments.hpp"
#include "common/installed_files.hpp"
#include "common/load_world.hpp"
#include "common/option_values.hpp"
#include "common/own_controllers.hpp"
#include "common/world_edit.hpp"
#include "pucksim/input_error.hpp"
#include "pucksim/world.hpp"
#include "run/run.hpp"
#include "run/run_all.hpp"
#include "run/run_report.hpp"
#include "run/run_robots.hpp"
#include "run/stop_signals.hpp"
#include "sweep/sweep_plan.hpp"

namespace runner {
namespace {

namespace fs = std::filesystem;

// As given, each read when the whole command line has been.
struct RunCommand {
    std::string controller;
    bool all = false;
    bool noPng = false;
    bool realtime = false;
    bool strict = false;
    std::optional<std::string> world, out, duration, seed, start, timeout;
    std::vector<std::string> sets;
};

RunOptions options_of(const RunCommand& c) {
    RunOptions options;
    if (c.world) {
        options.world = *c.world;
    }
    if (c.out) {
        options.out = *c.out;
    }
    if (c.duration) {
        options.duration = duration_option(*c.duration);
    }
    if (c.seed) {
        options.seed = seed_option(*c.seed);
    }
    // The controller reads the text itself, as it reads it here.
    options.start = c.start;
    options.realtime = c.realtime;
    options.strict = c.strict;
    options.sets = c.sets;
    options.pictures = !c.noPng;
    return options;
}

std::vector<const Experiment*> experiments_of(const RunCommand& c) {
    if (c.all) {
        if (!c.controller.empty() || c.world) {
            throw UsageError("run --all takes no controller and no --world");
        }
        std::vector<const Experiment*> all;
        for (const auto& e : experiments()) {
            all.push_back(&e);
        }
        return all;
    }
    const auto world = c.world ? std::optional<fs::path>(*c.world) : std::nullopt;
    return {&resolve_controller(c.controller, world, [](const std::string& what) {
        std::fprintf(stderr, "pucksim: %s\n", what.c_str());
    })};
}

fs::path world_of(const Experiment& e, const RunOptions& options) {
    return options.world ? fs::absolute(*options.world)
                         : fs::weakly_canonical(world_path(e, data_dir()));
}

// --set: each setting made in the world's text as a sweep's --vary makes it, and loaded
// at once, so that a value the reader refuses is named with its option.
// `read`: the world's text when it was read already (from a pipe, which gives it once).
std::string set_world(const Experiment& e, const RunOptions& options,
                      const std::optional<std::string>& read) {
    const std::string shown = options.world ? options.world->string() : std::string(e.world);
    std::string text = read ? *read : read_world_file(shown, world_of(e, options)).text;
    for (const auto& given : options.sets) {
        const FieldSetting setting = field_setting("--set", given);
        const std::string said = "--set " + excerpt(given);
        text = set_field(text, shown, setting, said);
        try {
            pucksim::parse_world_file(text, shown);
        } catch (const pucksim::InputError& error) {
            throw UsageError(said + ": the value " + excerpt(setting.value) + ": " + error.what());
        }
    }
    return text;
}

// The robot's body must stand where --start puts it, as a sweep's starts must: else the
// run would begin inside a wall (and be pushed out of it) or off the floor.
void check_start(const Experiment& e, const RunOptions& options) {
    const auto start = start_option(*options.start);
    const fs::path path = world_of(e, options);
    std::string refused;
    try {
        const auto world = options.setWorld
                               ? pucksim::parse_world_file(*options.setWorld, path.string())
                               : load_world(path);
        const auto& self = pucksim::choose_robot(world, std::nullopt, e.controller);
        refused =
            pucksim::refused_start(world, self, {start[0], start[1]},
                                   options.world ? options.world->string() : std::string(e.world));
    } catch (const pucksim::InputError& error) {
        throw RunnerError(error.what());
    }
    if (!refused.empty()) {
        throw UsageError("--start=" + *options.start + ": " + refused);
    }
}

// --strict: a world that holds what is not modelled is refused with the list of it, before
// anything runs.
void check_strict(const Experiment& e, const RunOptions& options) {
    const fs::path path = world_of(e, options);
    pucksim::WorldDescription world;
    try {
        world = options.setWorld ? pucksim::parse_world_file(*options.setWorld, path.string())
                                 : load_world(path);
    } catch (const pucksim::InputError& error) {
        throw RunnerError(error.what());
    }
    try {
        pucksim::refuse_not_modelled(world, "--strict");
    } catch (const pucksim::InputError& error) {
        throw UsageError(error.what());
    }
}

// A world whose robots run several controllers, or wait for one started by hand, runs
// them all together: its crew, or none for a world of one controlled robot. A world from a
// pipe or a device is read here once, its text kept in `text`.
std::optional<Crew> crew_to_run(const RunCommand& c, std::optional<std::string>& text) {
    if (c.all || !c.world) {
        return std::nullopt;
    }
    const fs::path path = fs::absolute(*c.world);
    pucksim::WorldDescription world;
    try {
        if (fs::exists(path) && !fs::is_regular_file(path)) {
            text = read_world_file(*c.world, path).text;
            world = pucksim::parse_world_file(*text, path.string());
        } else {
            world = load_world(path);
        }
    } catch (const pucksim::InputError& error) {
        throw RunnerError(error.what());
    }
    std::string only;
    if (!c.controller.empty()) {
        only = std::string(resolve_controller(c.controller, fs::path(*c.world)).controller);
    }
    Crew crew = crew_of(world, only);
    if (!runs_together(crew)) {
        // Those that name a controller of their own would have run without `only`.
        for (const pucksim::Robot& r : world.robots) {
            if (!only.empty() && r.controller != only && !r.controller.empty() &&
                r.controller != "<none>") {
                std::fprintf(stderr,
                             "pucksim: robot '%s' (controller \"%s\") stands uncontrolled\n",
                             r.name.c_str(), r.controller.c_str());
            }
        }
        return std::nullopt;
    }
    const std::string runs = "the world " + *c.world + " runs " +
                             std::to_string(crew.members.size()) + " robots together";
    if (c.start) {
        throw UsageError("--start moves one robot; " + runs);
    }
    if (!c.sets.empty()) {
        throw UsageError("--set: " + runs + ", each controller reading the world's file");
    }
    if (text) {
        throw UsageError("--world " + *c.world + ": not a file; " + runs +
                         ", each controller reading it: write it to a file first");
    }
    return crew;
}

int run_command(const RunCommand& c) {
    RunOptions options = options_of(c);
    const std::optional<double> timeout =
        c.timeout ? std::optional(duration_option(*c.timeout)) : std::nullopt;
    std::optional<std::string> piped;
    if (const auto crew = crew_to_run(c, piped)) {
        const auto world = load_world(fs::absolute(*c.world));
        return with_stop_signals([&] { return run_robots(world, *crew, options, timeout); });
    }
    const auto chosen = experiments_of(c);
    if (!options.sets.empty()) {
        if (c.all) {
            throw UsageError("run --all takes no --set: each experiment has a world of its own");
        }
        options.setWorld = set_world(*chosen.front(), options, piped);
    } else if (piped) {
        // A pipe or a device gives its text once: the run and its controller take a copy.
        options.setWorld = piped;
    }
    for (const Experiment* e : chosen) {
        if (options.strict) {
            check_strict(*e, options);
        }
        if (options.start) {
            check_start(*e, options);
        }
    }
    return with_stop_signals([&] {
        if (c.all) {
            return run_all(options);
        }
        const Summary s = run_experiment(*chosen.front(), options, status_for_one());
        print_summary(s);
        return s.problems.empty() ? 0 : 1;
    });
}

}  // namespace

void setup_run(CLI::App& app) {
    auto c = std::make_shared<RunCommand>();
    auto* run = app.add_subcommand("run", "run an experiment, draw its charts, write its page");
    run->add_option("controller", c->controller,
                    "the experiment to run (see: list), or a controller of your own: its .c, "
                    ".cpp or .py file or its folder; none: the one the --world's robot names")
        ->type_name("CONTROLLER");
    run->add_flag("--all", c->all, "run every controller in its world");
    run->add_option("--world", c->world, "a world file instead of the shipped one")
        ->type_name("FILE")
        ->check(nameGiven);
    run->add_option("--duration", c->duration, "simulated seconds, 0 to 1000000000 (default 60)")
        ->type_name("SECONDS");
    run->add_option("--out", c->out, "output directory (default runs/CONTROLLER)")
        ->type_name("DIR")
        ->check(nameGiven);
    run->add_flag("--realtime", c->realtime, "pace the run to wall-clock time");
    run->add_flag("--strict", c->strict,
                  "refuse a world that holds what is not modelled, instead of warning about it");
    run->add_option("--seed", c->seed, "seed of the sensor noise instead of the world's")
        ->type_name("N");
    run->add_option("--start", c->start,
                    "the robot's start on the floor (m) and heading (rad), clear of walls, "
                    "obstacles and lights")
        ->type_name("X,Y,HEADING");
    run->add_option("--set", c->sets,
                    "a field of a node of the world set to a value, as a sweep's --vary sets "
                    "it; repeat for several")
        ->allow_extra_args(false)
        ->type_name("NODE.FIELD=VALUE");
    run->add_flag("--no-png", c->noPng, "write the page only, no PNG pictures");
    run->add_option("--timeout", c->timeout,
                    "in a world of several robots, the wall-clock seconds one controller may keep "
                    "the others waiting for its step before the run is stopped (default: no limit)")
        ->type_name("SECONDS");
    run->callback([c] { finish(run_command(*c)); });
}

}  // namespace runner
