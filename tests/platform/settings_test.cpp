/*
 * Tests how PUCKSIM_ variables become settings, without touching the environment of the test
 * process. environment() turns a map into a lookup function, which read_settings takes together
 * with the controller's name. The tests then look at the parsed values, the unit conversion and
 * the limits, or at the exact text of the InputError. The last test passes the settings on to
 * ignored_in_replay, which names the variables that a replay makes pointless.
 */
#include "settings.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <numbers>
#include <string>

#include "pucksim/input_error.hpp"

namespace {

using pucksim::InputError;
using pucksim::read_settings;

// Behaves like getenv: null for a name that isn't in the map, otherwise a pointer to its text. The
// pointer leads into the map held by the lambda, so it is valid only as long as the returned
// function lives. In the calls below that temporary lasts until the end of the full expression,
// which covers the whole of read_settings.
pucksim::Getenv environment(std::map<std::string, std::string> values) {
    return [values = std::move(values)](const char* name) -> const char* {
        const auto found = values.find(name);
        return found == values.end() ? nullptr : found->second.c_str();
    };
}

TEST(Settings, DefaultsWhenNothingIsSet) {
    const auto settings = read_settings(environment({}), "line_counts");
    EXPECT_FALSE(settings.replayPath);
    EXPECT_FALSE(settings.durationMs);
    EXPECT_FALSE(settings.realtime);
    EXPECT_EQ(settings.controllerName, "line_counts");
}

TEST(Settings, ReadsEveryVariable) {
    const auto settings = read_settings(environment({{"PUCKSIM_REPLAY", "r.csv"},
                                                     {"PUCKSIM_RECORD", "calls.txt"},
                                                     {"PUCKSIM_WORLD", "w.wbt"},
                                                     {"PUCKSIM_TRACK", "t.csv"},
                                                     {"PUCKSIM_ROBOT", "e-puck(1)"},
                                                     {"PUCKSIM_DURATION", "3600"},
                                                     {"PUCKSIM_REALTIME", "1"}}),
                                        "x");
    EXPECT_EQ(settings.replayPath, "r.csv");
    EXPECT_EQ(settings.recordPath, "calls.txt");
    EXPECT_EQ(settings.worldPath, "w.wbt");
    EXPECT_EQ(settings.trackPath, "t.csv");
    EXPECT_EQ(settings.robotName, "e-puck(1)");
    // The variable is given in seconds: 3600 s are 3,600,000 ms.
    EXPECT_EQ(settings.durationMs, 3'600'000);
    EXPECT_TRUE(settings.realtime);
}

// A fraction of a millisecond is lost: 0.0324 s are 32.4 ms and come out as 32. A value too small
// for a double counts as 0, and -0 is accepted although -1 is refused below. The upper limit of
// 1000000000 s itself is allowed and makes 10^12 ms, which needs more than 32 bits.
TEST(Settings, DurationsAreSecondsInMilliseconds) {
    const struct {
        const char* text;
        long long ms;
    } cases[] = {{"0", 0},        {"0.5", 500},   {"60", 60'000},
                 {"1e1", 10'000}, {"0.0324", 32}, {"+2", 2000},
                 {"1e-400", 0},   {"-0", 0},      {"1000000000", 1'000'000'000'000}};
    for (const auto& c : cases) {
        EXPECT_EQ(read_settings(environment({{"PUCKSIM_DURATION", c.text}}), "x").durationMs, c.ms)
            << c.text;
    }
}

// Blanks around each number are allowed. A heading is brought to within half a turn of zero, so 7
// becomes 7 - 2 pi, about 0.717, while -3.14159 stays as it is. The comparison is exact, and the
// expected values can be exact too, since neither that subtraction nor std::remainder rounds. A
// coordinate of 100000 m either way is still accepted.
TEST(Settings, StartIsAFloorPointAndAHeading) {
    const struct {
        const char* text;
        std::array<double, 3> start;
    } cases[] = {{"0.1,-0.25,1.5", {0.1, -0.25, 1.5}},
                 {" 0.1 , -0.25 , 1.5 ", {0.1, -0.25, 1.5}},
                 {"0,0,-3.14159", {0, 0, -3.14159}},
                 {"1e-3,2E1,0", {0.001, 20, 0}},
                 // A heading is one turn's, however many turns it names: 1e20 rad once hung
                 // the physics in its normalising loop.
                 {"0,0,7", {0, 0, 7 - 2 * std::numbers::pi}},
                 {"0,0,1e20", {0, 0, std::remainder(1e20, 2 * std::numbers::pi)}},
                 {"-100000,100000,0", {-1e5, 1e5, 0}}};
    for (const auto& c : cases) {
        EXPECT_EQ(read_settings(environment({{"PUCKSIM_START", c.text}}), "x").start, c.start)
            << c.text;
    }
    EXPECT_FALSE(read_settings(environment({{"PUCKSIM_START", ""}}), "x").start);
}

TEST(Settings, RejectsMalformedValuesByNameQuotingAtMostAnExcerpt) {
    const std::string durationRange = "simulated seconds from 0 to 1000000000";
    // This is 1e300 in 301 digits, which a double can hold, so it must fail as out of range and
    // not as malformed.
    const std::string longDigits = "1" + std::string(300, '0');
    const std::string startExpected =
        "expected x,y,heading: a point on the floor in metres and a heading in radians";
    // Text that is no number and a number outside the limits get different messages. For a
    // duration, nan belongs to the first kind but inf and 1e400 to the second; for a start, all
    // three are refused as not finite. Quotes are cut to 40 bytes: the last value has 4 + 101 =
    // 105 bytes and shows "0,0," with 36 sevens, while its third field is quoted separately with
    // 40 sevens and its own length of 101.
    const struct {
        const char* name;
        std::string value;
        std::string message;
    } cases[] = {
        {"PUCKSIM_DURATION", "ten",
         "PUCKSIM_DURATION='ten': expected a number of " + durationRange},
        {"PUCKSIM_DURATION", "5s", "PUCKSIM_DURATION='5s': expected a number of " + durationRange},
        {"PUCKSIM_DURATION", "nan",
         "PUCKSIM_DURATION='nan': expected a number of " + durationRange},
        {"PUCKSIM_DURATION", "0x10",
         "PUCKSIM_DURATION='0x10': expected a number of " + durationRange},
        {"PUCKSIM_DURATION", "-1",
         "PUCKSIM_DURATION='-1': out of range; expected " + durationRange},
        {"PUCKSIM_DURATION", "inf",
         "PUCKSIM_DURATION='inf': out of range; expected " + durationRange},
        {"PUCKSIM_DURATION", "1e10",
         "PUCKSIM_DURATION='1e10': out of range; expected " + durationRange},
        {"PUCKSIM_DURATION", "1e400",
         "PUCKSIM_DURATION='1e400': out of range; expected " + durationRange},
        {"PUCKSIM_DURATION", longDigits,
         "PUCKSIM_DURATION='" + longDigits.substr(0, 40) + "...' (301 bytes): out of range; " +
             "expected " + durationRange},
        {"PUCKSIM_DURATION",
         "\xef\xbb\xbf"
         "5",
         "PUCKSIM_DURATION='\\xef\\xbb\\xbf5': expected a number of " + durationRange},
        {"PUCKSIM_REALTIME", "yes", "PUCKSIM_REALTIME='yes': expected 1 or 0"},
        {"PUCKSIM_START", "0.1,0.2",
         "PUCKSIM_START='0.1,0.2': " + startExpected + ", found 2 numbers"},
        {"PUCKSIM_START", "1,2,3,4",
         "PUCKSIM_START='1,2,3,4': " + startExpected + ", found 4 numbers"},
        {"PUCKSIM_START", "0.1,north,0",
         "PUCKSIM_START='0.1,north,0': 'north' is not a number; " + startExpected},
        {"PUCKSIM_START", "0.1,,0", "PUCKSIM_START='0.1,,0': '' is not a number; " + startExpected},
        {"PUCKSIM_START", "0.1;0.2;0",
         "PUCKSIM_START='0.1;0.2;0': '0.1;0.2;0' is not a number; " + startExpected},
        {"PUCKSIM_START", "inf,0,0", "PUCKSIM_START='inf,0,0': expected finite numbers"},
        {"PUCKSIM_START", "-1e308,1e308,0",
         "PUCKSIM_START='-1e308,1e308,0': out of reach; expected a point within 100000 m of the "
         "origin"},
        {"PUCKSIM_START", "0,100000.5,0",
         "PUCKSIM_START='0,100000.5,0': out of reach; expected a point within 100000 m of the "
         "origin"},
        {"PUCKSIM_START", "0,nan,0", "PUCKSIM_START='0,nan,0': expected finite numbers"},
        {"PUCKSIM_START", "0,1e400,0", "PUCKSIM_START='0,1e400,0': expected finite numbers"},
        {"PUCKSIM_START", "0,0," + std::string(100, '7') + "x",
         "PUCKSIM_START='0,0," + std::string(36, '7') + "...' (105 bytes): '" +
             std::string(40, '7') + "...' (101 bytes) is not a number; " + startExpected},
    };
    for (const auto& c : cases) {
        try {
            read_settings(environment({{c.name, c.value}}), "x");
            ADD_FAILURE() << c.name << "=" << c.value;
        } catch (const InputError& error) {
            // The whole message must match, so a stray addition fails the test as well.
            EXPECT_EQ(error.what(), c.message);
        }
    }
}

// The names come in an order of their own: world, track, robot, seed. The map hands its entries
// over alphabetically, so that order doesn't come from the environment. However many variables are
// listed, they share one sentence.
TEST(Settings, AReplaySaysOnceWhatItLeavesUnused) {
    const struct {
        std::map<std::string, std::string> values;
        const char* message;
    } cases[] = {
        {{{"PUCKSIM_REPLAY", "r.csv"}, {"PUCKSIM_DURATION", "1"}, {"PUCKSIM_RECORD", "c.txt"}}, ""},
        {{{"PUCKSIM_WORLD", "w.wbt"}, {"PUCKSIM_TRACK", "t.csv"}}, ""},
        {{{"PUCKSIM_REPLAY", "r.csv"}, {"PUCKSIM_WORLD", "w.wbt"}, {"PUCKSIM_ROBOT", ""}},
         "PUCKSIM_WORLD ignored: a replay (PUCKSIM_REPLAY) runs no physics world"},
        {{{"PUCKSIM_REPLAY", "r.csv"},
          {"PUCKSIM_WORLD", "w.wbt"},
          {"PUCKSIM_TRACK", "t.csv"},
          {"PUCKSIM_ROBOT", "e-puck"},
          {"PUCKSIM_SEED", "3"}},
         "PUCKSIM_WORLD, PUCKSIM_TRACK, PUCKSIM_ROBOT, PUCKSIM_SEED ignored: a replay "
         "(PUCKSIM_REPLAY) runs no physics world"},
        {{{"PUCKSIM_REPLAY", "r.csv"}, {"PUCKSIM_START", "0.1,0.2,0"}},
         "PUCKSIM_START ignored: a replay (PUCKSIM_REPLAY) runs no physics world"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pucksim::ignored_in_replay(read_settings(environment(c.values), "x")), c.message);
    }
}

}  // namespace
