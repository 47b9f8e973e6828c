/*
 * Turns the options of a sweep into a fixed, numbered set of runs, and refuses options that make
 * none or that would not repeat. The SweepPlan constructor works in order: controllers, counts,
 * world files, a planned world per controller, file and combination of varied values, and last the
 * starts. From then on a run is just a number, which run() splits into world, start and seed.
 * Starts are drawn from a seeded engine on a decimal grid, so the same request draws them again.
 * arguments() turns the request back into options, and the free functions tell which robot of a
 * run stands where.
 */
#include "sweep/sweep_plan.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <random>

#include "common/child_process.hpp"
#include "common/command_errors.hpp"
#include "common/content_digest.hpp"
#include "common/installed_files.hpp"
#include "common/load_world.hpp"
#include "common/option_values.hpp"
#include "common/own_controllers.hpp"
#include "pucksim/input_error.hpp"
#include "pucksim/setting_values.hpp"
#include "sweep/sweep_columns.hpp"

namespace runner {
namespace {

namespace fs = std::filesystem;
using pucksim::Frame;
using pucksim::Outline;
using pucksim::WorldDescription;

using std::numbers::pi;
// Starts are drawn on a grid this fine, so that their text repeats them exactly.
constexpr double gridSteps = 1e4;  // per m and per rad
// Draws per wanted start before a floor is taken to be too crowded.
constexpr int drawsPerStart = 1000;
// Starts the first draws may take to find, at a thousand draws each, before the floor is
// taken to be too crowded.
constexpr long long earlyStarts = 10;

// `text` is a part of `given`, which the message quotes whole.
double real_number(const std::string& option, const std::string& given, std::string_view text,
                   const char* expected) {
    double value = 0;
    // from_chars ignores the locale and takes no leading blank or plus sign, but it stops without
    // an error at the first character it can't use. So `end` must be the end of the text, which
    // refuses "1.5m". It does read "inf" and "nan"; isfinite turns those away.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
        !std::isfinite(value)) {
        throw UsageError(option + " " + excerpt(given) + ": expected " + expected);
    }
    return value;
}

// Uniform in [0, 1) from the top 53 bits: the same on every machine and library.
double uniform(std::mt19937_64& engine) {
    // Dropping 11 of the 64 bits leaves a whole number below 2^53, which a double holds exactly.
    // The largest gives 1 - 2^-53, so 1 itself is not reached. The standard fixes the numbers
    // mt19937_64 yields, but not what its real distributions make of them.
    return static_cast<double>(engine() >> 11) * 0x1.0p-53;
}

// The box to draw from along one floor axis: the range asked for, else every floor's
// extent along that axis.
Range draw_range(const std::optional<Range>& asked, const PlannedWorld& planned, bool along,
                 const std::string& option) {
    if (asked) {
        return *asked;
    }
    const WorldDescription& world = planned.description;
    if (world.grounds.empty()) {
        throw UsageError("world file '" + planned.shown +
                         "' has no arena floor to draw starts from; give " + option + " A..B");
    }
    // Begins inside out, so that the first floor sets both ends. The check above makes sure there
    // is one; without it the infinite ends would go into the draws.
    Range range{INFINITY, -INFINITY};
    for (const auto& ground : world.grounds) {
        const Outline& o = ground.outline;
        // Half the diagonal bounds a rectangle however it is turned: half sides of 3 and 4 reach 5
        // from the centre. The box can therefore be wider than the floor; a place drawn in it
        // still has to pass blocker_at.
        const double reach = o.shape == Outline::Shape::circle
                                 ? o.halfLength
                                 : std::hypot(o.halfLength, o.halfWidth);
        const auto centre_at = pucksim::to_floor(o.centre, world.frame);
        const double centre = along ? centre_at.x : centre_at.second;
        range.low = std::min(range.low, centre - reach);
        range.high = std::max(range.high, centre + reach);
    }
    return range;
}

std::string range_text(const Range& range) {
    return number_text(range.low) + ".." + number_text(range.high);
}

// --robot names one of several robots of the world.
void refuse_robot(const std::string& name, const WorldFile& file,
                  const pucksim::WorldDescription& world) {
    // A world of one robot refuses the option even if the name is that robot's. Below, names are
    // gathered until one matches, so when none does the message lists them all.
    if (world.robots.size() < 2) {
        throw UsageError("--robot " + excerpt(name) + ": world file '" + file.shown +
                         "' has one robot; --robot picks one of a world's several");
    }
    std::string names;
    for (const auto& robot : world.robots) {
        if (robot.name == name) {
            return;
        }
        names += (names.empty() ? "" : ", ") + robot.name;
    }
    throw UsageError("--robot " + excerpt(name) + ": world file '" + file.shown +
                     "' has no robot of that name; expected one of " + names);
}

}  // namespace

const pucksim::Robot& swept_robot(const PlannedWorld& world) {
    // The reference points into world.description, so the world must outlive it. Its address
    // serves as the robot's identity: swept, plan_crew and draw_crew_starts compare addresses, not
    // names.
    return pucksim::choose_robot(world.description, world.robot, world.experiment->controller);
}

std::size_t robots_of(const PlannedRun& run) {
    // plan_crew leaves the crew empty unless at least two robots run together, so an empty crew
    // stands for the swept robot alone.
    return std::max<std::size_t>(run.world->crew.size(), 1);
}

const pucksim::Robot& robot_of(const PlannedRun& run, std::size_t member) {
    // `member` counts within the crew, not within the world's robots: if robots 0 and 2 are
    // driven, member 1 is robots[2].
    const auto& crew = run.world->crew;
    return crew.empty() ? swept_robot(*run.world)
                        : run.world->description.robots[crew[member].robot];
}

bool swept(const PlannedRun& run, std::size_t member) {
    return &robot_of(run, member) == &swept_robot(*run.world);
}

Start start_of(const PlannedRun& run, std::size_t member) {
    // Three cases: starts drawn for the whole crew, kept by start and member; the swept robot, at
    // the run's own start; and another robot of the crew, which stays where its world's text, as
    // varied, puts it.
    if (!run.world->crewStarts.empty()) {
        return run.world->crewStarts[run.startIndex][member];
    }
    if (swept(run, member)) {
        return run.start;
    }
    const auto& robot = robot_of(run, member);
    const auto at = pucksim::to_floor(robot.translation, run.world->description.frame);
    return {at.x, at.second, robot.heading};
}

// Read once: the digest of a sweep's plan and what every run of it loads are of the same
// text, whatever happens to the file while the sweep runs.
WorldFile read_world_file(const std::string& shown, const fs::path& path) {
    std::string text = read_world_text(path);
    // The digest is taken before the text is moved into the result; afterwards `text` would no
    // longer be sure to hold it.
    std::string digest = content_digest(text);
    return {shown, path, std::move(text), std::move(digest)};
}

double on_grid(double value) {
    // A whole number over a power of ten: the double nearest the decimal text.
    const double snapped = std::round(value * gridSteps) / gridSteps;
    return snapped == 0.0 ? 0.0 : snapped;  // no "-0" in the text
}

std::string number_text(double value) {
    // Without a precision, to_chars writes the shortest text that reads back as the same double.
    // That takes at most 24 characters, so the buffer can't run out and the error code needs no
    // look.
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

Range parse_range(const std::string& option, const std::string& text) {
    const auto dots = text.find("..");
    const char* expected = "a number or a range A..B with A <= B";
    Range range;
    // Without ".." `dots` is npos, and substr(0, npos) is the whole text, so a lone number is both
    // ends: "2" gives 2..2, while "-1..2.5" gives -1 and 2.5. The message quotes the whole option
    // text even when one half is at fault.
    range.low = real_number(option, text, std::string_view(text).substr(0, dots), expected);
    range.high = dots == std::string::npos
                     ? range.low
                     : real_number(option, text, std::string_view(text).substr(dots + 2), expected);
    if (!(range.low <= range.high)) {
        throw UsageError(option + " " + excerpt(text) + ": expected " + expected);
    }
    return range;
}

// Each seed as --seed and PUCKSIM_SEED read one.
std::pair<long long, long long> parse_seeds(const std::string& text) {
    const auto dots = text.find("..");
    const std::string_view all(text);
    std::pair<long long, long long> seeds;
    try {
        seeds.first = pucksim::parse_seed(all.substr(0, dots), "--seeds ");
        seeds.second = dots == std::string::npos
                           ? seeds.first
                           : pucksim::parse_seed(all.substr(dots + 2), "--seeds ");
    } catch (const pucksim::InputError& error) {
        // Turned into a UsageError, so that a bad seed is reported as a bad option like the others
        // here.
        throw UsageError(error.what());
    }
    if (seeds.first > seeds.second) {
        throw UsageError("--seeds " + excerpt(text) +
                         ": expected a seed or a range A..B with A <= B");
    }
    // Compared as unsigned: B - A overflows a long long for the widest ranges.
    if (static_cast<unsigned long long>(seeds.second) -
            static_cast<unsigned long long>(seeds.first) >=
        mostSeeds) {
        throw UsageError("--seeds " + excerpt(text) + ": out of range; expected at most " +
                         std::to_string(mostSeeds) + " seeds");
    }
    return seeds;
}

std::pair<std::size_t, std::size_t> parse_shard(const std::string& text) {
    const auto slash = text.find('/');
    const std::string expected =
        "--shard " + excerpt(text) +
        ": expected I/N: shard I of N, 1 <= I <= N <= " + std::to_string(mostShards);
    if (slash == std::string::npos) {
        throw UsageError(expected);
    }
    std::size_t i = 0;
    std::size_t n = 0;
    const char* end = text.data() + text.size();
    // from_chars reads no sign into an unsigned number, and each half must be used up to its end,
    // so "-1/3", "2/", "2/3x" and "2/3/4" are all refused. "2/3" returns {2, 3}, the shard still
    // counted from 1.
    const auto first = std::from_chars(text.data(), text.data() + slash, i);
    const auto second = std::from_chars(text.data() + slash + 1, end, n);
    if (first.ec != std::errc() || first.ptr != text.data() + slash || second.ec != std::errc() ||
        second.ptr != end || !(i >= 1 && i <= n && n <= mostShards)) {
        throw UsageError(expected);
    }
    return {i, n};
}

SweepPlan::SweepPlan(SweepRequest request) : request_(std::move(request)) {
    // The order matters. The measures need the experiments, refuse_too_many_runs the counts of
    // starts and seeds, plan_worlds the text of the files, and plan_starts the finished worlds. A
    // step that throws leaves no plan behind.
    read_experiments();
    measures_ = sweep_measures(experiment(), request_.reach);
    if (request_.starts == 0 && (request_.x || request_.y || request_.z || request_.heading)) {
        throw UsageError(
            "--x, --y, --z and --heading say where to draw starts from; give --starts N");
    }
    // Without --starts a world has one start, the place its own text gives the robot; plan_starts
    // fills it in.
    startsPerWorld_ = request_.starts == 0 ? 1 : static_cast<std::size_t>(request_.starts);
    if (request_.seeds) {
        // Refused wherever -1 lies in the range: -3..2 holds it, 0..9 and -9..-2 do not. Without
        // --seeds the same value in a world's own randomSeed is refused in plan_starts.
        if (request_.seeds->first <= -1 && request_.seeds->second >= -1) {
            throw UsageError(
                "--seeds: a seed of -1 is drawn from the clock, and the sweep "
                "would not repeat; give a range without it");
        }
        // Both ends count, so 3..7 is 7 - 3 + 1 = 5 seeds. Unsigned for the same reason as in
        // parse_seeds: the range may reach across zero.
        seedCount_ =
            static_cast<std::size_t>(static_cast<unsigned long long>(request_.seeds->second) -
                                     static_cast<unsigned long long>(request_.seeds->first)) +
            1;
    }
    refuse_too_many_runs();
    for (const auto& world : request_.worlds) {
        files_.push_back(read_world_file(world, fs::absolute(world)));
    }
    for (const Experiment* experiment : experiments_) {
        if (!request_.worlds.empty()) {
            for (const auto& file : files_) {
                plan_worlds(*experiment, file);
            }
            continue;
        }
        // Its shipped world, read once however many controllers share it.
        const fs::path path = fs::weakly_canonical(world_path(*experiment, data_dir()));
        auto file = std::find_if(files_.begin(), files_.end(),
                                 [&](const WorldFile& f) { return f.path == path; });
        if (file == files_.end()) {
            files_.push_back(read_world_file(std::string(experiment->world), path));
            // push_back may move the vector's storage, so `file` is taken anew. It then stays
            // valid through plan_worlds, which adds to worlds_ and leaves files_ alone.
            file = files_.end() - 1;
        }
        plan_worlds(*experiment, *file);
    }
    plan_starts();
}

// "a,b,c": each a controller, once, all of one kind.
void SweepPlan::read_experiments() {
    if (request_.controllers.empty()) {
        throw UsageError("sweep needs a controller (one of " + controller_names() + ")");
    }
    for (const auto& name : request_.controllers) {
        const auto world = request_.worlds.empty()
                               ? std::nullopt
                               : std::optional<std::filesystem::path>(request_.worlds.front());
        const Experiment& experiment = resolve_controller(name, world);
        // Compared by address, so two names that resolve to the same experiment count as one named
        // twice.
        if (std::find(experiments_.begin(), experiments_.end(), &experiment) !=
            experiments_.end()) {
            throw UsageError("controller " + name + " is named twice; give each once");
        }
        // The constructor asks for the measures once for the whole sweep, so the controllers must
        // share them; the kind is what is compared.
        if (!experiments_.empty() && experiment.kind != experiments_.front()->kind) {
            throw UsageError("controllers " + std::string(experiments_.front()->controller) +
                             " and " + name +
                             " are measured differently; sweep controllers of one kind "
                             "together (see: list)");
        }
        experiments_.push_back(&experiment);
    }
}

// Counted from the options alone, before a world is read or a start drawn: a plan too big
// to hold is refused at once, not after it has taken the machine's memory.
void SweepPlan::refuse_too_many_runs() const {
    // Exact far beyond any product of these: a long double holds whole numbers to 2^64.
    const auto text = [](long double n) {
        char shown[64];
        std::snprintf(shown, sizeof shown, "%.0Lf", n);
        return std::string(shown);
    };
    long double values = 1;
    for (const auto& variation : request_.vary) {
        values *= static_cast<long double>(variation.values.size());
    }
    // Without --world a controller runs in its one shipped world, so the factor is 1. `values` is
    // the product over the --vary options: one of 2 values and one of 3 count as 6.
    const std::size_t worlds = request_.worlds.empty() ? 1 : request_.worlds.size();
    const std::pair<long double, const char*> factors[] = {
        {static_cast<long double>(experiments_.size()), "controller"},
        {static_cast<long double>(worlds), "world"},
        {values, "value"},
        {static_cast<long double>(startsPerWorld_), "start"},
        {static_cast<long double>(seedCount_), "seed"}};
    // For example, 2 controllers, 1 world, 3 values, 100 starts and 10 seeds are 6000 runs, and
    // `how` reads "2 controllers x 1 world x 3 values x 100 starts x 10 seeds".
    long double runs = 1;
    std::string how;
    for (const auto& [count, what] : factors) {
        runs *= count;
        how += (how.empty() ? "" : " x ") + text(count) + " " + what + (count == 1 ? "" : "s");
    }
    if (runs > static_cast<long double>(mostRuns)) {
        throw UsageError("the sweep would be " + text(runs) + " runs (" + how + "), beyond the " +
                         std::to_string(mostRuns) +
                         " a sweep may plan; sweep fewer starts, seeds or values at a time");
    }
}

std::string SweepPlan::controllers_text() const {
    std::string text;
    for (const auto& name : request_.controllers) {
        text += (text.empty() ? "" : ",") + name;
    }
    return text;
}

// The file with each combination of the varied values, each edit loaded at once so that a
// value its reader refuses is named with its option.
void SweepPlan::plan_worlds(const Experiment& experiment, const WorldFile& file) {
    // Asked of the file as it stands and again after each varied value, since an edit may bring in
    // something that is not modelled; `by` tells in the message which of the two it was.
    const auto refuse_if_strict = [&](const pucksim::WorldDescription& world,
                                      const std::string& by) {
        if (request_.strict) {
            try {
                pucksim::refuse_not_modelled(world, by);
            } catch (const pucksim::InputError& error) {
                throw UsageError(error.what());
            }
        }
    };
    pucksim::WorldDescription original;
    try {
        // Parsed unedited first, so that an error of the file itself is a RunnerError about the
        // file. A parse that fails after an edit below can then be put down to the value.
        original = pucksim::parse_world_file(file.text, file.path.string());
    } catch (const pucksim::InputError& error) {
        throw RunnerError(error.what());
    }
    refuse_if_strict(original, "--strict");
    if (request_.robot) {
        refuse_robot(*request_.robot, file, original);
    }
    std::size_t variants = 1;
    for (const auto& variation : request_.vary) {
        variants *= variation.values.size();
        // Tested after each factor, so the product is refused as soon as it passes the limit and
        // does not grow on through the options that are left.
        if (variants > mostVariants) {
            throw UsageError("--vary: more than " + std::to_string(mostVariants) +
                             " combinations of the values varied");
        }
    }
    // Every planned world is held whole, text and all.
    if (variants * (file.text.size() + 1) > mostWorldBytes - std::min(mostWorldBytes, heldBytes_)) {
        throw UsageError("--vary: the worlds varied from '" + file.shown + "' would be " +
                         std::to_string(variants) + " copies of its " +
                         std::to_string(file.text.size()) + " bytes, beyond the " +
                         std::to_string(mostWorldBytes >> 20) +
                         " MiB a sweep's worlds may hold together; vary fewer values");
    }
    heldBytes_ += variants * (file.text.size() + 1);
    for (std::size_t v = 0; v < variants; ++v) {
        PlannedWorld world{&experiment, file.shown, file.path,      file.text, {}, original,
                           {},          false,      request_.robot, {},        {}};
        // `v` is read as a number whose digits pick the values, the last option changing fastest;
        // `below` is how many combinations the later options make. With options of 2 and 3 values,
        // v = 4 gives 4 / 3 = 1, the second value of the first option, then the rest 1 over 1, the
        // second value of the other.
        for (std::size_t j = 0, rest = v; j < request_.vary.size(); ++j) {
            const Variation& variation = request_.vary[j];
            std::size_t below = 1;
            for (std::size_t k = j + 1; k < request_.vary.size(); ++k) {
                below *= request_.vary[k].values.size();
            }
            FieldSetting setting = variation.target;
            setting.value = variation.values[rest / below];
            rest %= below;
            const std::string shown = "--vary " + excerpt(variation.given);
            // The edits build on one another: each is made in the text the one before left, so the
            // last text holds all the values and `description` is parsed from it. Without --vary
            // the loop does not run, and the world keeps the file's text and `original`.
            world.text = set_field(world.text, file.shown, setting, shown);
            try {
                world.description =
                    pucksim::parse_world_file(world.text, file.shown, file.path.string());
            } catch (const pucksim::InputError& error) {
                throw UsageError(shown + ": the value " + excerpt(setting.value) + ": " +
                                 error.what());
            }
            refuse_if_strict(world.description, shown + " with --strict");
            world.values.push_back(setting.value);
        }
        refuse_moved_robot(original, world);
        plan_crew(world);
        worlds_.push_back(std::move(world));
    }
}

// A world whose robots name several controllers runs them all, as `run --world` does, each
// robot's controller of the sweep's kind, so that every row has the same columns.
void SweepPlan::plan_crew(PlannedWorld& world) const {
    const auto& robots = world.description.robots;
    std::vector<PlannedWorld::Member> crew;
    for (std::size_t i = 0; i < robots.size(); ++i) {
        const std::string& controller = robots[i].controller;
        // A robot without a controller stays in the world but is not of the crew.
        if (controller.empty() || controller == "<none>") {
            continue;
        }
        if (controller == "<extern>") {
            throw UsageError("world file '" + world.shown + "': robot '" + robots[i].name +
                             "' waits for a controller started by hand; a sweep starts "
                             "every controller itself");
        }
        const Experiment* experiment = nullptr;
        try {
            experiment = &controller_of_robot(controller, world.path);
        } catch (const RunnerError& error) {
            throw UsageError("world file '" + world.shown + "': robot '" + robots[i].name +
                             "': " + error.what());
        }
        if (experiment->kind != world.experiment->kind) {
            throw UsageError("world file '" + world.shown + "': robot '" + robots[i].name +
                             "' runs " + controller + ", measured otherwise than " +
                             std::string(world.experiment->controller) +
                             "; a sweep runs together robots of one kind of controller");
        }
        crew.push_back({i, experiment});
    }
    // With one driven robot or none, `crew` stays empty, and robots_of and robot_of fall back to
    // the swept robot.
    if (crew.size() < 2) {
        return;
    }
    const pucksim::Robot& self = swept_robot(world);
    // Both sides refer to robots of this same description, so equal addresses mean the same robot.
    // draw_crew_starts relies on the outcome: it finds the swept robot in the crew to place it
    // first.
    if (std::none_of(crew.begin(), crew.end(),
                     [&](const auto& m) { return &robots[m.robot] == &self; })) {
        throw UsageError("--robot " + excerpt(self.name) + ": in world file '" + world.shown +
                         "' it stands uncontrolled while the others run together");
    }
    if (experiments_.size() > 1) {
        throw UsageError("world file '" + world.shown +
                         "' runs its robots together, each with its own controller; sweep "
                         "it with one controller");
    }
    // draw_crew_starts works on one planned world, while a second --world or a --vary may make
    // several. With --robot the starts are drawn for that robot alone and the others keep their
    // places, so several worlds are allowed.
    if (request_.starts != 0 && !request_.robot &&
        (request_.worlds.size() > 1 || !request_.vary.empty())) {
        throw UsageError("world file '" + world.shown +
                         "' runs its robots together, and starts drawn for all of them are "
                         "drawn in one world: give one --world and no --vary, or --robot NAME "
                         "to draw them for that robot");
    }
    world.crew = std::move(crew);
}

// A robot that --vary moves must stand where run's --start would let it: else its runs
// would begin inside a wall or off the floor. One the world itself places is its author's.
void SweepPlan::refuse_moved_robot(const pucksim::WorldDescription& original,
                                   const PlannedWorld& world) const {
    // Drawn starts take the place of the robot's own, and draw_starts tests each of them, so there
    // is nothing to test here.
    if (request_.starts != 0 || request_.vary.empty()) {
        return;
    }
    const auto controller = world.experiment->controller;
    const auto& self = swept_robot(world);
    const auto& before = pucksim::choose_robot(original, world.robot, controller);
    // Exact equality is enough: an edit elsewhere leaves the numbers of the place as they were,
    // and they parse to the same doubles. Varying the heading alone is no move.
    if (self.translation == before.translation) {
        return;
    }
    const std::string refused = pucksim::refused_start(
        world.description, self, pucksim::to_floor(self.translation, world.description.frame),
        world.shown);
    if (!refused.empty()) {
        std::string given;
        for (const auto& variation : request_.vary) {
            given += (given.empty() ? "" : " ") + ("--vary " + excerpt(variation.given));
        }
        std::string values;
        for (const auto& value : world.values) {
            values += (values.empty() ? "" : ", ") + excerpt(value);
        }
        throw UsageError(given + ": with " + values + " the robot stands " + refused);
    }
}

// Every world of the sweep has the same starts: the same places and headings on the floor,
// each in its own frame. Each is drawn in the frame of the first world, whose axes --x,
// --y, --z and --heading name, and taken only where it is clear in every world.
void SweepPlan::plan_starts() {
    for (auto& world : worlds_) {
        if (!request_.seeds && world.description.randomSeed == -1) {
            throw UsageError("world file '" + world.shown +
                             "' draws its seed from the clock (randomSeed -1), and the sweep "
                             "would not repeat; give --seeds A..B");
        }
        world.drawn = request_.starts != 0;
        // The place is taken as the world's text has it, not rounded to the grid as drawn starts
        // are.
        if (request_.starts == 0) {
            const auto& robot = swept_robot(world);
            const auto at = pucksim::to_floor(robot.translation, world.description.frame);
            world.starts.push_back({at.x, at.second, robot.heading});
        }
    }
    if (request_.starts != 0) {
        draw_starts();
        // Has to follow draw_starts, since it goes through the starts drawn there for the swept
        // robot. With --robot the rest of the crew stays where the world puts it, and crewStarts
        // stays empty.
        if (worlds_.size() == 1 && !worlds_.front().crew.empty() && !request_.robot) {
            draw_crew_starts();
        }
    }
}

// Each start a start per robot of the crew, drawn one after the other, each clear of those
// drawn before it as of everything else; the robot swept keeps the start drawn for it.
void SweepPlan::draw_crew_starts() {
    PlannedWorld& world = worlds_.front();
    const Frame frame = world.description.frame;
    const bool enu = frame == Frame::enu;
    const Range ra = draw_range(request_.x, world, true, "--x");
    const Range rb = draw_range(enu ? request_.y : request_.z, world, false, enu ? "--y" : "--z");
    const Range rh = request_.heading.value_or(Range{-pi, pi});
    // The second number sets this engine apart from the one in draw_starts, which has 0 there.
    // With the same pair both would yield the same numbers, and the first places tried for the
    // crew would repeat those of the swept robot.
    std::seed_seq seeds{request_.drawSeed, std::uint64_t{1}};
    std::mt19937_64 engine(seeds);
    const auto& crew = world.crew;
    const pucksim::Robot& self = swept_robot(world);
    for (std::size_t s = 0; s < world.starts.size(); ++s) {
        // The crew's robots not yet placed stand nowhere near.
        pucksim::WorldDescription placed = world.description;
        // The copy is fresh for each start, so nothing is left over from the one before. A robot
        // of the crew still waiting its turn would otherwise be in the way at the place its file
        // gives it. Robots outside the crew are not moved.
        for (const auto& member : crew) {
            placed.robots[member.robot].translation = pucksim::to_world(
                pucksim::to_plane(pucksim::FloorPoint{1e9, 1e9}, frame), 0.0, frame);
        }
        std::vector<Start> starts(crew.size());
        const auto place = [&](std::size_t k, const Start& start) {
            auto& robot = placed.robots[crew[k].robot];
            robot.translation =
                pucksim::to_world(pucksim::to_plane(start.floor(), frame),
                                  pucksim::height_of(robot.translation, frame), frame);
            starts[k] = start;
        };
        // The swept robot goes first, wherever it comes in the crew: its start is already settled,
        // and the others must be clear of it.
        for (std::size_t k = 0; k < crew.size(); ++k) {
            if (&world.description.robots[crew[k].robot] == &self) {
                place(k, world.starts[s]);
            }
        }
        for (std::size_t k = 0; k < crew.size(); ++k) {
            if (&world.description.robots[crew[k].robot] == &self) {
                continue;
            }
            bool found = false;
            for (int draw = 0; draw < drawsPerStart && !found; ++draw) {
                // The braces matter: in a braced list the parts are evaluated from left to right,
                // so the three numbers leave the engine in a fixed order. As arguments in
                // parentheses their order would be up to the compiler, and the starts with it.
                const Start start{on_grid(ra.low + (ra.high - ra.low) * uniform(engine)),
                                  on_grid(rb.low + (rb.high - rb.low) * uniform(engine)),
                                  on_grid(rh.low + (rh.high - rh.low) * uniform(engine))};
                const auto& robot = placed.robots[crew[k].robot];
                if (pucksim::blocker_at(placed, robot, pucksim::to_plane(start.floor(), frame))
                        .kind == pucksim::Blocker::Kind::none) {
                    // Moves the robot within `placed`, so that those drawn after it are tested
                    // against its new place.
                    place(k, start);
                    found = true;
                }
            }
            if (!found) {
                throw UsageError("world file '" + world.shown + "': found no start for robot '" +
                                 placed.robots[crew[k].robot].name +
                                 "' clear of the others in start " + std::to_string(s + 1) +
                                 " within the ranges asked for");
            }
        }
        // One entry per start, in the order of world.starts and by member within it, as start_of
        // looks them up.
        world.crewStarts.push_back(std::move(starts));
    }
}

void SweepPlan::draw_starts() {
    PlannedWorld& first = worlds_.front();
    const std::string& shown = first.shown;
    const Frame frame = first.description.frame;
    const bool enu = frame == Frame::enu;
    // The axis refused is the one that is not on the floor: z in ENU, y in the other frames. The
    // ranges below read just the two floor axes, so it would otherwise go unused without a word.
    if (enu ? request_.z.has_value() : request_.y.has_value()) {
        throw UsageError(
            std::string(enu ? "--z" : "--y") + ": the floor of '" + shown + "' is " +
            (enu ? "x-y (ENU); use --x and --y"
                 : "x-z (" + std::string(pucksim::frame_name(frame)) + "); use --x and --z"));
    }
    const Range ra = draw_range(request_.x, first, true, "--x");
    const Range rb = draw_range(enu ? request_.y : request_.z, first, false, enu ? "--y" : "--z");
    const Range rh = request_.heading.value_or(Range{-pi, pi});
    std::seed_seq seeds{request_.drawSeed, std::uint64_t{0}};
    std::mt19937_64 engine(seeds);
    // Given up once the draws so far find too few clear of everything: a floor with no
    // room is refused after some ten thousand draws, not after a thousand per start asked.
    const auto room_left = [&](long long draws) {
        const auto found = static_cast<long long>(first.starts.size());
        // With 500 starts asked for, the first limit is 500,000 draws. The second moves with
        // success: 3 found by draw 13,000 ends the search, while a fourth would extend it to
        // 14,000.
        return draws < static_cast<long long>(drawsPerStart) * request_.starts &&
               draws < static_cast<long long>(drawsPerStart) * (found + earlyStarts);
    };
    std::vector<Start> placed(worlds_.size());
    // Fills `placed` as it goes, with the start in the frame of each world. After a false, the
    // entries are a mix of this draw and earlier ones, so they may be used only after a true.
    const auto clear_everywhere = [&](const Start& drawn) {
        const auto pose = pucksim::to_compass(drawn.floor(), drawn.heading, frame);
        for (std::size_t k = 0; k < worlds_.size(); ++k) {
            const auto& world = worlds_[k].description;
            const auto [at, heading] = pucksim::from_compass(pose, world.frame);
            // A heading turned to another frame, on the grid again: within 0.05 mrad.
            placed[k] = k == 0 ? drawn : Start{at.x, at.second, on_grid(heading)};
            if (pucksim::blocker_at(world, swept_robot(worlds_[k]),
                                    pucksim::to_plane(at, world.frame))
                    .kind != pucksim::Blocker::Kind::none) {
                return false;
            }
        }
        return true;
    };
    for (long long draws = 0; first.starts.size() < startsPerWorld_ && room_left(draws); ++draws) {
        // Separate statements, so that the two floor axes and the heading take their numbers in
        // this order. A draw that is refused still uses up three, so the starts found depend on
        // the worlds as well as on the seed.
        const double a = on_grid(ra.low + (ra.high - ra.low) * uniform(engine));
        const double b = on_grid(rb.low + (rb.high - rb.low) * uniform(engine));
        const double h = on_grid(rh.low + (rh.high - rh.low) * uniform(engine));
        if (clear_everywhere({a, b, h})) {
            // All the worlds gain a start together, so the same index means the same place in
            // each, and run() can use one start count for them all.
            for (std::size_t k = 0; k < worlds_.size(); ++k) {
                worlds_[k].starts.push_back(placed[k]);
            }
        }
    }
    if (first.starts.size() < startsPerWorld_) {
        throw UsageError("world file '" + shown + "': found only " +
                         std::to_string(first.starts.size()) + " of " +
                         std::to_string(startsPerWorld_) +
                         " starts clear of walls, obstacles and lights " +
                         (worlds_.size() > 1 ? "in every world of the sweep " : "") +
                         "within the ranges asked for");
    }
}

PlannedRun SweepPlan::run(std::size_t index) const {
    // The seed changes fastest, then the start, then the world. With 10 seeds and 4 starts, index
    // 57 is seed 7, start 57 / 10 % 4 = 1 and world 57 / 10 / 4 = 1. The index must be below
    // size(), as nothing here checks it.
    const std::size_t seed = index % seedCount_;
    const std::size_t start = index / seedCount_ % startsPerWorld_;
    const PlannedWorld& world = worlds_[index / seedCount_ / startsPerWorld_];
    // The run points at its world inside the plan, so the plan must outlive it. Without --seeds
    // there is one seed, the world's own randomSeed.
    return {index, &world,
            request_.seeds ? request_.seeds->first + static_cast<long long>(seed)
                           : world.description.randomSeed,
            world.starts[start], start};
}

std::vector<std::string> SweepPlan::arguments() const {
    std::vector<std::string> args{controllers_text()};
    for (const auto& world : request_.worlds) {
        args.insert(args.end(), {"--world", world});
    }
    if (request_.seeds) {
        // Where the text given is known it is repeated as it was; otherwise the numbers are
        // written out, a single seed as A..A.
        args.insert(args.end(), {"--seeds", request_.seedsText.empty()
                                                ? std::to_string(request_.seeds->first) + ".." +
                                                      std::to_string(request_.seeds->second)
                                                : request_.seedsText});
    }
    if (request_.starts > 0) {
        args.insert(args.end(),
                    {"--starts", request_.startsText.empty() ? std::to_string(request_.starts)
                                                             : request_.startsText});
    }
    const std::pair<const char*, const std::optional<Range>*> ranges[] = {
        {"--x", &request_.x},
        {"--y", &request_.y},
        {"--z", &request_.z},
        {"--heading", &request_.heading}};
    // Joined with "=", since a range such as -1..1 begins with a dash and would look like an
    // option if it stood alone. A single number comes out as 2..2, which parse_range reads as the
    // same range.
    for (const auto& [option, range] : ranges) {
        if (*range) {
            args.push_back(std::string(option) + "=" + range_text(**range));
        }
    }
    // A draw seed of 1 is left out of the arguments; another one has to be named, as the drawn
    // starts depend on it.
    if (request_.drawSeed != 1) {
        args.insert(args.end(), {"--draw-seed", std::to_string(request_.drawSeed)});
    }
    if (request_.duration) {
        args.insert(args.end(), {"--duration", number_text(*request_.duration)});
    }
    for (const auto& variation : request_.vary) {
        args.insert(args.end(), {"--vary", variation.given});
    }
    if (request_.reach) {
        args.insert(args.end(), {"--reach", number_text(*request_.reach)});
    }
    if (request_.robot) {
        args.insert(args.end(), {"--robot", *request_.robot});
    }
    return args;
}

}  // namespace runner
