// A sweep's plan: which runs it is made of (controllers x worlds x starting poses x
// seeds), each numbered, so that a shard or a merge finds the same runs in the same order anywhere.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/experiments.hpp"
#include "common/world_edit.hpp"
#include "measures/measures.hpp"
#include "pucksim/world.hpp"

namespace runner {

// Far beyond what one machine or cluster sweeps, and small enough that a plan's count of
// runs stays exact.
inline constexpr int mostStarts = 1'000'000;
inline constexpr unsigned long long mostSeeds = 1'000'000;
// A plan's runs, every controller, world, value, start and seed together. Each is held a
// few dozen bytes (where its row and track lie, its number in the shard's list), so a plan
// of this many holds about half a GiB, and its results.csv comes to some 2 GB; a larger
// study is several sweeps.
inline constexpr unsigned long long mostRuns = 10'000'000;
// Beyond this a job array is more than a cluster schedules; merging reads every shard.
inline constexpr std::size_t mostShards = 1024;
// --reach: any floor a sweep draws on is within this.
inline constexpr double mostReach = 1000;
// Each combination of varied values is a world the plan holds whole, text and all.
inline constexpr std::size_t mostVariants = 10'000;
// What the worlds of a plan (every varied copy of every file, for every controller) may
// hold together.
inline constexpr std::size_t mostWorldBytes = std::size_t{256} << 20;

// A closed interval; a single value is a range of one.
struct Range {
    double low = 0;
    double high = 0;
};

// A start on the floor: the world's two ground coordinates (ENU x y, NUE and EUN x z), as
// PUCKSIM_START takes them, and the heading about the up axis.
struct Start {
    double a = 0;
    double b = 0;
    double heading = 0;
    pucksim::FloorPoint floor() const { return {a, b}; }
};

// --vary NODE.FIELD=VALUES: a field of one node of the world set to each value in turn.
struct Variation {
    std::string given;    // NODE.FIELD=VALUES as the option was given
    FieldSetting target;  // its value unused
    std::vector<std::string> values;
    // Its column in results.csv: NODE.FIELD.
    std::string column() const { return target.node + "." + target.field; }
};

// What the user asked for, as the sweep command's options say it.
struct SweepRequest {
    // One or more, of one kind of experiment (their runs have the same measures); each
    // runs from the same starts.
    std::vector<std::string> controllers;
    std::vector<std::string> worlds;  // as given; none: each controller's shipped world
    std::optional<std::pair<long long, long long>> seeds;  // inclusive; none: the world's own
    int starts = 0;  // 1 to mostStarts; 0: the world's own pose
    // --seeds and --starts as given, so that the sweep's command says them as its user did.
    std::string seedsText, startsText;
    std::optional<Range> x, y, z, heading;
    std::uint64_t drawSeed = 1;  // of the starting poses
    std::optional<double> duration;
    std::vector<Variation> vary;  // the worlds' runs are every combination of their values
    std::optional<double> reach;  // --reach R: results.csv says which runs came within R
    // --robot NAME: the robot of a world of several that is swept; none: the first that
    // names the controller, as a run takes it.
    std::optional<std::string> robot;
    // --strict: a world that holds what is not modelled is refused. Not among the plan's
    // arguments: it changes which worlds are taken, not the runs of one.
    bool strict = false;
};

// A world file as the sweep read it, once.
struct WorldFile {
    std::string shown;  // as the CSV names it: as given, or worlds/NAME.wbt
    std::filesystem::path path;
    std::string text;
    std::string digest;  // content_digest() of the text
};

// A world file, as one controller runs in it, with one value of each varied field.
struct PlannedWorld {
    const Experiment* experiment;  // whose controller runs in it
    std::string shown;             // of its file
    std::filesystem::path path;
    std::string text;                 // what its runs load
    std::vector<std::string> values;  // one per variation, in the order of the request
    pucksim::WorldDescription description;
    std::vector<Start> starts;  // one per start of the plan: drawn, or the world's own
    bool drawn = false;
    std::optional<std::string> robot;  // --robot
    // Where its robots run together, each with its controller: every one of them, in the
    // world's order, the robot swept among them. Empty: the robot swept runs alone.
    struct Member {
        std::size_t robot;  // its index in the world
        const Experiment* experiment;
    };
    std::vector<Member> crew;
    // Where starts are drawn for every robot of the crew: each start's, a start per member.
    std::vector<std::vector<Start>> crewStarts;
};

// The robot whose controller a run of `world` runs, from the starts drawn for it.
const pucksim::Robot& swept_robot(const PlannedWorld& world);

struct PlannedRun {
    std::size_t index;
    const PlannedWorld* world;
    long long seed;
    Start start;  // of the robot swept
    std::size_t startIndex = 0;
};

// The robots a run's rows are of: its crew, or the robot swept alone.
std::size_t robots_of(const PlannedRun& run);
// Robot `member` of the run: where it starts (the robot swept from the run's start, the
// others where the world puts them), and whether it is the one swept.
const pucksim::Robot& robot_of(const PlannedRun& run, std::size_t member);
Start start_of(const PlannedRun& run, std::size_t member);
bool swept(const PlannedRun& run, std::size_t member);

class SweepPlan {
  public:
    // Loads the worlds and draws the starts; throws UsageError naming a bad option, or
    // one that the world cannot satisfy, and RunnerError for a world that does not load.
    explicit SweepPlan(SweepRequest request);

    const SweepRequest& request() const { return request_; }
    // The first controller's: every controller's runs are measured alike (one kind).
    const Experiment& experiment() const { return *experiments_.front(); }
    const std::vector<const Experiment*>& experiments() const { return experiments_; }
    // Every column of results.csv after the status but the digest, in order.
    const std::vector<Measure>& measures() const { return measures_; }
    // The controllers, apart by commas, as the sweep command takes them.
    std::string controllers_text() const;
    // Every world file, each once, whichever controllers run in it.
    const std::vector<WorldFile>& files() const { return files_; }
    const std::vector<PlannedWorld>& worlds() const { return worlds_; }
    // Whether its worlds run their robots together: a row per robot, with a column robot.
    bool together() const { return !worlds_.empty() && !worlds_.front().crew.empty(); }
    std::size_t size() const { return worlds_.size() * startsPerWorld_ * seedCount_; }
    std::size_t starts_per_world() const { return startsPerWorld_; }
    std::size_t seed_count() const { return seedCount_; }
    // Runs are ordered controller by controller, world by world (each file's varied values
    // in turn, the first varied field's the slowest), start by start, seed by seed.
    PlannedRun run(std::size_t index) const;
    double duration() const { return request_.duration.value_or(60.0); }

    // The options that make this plan, one per item, as `sweep` takes them: the same
    // arguments give the same plan on any machine.
    std::vector<std::string> arguments() const;

  private:
    void read_experiments();
    void refuse_too_many_runs() const;
    void plan_worlds(const Experiment& experiment, const WorldFile& file);
    void plan_crew(PlannedWorld& world) const;
    void refuse_moved_robot(const pucksim::WorldDescription& original,
                            const PlannedWorld& world) const;
    void plan_starts();
    void draw_starts();
    void draw_crew_starts();

    SweepRequest request_;
    std::vector<const Experiment*> experiments_;
    std::vector<Measure> measures_;
    std::vector<WorldFile> files_;
    std::vector<PlannedWorld> worlds_;
    std::size_t heldBytes_ = 0;  // of the worlds planned so far
    std::size_t startsPerWorld_ = 1;
    std::size_t seedCount_ = 1;
};

// The world file's bytes and their digest; throws RunnerError when it cannot be read.
WorldFile read_world_file(const std::string& shown, const std::filesystem::path& path);

// Parses "A..B" or "A" (seeds as --seed reads one, at most mostSeeds of them); throws
// UsageError naming `option`.
Range parse_range(const std::string& option, const std::string& text);
std::pair<long long, long long> parse_seeds(const std::string& text);
// "I/N" with 1 <= I <= N <= mostShards.
std::pair<std::size_t, std::size_t> parse_shard(const std::string& text);

// The value on the grid starts are drawn on, 0.1 mm and 0.1 mrad, so that their text is
// short and repeats them exactly.
double on_grid(double value);

// Shortest text that reads back to the same double: what PUCKSIM_START and the CSV get.
std::string number_text(double value);

}  // namespace runner
