// A world that holds what pucksim does not model: its run names it in the summary and on
// the page, and --strict (or PUCKSIM_STRICT=1 for a controller run by hand) refuses it,
// status 2, with the list, before anything is written.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "run_program.hpp"

namespace {

namespace fs = std::filesystem;
using namespace testing_support;
using testing_support::runner;

const std::string notModelled =
    "#VRML_SIM R2023b utf8\nWorldInfo { }\nRectangleArena { floorSize 2 2 }\n"
    "PointLight { location 0.45 0.15 0.03 intensty 0.4 }\nMyOwnWall { }\nMyOwnWall { }\n"
    "E-puck { controller \"vehicle_crossed\" turretSlot [ GPS { name \"gps\" } Compass { name "
    "\"comp1\" } ] }\n";

// Two entries stand for three things, since the second wall is folded into "and 1 more". The last
// entry has no newline, so each message that uses the list adds its own.
const std::string list =
    "  PointLight.intensty (line 4) is not a field of PointLight; did you mean intensity? It "
    "is ignored\n"
    "  MyOwnWall (line 5, and 1 more) is not modelled: robots pass through it";

TEST(Strict, AWorldNotModelledIsNamedInTheRunAndRefusedByStrict) {
    TempDir dir;
    write_file(dir / "w.wbt", notModelled);
    // Without --strict the same world still runs to the end with status 0, and the three places
    // that name what was left out can be checked.
    const auto named = runner(
        {"run", "vehicle_crossed", "--world", "w.wbt", "--duration", "1", "--no-png", "--out", "r"},
        dir.path());
    ASSERT_EQ(named.exitStatus, 0) << named.err;
    EXPECT_NE(named.out.find("\nnot modelled     3 things (PointLight.intensty, MyOwnWall x2)\n"),
              std::string::npos)
        << named.out;
    EXPECT_NE(named.err.find("line 5: MyOwnWall (and 1 more) is not modelled"), std::string::npos)
        << named.err;
    const std::string page = read_file(dir / "r" / "index.html");
    // The page holds the sentences of the list without their indent, as a JSON array, while stderr
    // puts the line number first.
    EXPECT_NE(page.find("\"notModelled\":[\"PointLight.intensty (line 4) is not a field of "
                        "PointLight; did you mean intensity? It is ignored\",\"MyOwnWall (line 5, "
                        "and 1 more) is not modelled: robots pass through it\"]"),
              std::string::npos);
    EXPECT_NE(page.find("[\"not modelled\",\"3 things (PointLight.intensty, MyOwnWall x2)\"]"),
              std::string::npos);

    // The world is given as w.wbt, yet the runner's message names it by its full path under the
    // temporary directory. The controller run by hand repeats the name as it was given.
    const std::string refused = "world file '" + (dir / "w.wbt").string() +
                                "' holds 3 things pucksim does not model, and --strict refuses "
                                "such a world:\n" +
                                list + "\n";
    const struct {
        const char* what;
        std::vector<std::string> arguments;
    } strict[] = {
        {"a run", {"run", "vehicle_crossed", "--world", "w.wbt", "--strict", "--out", "s"}},
        {"a sweep",
         {"sweep", "vehicle_crossed", "--world", "w.wbt", "--strict", "--starts", "2", "--out",
          "s"}},
    };
    for (const auto& c : strict) {
        const auto result = runner(c.arguments, dir.path());
        EXPECT_EQ(result.exitStatus, 2) << c.what << result.err;
        // The whole of stderr is compared, so one extra warning or progress line would fail here.
        EXPECT_EQ(result.err, "pucksim: " + refused) << c.what;
        EXPECT_FALSE(fs::exists(dir / "s")) << c.what;
    }

    // By hand: the controller refuses the world before its main, as for any input refused.
    const auto byHand =
        run_program(ProgramRun{bin_dir() / "vehicle_crossed",
                               {},
                               dir.path(),
                               {{"PUCKSIM_WORLD", "w.wbt"}, {"PUCKSIM_STRICT", "1"}}});
    EXPECT_EQ(byHand.exitStatus, 2);
    EXPECT_NE(byHand.err.find("pucksim: world file 'w.wbt' holds 3 things pucksim does not "
                              "model, and PUCKSIM_STRICT=1 refuses such a world:\n" +
                              list + "\n"),
              std::string::npos)
        << byHand.err;
    EXPECT_FALSE(fs::exists(dir / "Tavrel_Test_2.m")) << "nothing written";
    // No world is named this time, so the refusal has to come from the value of PUCKSIM_STRICT
    // itself.
    const auto bad = run_program(
        ProgramRun{bin_dir() / "vehicle_crossed", {}, dir.path(), {{"PUCKSIM_STRICT", "yes"}}});
    EXPECT_EQ(bad.exitStatus, 2);
    EXPECT_NE(bad.err.find("PUCKSIM_STRICT='yes': expected 1 or 0"), std::string::npos) << bad.err;
}

// A shipped world holds nothing of the kind: --strict runs it as ever.
TEST(Strict, AShippedWorldRunsAsEver) {
    TempDir dir;
    const auto run =
        runner({"run", "line_counts", "--strict", "--no-png", "--out", "r"}, dir.path());
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    // The summary drops the row altogether when there is nothing to name, instead of showing a
    // count of 0.
    EXPECT_EQ(run.out.find("not modelled"), std::string::npos);
    EXPECT_EQ(run.err, "");
}

}  // namespace
