// The pucksim runner end to end: real controllers in their shipped worlds, charts
// rendered by Octave, the arena picture, and the messages for what goes wrong.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "experiments.hpp"
#include "run_program.hpp"

namespace {

namespace fs = std::filesystem;
using testing_support::bin_dir;
using testing_support::ProgramResult;
using testing_support::ProgramRun;
using testing_support::read_file;
using testing_support::run_program;
using testing_support::TempDir;
using testing_support::write_file;

ProgramResult runner(const std::vector<std::string>& arguments, const fs::path& directory) {
    return run_program(ProgramRun{bin_dir() / "pucksim-runner", arguments, directory, {}});
}

bool non_empty_png(const fs::path& file) {
    return fs::exists(file) && fs::file_size(file) > 1000 && read_file(file).substr(1, 3) == "PNG";
}

}  // namespace

namespace runner {
void PrintTo(const Experiment& e, std::ostream* os) {
    *os << e.controller;
}
}  // namespace runner

namespace {

class Experiment : public ::testing::TestWithParam<runner::Experiment> {};

TEST_P(Experiment, RunsInItsWorldAndLeavesChartsArenaAndSummary) {
    const auto& e = GetParam();
    TempDir dir;
    const auto result = runner({"run", std::string(e.controller), "--out", "out"}, dir.path());
    ASSERT_EQ(result.exitStatus, 0) << result.err << result.out;
    const fs::path out = dir / "out";
    for (int n = 1; n <= e.figures; ++n) {
        const auto figure = out / ("figure" + std::to_string(n) + ".png");
        EXPECT_TRUE(non_empty_png(figure)) << figure;
        EXPECT_NE(result.out.find("figure" + std::to_string(n) + ".png"), std::string::npos);
    }
    EXPECT_FALSE(fs::exists(out / ("figure" + std::to_string(e.figures + 1) + ".png")));
    EXPECT_TRUE(non_empty_png(out / "arena.png"));
    EXPECT_GT(fs::file_size(out / "trace.txt"), 0u);
    for (const std::string_view file : {"trace.txt", "track.csv", "arena.png", e.log.data()}) {
        EXPECT_NE(result.out.find(file), std::string::npos) << file << " in\n" << result.out;
    }
    EXPECT_NE(result.out.find("control steps    1875"), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find("stopped in step") != std::string::npos, e.stopsItself) << result.out;
}

INSTANTIATE_TEST_SUITE_P(Shipped, Experiment, ::testing::ValuesIn(runner::experiments()),
                         [](const auto& info) { return std::string(info.param.controller); });

TEST(Runner, AllRunsEveryExperimentIntoItsOwnDirectoryWithOneTable) {
    TempDir dir;
    const auto result = runner({"run", "--all", "--duration", "10", "--out", "all"}, dir.path());
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    for (const auto& e : runner::experiments()) {
        const std::string controller(e.controller);
        EXPECT_TRUE(non_empty_png(dir / "all" / controller / "figure1.png")) << controller;
        EXPECT_NE(result.out.find(controller + " "), std::string::npos);
    }
    EXPECT_NE(result.out.find("RT factor"), std::string::npos);
}

TEST(Runner, PlotsALogMadeElsewhere) {
    TempDir dir;
    write_file(dir / "replay.csv", "gps[0], left wheel sensor\n0, 0\n0.001, 0.05\n0.002, 0.1\n");
    const auto made = run_program(ProgramRun{bin_dir() / "line_counts",
                                             {},
                                             dir.path(),
                                             {{"PUCKSIM_REPLAY", (dir / "replay.csv").string()}}});
    ASSERT_EQ(made.exitStatus, 0) << made.err;
    const auto result = runner({"plot", "Robot.m"}, dir.path());
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_TRUE(non_empty_png(dir / "figure1.png"));
    EXPECT_NE(result.out.find("figure1.png"), std::string::npos);
}

TEST(Runner, MistakesGetOneMessageAndAFailingStatusAndKeepWhatWasWritten) {
    TempDir dir;
    write_file(dir / "broken.wbt", "#VRML_SIM R2023b utf8\nWorldInfo { basicTimeStep }\n");
    write_file(dir / "half.m", "A = [\n1 , 2 , 3 \n");
    const struct {
        std::vector<std::string> arguments;
        const char* message;
    } cases[] = {
        {{"run", "vehicle_sideways"},
         "unknown controller 'vehicle_sideways'; expected one of "
         "vehicle_divisive"},
        {{"run", "line_counts", "--world", "missing.wbt"}, "missing.wbt"},
        {{"run", "line_counts", "--world", "broken.wbt", "--out", "b"}, "broken.wbt', line 2"},
        {{"plot", "half.m"}, "the log 'half.m' draws no figure: its data matrix is not closed"},
        {{"plot", "absent.m"}, "no log 'absent.m' to plot"},
        {{"run"}, "run needs a controller"},
    };
    for (const auto& c : cases) {
        const auto result = runner(c.arguments, dir.path());
        EXPECT_NE(result.exitStatus, 0) << c.message;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    }
    EXPECT_EQ(read_file(dir / "half.m"), "A = [\n1 , 2 , 3 \n");
}

}  // namespace
