// --vary: a field of one node of the world set to each of its values in turn, the runs
// every world times value times start times seed, a column per varied field in the
// results, carried by the shards, their merge and the command that repeats a row (run
// --set); and the mistakes in naming the node, the field or the value, one line each.
#include <gtest/gtest.h>

#include <cmath>

#include "sweep_support.hpp"

namespace {

using namespace sweep_testing;

// The words of a command as the page gives it, single quotes taken off.
std::vector<std::string> words_of(const std::string& command) {
    // Starts with one empty word so that words.back() is valid from the first character on. An
    // empty command therefore gives one empty word, not none.
    std::vector<std::string> words(1);
    bool quoted = false;
    for (const char c : command) {
        // A quote mark is dropped and only flips the state, so a quoted piece joins whatever
        // touches it: run --set 'A.b=1 2' gives the three words run, --set and A.b=1 2. Double
        // quotes and backslashes are kept as plain characters, so this suits only commands quoted
        // with single quotes.
        if (c == '\'') {
            quoted = !quoted;
        } else if (c == ' ' && !quoted) {
            // Each space outside quotes opens a new word, so two in a row would leave an empty
            // word between them.
            words.emplace_back();
        } else {
            words.back() += c;
        }
    }
    return words;
}

const std::string twoLights =
    "#VRML_SIM R2023b utf8\nRectangleArena { floorSize 1 1 }\n"
    "DEF LEFT PointLight { location 0.3 0.3 0.03 intensity 0.4 attenuation 0.22 0 1 }\n"
    "PointLight { location 0.3 -0.3 0.03 intensity 0.4 attenuation 0.22 0 1 on FALSE }\n"
    "E-puck { controller \"vehicle_divisive\" turretSlot [ GPS { } Compass { name \"comp1\" } ] "
    "}\n";

// Makes one whole sweep and checks its rows by their position, then uses the same arguments again
// for the shards and for the cluster script. The results in "whole" must exist before the shards
// are compared with them.
TEST(Vary, EachValueOfALightsIntensityRunsFromTheSameStartsAndSeeds) {
    TempDir dir;
    // No --out here: each use adds its own, so one list serves the whole sweep, the shards and the
    // cluster script.
    const std::vector<std::string> sweep = {"sweep",      "vehicle_divisive",
                                            "--vary",     "PointLight.intensity=0.5..2.5:5",
                                            "--starts",   "3",
                                            "--seeds",    "1..2",
                                            "--duration", "20"};
    const auto swept = runner(with(sweep, {"--out", "whole"}), dir.path());
    ASSERT_EQ(swept.exitStatus, 0) << swept.err;
    const auto lines = split_lines(read_file(dir / "whole" / "results.csv"));
    // Pins the place of the varied column as well as its name: after the start's columns and
    // before status.
    EXPECT_TRUE(
        lines.at(0).starts_with("run,controller,world,seed,start_x_m,start_y_m,start_z_m,"
                                "start_heading_rad,PointLight.intensity,status,"))
        << lines[0];
    const auto rows = read_results(dir / "whole" / "results.csv");
    // 5 values times 3 starts times 2 seeds. A wrong count has to end the test here, because
    // values[i / 6] and rows[24] below would otherwise reach past their ends.
    ASSERT_EQ(rows.size(), 30u);
    // The range holds both its ends, so the step is (2.5 - 0.5) / (5 - 1) = 0.5. The cells are
    // compared as text, hence "1" and not "1.0".
    const std::string values[] = {"0.5", "1", "1.5", "2", "2.5"};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // The value changes slowest, then the start, and the seed fastest. Row 13 has 13 / 6 = 2,
        // so value "1.5"; 13 % 2 = 1, so seed 2; and its start is compared with that of row 13 % 6
        // = 1, the same start and seed under the first value.
        EXPECT_EQ(rows[i].at("PointLight.intensity"), values[i / 6]) << i;
        EXPECT_EQ(rows[i].at("seed"), i % 2 == 0 ? "1" : "2");
        // The same starts for every value: the floor is the same.
        EXPECT_EQ(rows[i].at("start_x_m"), rows[i % 6].at("start_x_m"));
        EXPECT_EQ(rows[i].at("start_heading_rad"), rows[i % 6].at("start_heading_rad"));
    }
    // Brighter, the first start's runs end elsewhere.
    EXPECT_NE(rows[0].at("end_x_m") + rows[0].at("end_y_m"),
              rows[24].at("end_x_m") + rows[24].at("end_y_m"));

    // Shards carry it, and merge into the whole sweep's files.
    expect_shards_merge_into(sweep, dir.path(), "whole");
    const auto slurm = runner(with(sweep, {"--slurm", "cluster"}), dir.path());
    ASSERT_EQ(slurm.exitStatus, 0) << slurm.err;
    // The spaces at both ends of the text sought make sure the option stands in the script as a
    // whole word, with the range as it was typed and no quotes around it.
    EXPECT_NE(read_file(dir / "cluster" / "sweep.sbatch")
                  .find(" --vary PointLight.intensity=0.5..2.5:5 "),
              std::string::npos);
}

// A light's place and the arena's size varied together, each row made again by the command
// its page gives: run --set with the row's values.
TEST(Vary, ALightsPlaceAndTheArenasSizeAndEveryRowRepeatsWithSet) {
    TempDir dir;
    // Commas part the values and spaces belong to a value, so each option here gives two values of
    // several numbers. The first --vary changes slowest: 2 places times 2 sizes times 2 starts
    // make 8 rows.
    const auto swept = runner(
        {"sweep", "vehicle_divisive", "--vary", "PointLight.location=0.5 0.2 0.03,0.3 -0.2 0.03",
         "--vary", "RectangleArena.floorSize=1 1,2 2", "--starts", "2", "--duration", "20", "--out",
         "s"},
        dir.path());
    ASSERT_EQ(swept.exitStatus, 0) << swept.err;
    const auto rows = read_results(dir / "s" / "results.csv");
    ASSERT_EQ(rows.size(), 8u);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].at("PointLight.location"), i < 4 ? "0.5 0.2 0.03" : "0.3 -0.2 0.03");
        // Within each block of four rows the first two have the small floor. Its half side is 0.5,
        // so a start may lie at most 0.5 - 0.037 = 0.463 from the middle along x, and on the large
        // floor 0.963. The end is held only to the half side itself.
        const bool small = i % 4 < 2;
        EXPECT_EQ(rows[i].at("RectangleArena.floorSize"), small ? "1 1" : "2 2");
        // Drawn over the floor the row's arena has.
        EXPECT_LE(std::fabs(std::stod(rows[i].at("start_x_m"))), (small ? 0.5 : 1.0) - 0.037);
        EXPECT_LE(std::fabs(std::stod(rows[i].at("end_x_m"))), small ? 0.5 : 1.0);
    }
    const auto commands = page_commands(dir / "s" / "sweep.html");
    // The page must give one command per row in the order of the rows, since commands[i] is
    // matched with rows[i] below.
    ASSERT_EQ(commands.size(), rows.size());
    // Rows 2 and 5 between them use both places, both sizes and both starts: row 2 has the first
    // place, the 2 by 2 floor and the first start, row 5 the second place, the 1 by 1 floor and
    // the second start.
    for (const std::size_t i : {std::size_t{2}, std::size_t{5}}) {
        SCOPED_TRACE(commands[i]);
        // The --set options close the command in the order the --vary options were given. Their
        // values hold spaces, so without the quotes a shell would break them into several words.
        EXPECT_TRUE(commands[i].ends_with(
            " --duration 20 --set 'PointLight.location=" + rows[i].at("PointLight.location") +
            "' --set 'RectangleArena.floorSize=" + rows[i].at("RectangleArena.floorSize") + "'"));
        auto words = words_of(commands[i]);
        // The first word names the program, which runner supplies itself; its arguments begin with
        // the subcommand.
        words.erase(words.begin());
        // A directory for each row keeps the second repeat from writing over the first.
        words.insert(words.end(), {"--no-png", "--out", "again" + std::to_string(i)});
        const auto again = runner(words, dir.path());
        ASSERT_EQ(again.exitStatus, 0) << again.err;
        const auto last =
            split(split_lines(read_file(dir / ("again" + std::to_string(i)) / "track.csv")).back());
        // The last line of the track is where the repeated run ended. The tolerance is half a unit
        // in the sixth decimal, so only a difference of rounding passes.
        EXPECT_NEAR(std::stod(last.at(1)), std::stod(rows[i].at("end_x_m")), 5e-7);
        EXPECT_NEAR(std::stod(last.at(2)), std::stod(rows[i].at("end_y_m")), 5e-7);
        // The run names as its world a file in its own output directory, the one with the values
        // set, and not the world it started from.
        EXPECT_NE(again.out.find("world            " +
                                 (dir / ("again" + std::to_string(i)) / "world.wbt").string()),
                  std::string::npos)
            << again.out;
    }
}

// A DEF name picks one of two nodes of a type.
TEST(Vary, ADefNameNamesOneOfTwoNodes) {
    TempDir dir;
    write_file(dir / "two.wbt", twoLights);
    const auto swept = runner({"sweep", "vehicle_divisive", "--world", "two.wbt", "--vary",
                               "LEFT.on=FALSE,TRUE", "--duration", "10", "--out", "s"},
                              dir.path());
    ASSERT_EQ(swept.exitStatus, 0) << swept.err;
    const auto rows = read_results(dir / "s" / "results.csv");
    ASSERT_EQ(rows.size(), 2u);
    // With the one light that was on put out, there is no light to come near.
    EXPECT_EQ(rows[0].at("closest_m"), "");
    // Rows follow the order in which the values were typed, FALSE before TRUE, so this is the row
    // with LEFT lit.
    EXPECT_NE(rows[1].at("closest_m"), "");
}

// What may be set is what the simulator's reader reads of that node in that world,
// whatever its kind and however deep it lies.
TEST(Vary, EveryFieldTheReaderReadsMayBeSet) {
    TempDir dir;
    // Most of the fields set below are not written in this world, such as beamWidth, mass and the
    // WoodenBox's size, so setting must add a field as well as replace one. Box and P lie inside
    // the Solid, which tests the search below the top level.
    write_file(dir / "spot.wbt",
               "#VRML_SIM R2023b utf8\nRectangleArena { floorSize 1 1 }\n"
               "DEF S SpotLight { location 0.3 0 0.1 direction 0 0 -1 }\n"
               "WoodenBox { translation -0.3 0.3 0.05 }\n"
               "Solid { translation 0.3 -0.3 0.05 boundingObject Box { size 0.1 0.1 0.1 } "
               "physics DEF P Physics { } }\n"
               "E-puck { controller \"vehicle_divisive\" }\n");
    // One second is enough, as only the exit status is looked at. All the settings write to the
    // same directory, so a run must accept one that already holds an earlier run's files.
    const std::vector<std::string> run = {
        "run", "vehicle_divisive", "--no-png", "--duration", "1", "--out", "out"};
    const std::vector<std::string> settings[] = {
        {"--set", "PointLight.color=1 0 0"},
        {"--world", "spot.wbt", "--set", "S.beamWidth=0.3"},
        {"--world", "spot.wbt", "--set", "S.cutOffAngle=0.6"},
        {"--world", "spot.wbt", "--set", "P.mass=2"},
        {"--world", "spot.wbt", "--set", "Box.size=0.2 0.1 0.1"},
        {"--world", "spot.wbt", "--set", "WoodenBox.size=0.1 0.1 0.1"},
    };
    for (const auto& setting : settings) {
        SCOPED_TRACE(joined(setting));
        const auto result = runner(with(run, setting), dir.path());
        EXPECT_EQ(result.exitStatus, 0) << result.err;
    }
}

// A table of commands that must be refused, each run in the same directory and held to the same
// four checks: exit status 2, one line of error, the expected text in it, and no change on disk.
TEST(Vary, AMistakeIsOneLineNamingWhatWasFound) {
    TempDir dir;
    write_file(dir / "two.wbt", twoLights);
    write_file(dir / "dark.wbt", "#VRML_SIM R2023b utf8\nRectangleArena { }\nE-puck { }\n");
    // A box of the library takes its own mass, not a Physics node's.
    write_file(dir / "boxed.wbt",
               "#VRML_SIM R2023b utf8\nRectangleArena { }\n"
               "WoodenBox { translation 0.3 0.3 0.05 physics DEF P Physics { } }\nE-puck { }\n");
    // Nine hundred copies of a megabyte would not fit what a sweep's worlds may hold.
    write_file(dir / "large.wbt", twoLights.substr(0, twoLights.find("PointLight { ")) + "# " +
                                      std::string(1 << 20, 'x') + "\nE-puck { }\n");
    const std::string shipped = "world file 'worlds/vehicle_divisive.wbt'";
    // Begins with a space because it is joined straight on to the quoted value.
    const std::string oneValue =
        " is not one value in the world file's syntax; expected numbers, a string in quotes, "
        "TRUE, FALSE, a node or [ ... ]";
    const std::vector<std::string> sweep = {"sweep", "vehicle_divisive", "--out", "out"};
    const std::vector<std::string> run = {"run", "vehicle_divisive", "--no-png", "--out", "out"};
    const struct {
        std::vector<std::string> arguments;
        // Looked for anywhere in the error, so it may be only a part of the line, as in the case
        // that stops at "900 copies of its". In the case ending in "# moved" the argument has 20 +
        // 14 + 8 = 42 bytes and is quoted cut after 40, with its full length beside it.
        std::string message;
    } cases[] = {
        {with(sweep, {"--vary", "PointLight.colour=1"}),
         "--vary 'PointLight.colour=1': the PointLight (line 23 of " + shipped +
             ") has no field 'colour' that is read here; its fields: ambientIntensity, "
             "attenuation, color, intensity, location, on"},
        {with(sweep, {"--vary", "Lamp.on=FALSE,TRUE"}),
         "--vary 'Lamp.on=FALSE,TRUE': no node 'Lamp' in " + shipped +
             ", neither a DEF name (it has none) nor a node type (it has Compass, E-puck, GPS, "
             "PointLight, RectangleArena, TexturedBackground, Viewpoint, WorldInfo)"},
        {with(sweep, {"--world", "two.wbt", "--vary", "PointLight.intensity=1"}),
         "--vary 'PointLight.intensity=1': 2 PointLight nodes in world file 'two.wbt' (lines 3, "
         "4); give the one meant a DEF name and name it by that"},
        {with(sweep, {"--world", "dark.wbt", "--vary", "PointLight.intensity=1"}),
         "--vary 'PointLight.intensity=1': no node 'PointLight' in world file 'dark.wbt'"},
        {with(sweep, {"--vary", "PointLight.intensity=1,-1"}),
         "--vary 'PointLight.intensity=1,-1': the value '-1': " + shipped +
             ", line 25, column 13: PointLight.intensity: expected an intensity from 0 to "
             "1000000"},
        {with(sweep, {"--vary", "PointLight.location=1 2"}),
         "--vary 'PointLight.location=1 2': the value '1 2': " + shipped +
             ", line 24, column 12: PointLight.location: expected 3 numbers, found 2 numbers"},
        {with(sweep, {"--vary", "RectangleArena.floorSize=1 1,1"}),
         "--vary 'RectangleArena.floorSize=1 1,1': the value '1': " + shipped +
             ", line 21, column 13: RectangleArena.floorSize: expected 2 numbers, found 1 "
             "number"},
        {with(sweep, {"--vary", "PointLight.intensity=abc"}),
         "--vary 'PointLight.intensity=abc': 'abc'" + oneValue},
        {with(sweep, {"--vary", "PointLight.intensity=1 on FALSE"}),
         "--vary 'PointLight.intensity=1 on FALSE': '1 on FALSE'" + oneValue},
        {with(sweep, {"--vary", "PointLight.intensity=0..1:1"}),
         "--vary 'PointLight.intensity=0..1:1': expected A..B:N, N numbers from A to B with N "
         "from 2 to 1000"},
        {with(sweep, {"--world", "large.wbt", "--vary", "LEFT.intensity=0.5..2.5:900"}),
         "--vary: the worlds varied from 'large.wbt' would be 900 copies of its"},
        {with(sweep, {"--vary", "PointLight.intensity=1,,2"}),
         "--vary 'PointLight.intensity=1,,2': an empty value; expected VALUE,VALUE,... or A..B:N"},
        {with(sweep, {"--vary", "PointLight=1"}),
         "--vary 'PointLight=1': expected NODE.FIELD=VALUE: a DEF name or node type, one of its "
         "fields, and a value in the world file's syntax"},
        {with(sweep, {"--vary", "PointLight.intensity=1", "--vary", "PointLight.intensity=2"}),
         "--vary 'PointLight.intensity=2': PointLight.intensity is varied twice; give all its "
         "values in one --vary"},
        {with(run, {"--world", "boxed.wbt", "--set", "P.mass=2"}),
         "--set 'P.mass=2': the Physics (line 3 of world file 'boxed.wbt') has no field 'mass' "
         "that is read here; its fields: none"},
        {with(run, {"--set", "PointLight.colour=1"}),
         "--set 'PointLight.colour=1': the PointLight (line 23 of " + shipped +
             ") has no field 'colour' that is read here"},
        {with(run, {"--set", "PointLight.intensity=-1"}),
         "--set 'PointLight.intensity=-1': the value '-1': " + shipped +
             ", line 25, column 13: PointLight.intensity: expected an intensity"},
        {with(run, {"--set", "WorldInfo.coordinateSystem=ENU"}),
         "--set 'WorldInfo.coordinateSystem=ENU': 'ENU'" + oneValue},
        // A comment would hide the rest of the line the value goes into; in a string, a
        // '#' is the string's.
        {with(run, {"--set", "PointLight.location=0.45 0.15 0.03 # moved"}),
         "--set 'PointLight.location=0.45 0.15 0.03 # mov...' (42 bytes): '0.45 0.15 0.03 # "
         "moved': a '#' outside a string begins a comment in the world file's syntax"},
        {with(sweep, {"--vary", "PointLight.intensity=0.5,1#"}),
         "'1#': a '#' outside a string begins a comment"},
        {with(run, {"--set", "WorldInfo.coordinateSystem=\"a # b\" #"}),
         "'\"a # b\" #': a '#' outside a string begins a comment"},
        {with(run, {"--set", "WorldInfo.coordinateSystem=\"a \\\" #\""}),
         "the value '\"a \\\" #\"': world file"},
        {with(run, {"--set", "PointLight.location={ 1 2 3"}), "'{ 1 2 3'" + oneValue},
        // A robot moved by a value stands where run's --start would let it.
        {with(sweep, {"--vary", "E-puck.translation=0 0 0,5 5 0"}),
         "--vary 'E-puck.translation=0 0 0,5 5 0': with '5 5 0' the robot stands off every "
         "floor of worlds/vehicle_divisive.wbt"},
        {{"run", "--all", "--set", "PointLight.intensity=1"},
         "run --all takes no --set: each experiment has a world of its own"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(joined(c.arguments));
        // Taken afresh for each case, so a file that one case leaves behind is not held against
        // the next.
        const auto before = snapshot(dir.path());
        const auto result = runner(c.arguments, dir.path());
        EXPECT_EQ(result.exitStatus, 2) << result.err;
        EXPECT_EQ(split_lines(result.err).size(), 1u) << result.err;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        // Also covers lists such as 1,-1, where the first value is good: every value has to be
        // checked before the first run writes anything.
        EXPECT_TRUE(snapshot(dir.path()) == before) << "something was written";
    }
}

}  // namespace
