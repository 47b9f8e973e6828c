// The measures of a run, on small made-up tracks, logs and worlds whose answers follow
// from their geometry.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>

#include "common/child_process.hpp"
#include "measures/measures.hpp"
#include "pucksim/epuck.hpp"
#include "run_program.hpp"
#include "sweep/sweep_plan.hpp"
#include "world_text.hpp"

namespace {

using namespace testing_support;
using runner::find_experiment;
using runner::measure_run;
using runner::measures_of;
using runner::Start;

using std::numbers::pi;
using testing_support::world_text;

pucksim::WorldDescription world(const std::string& frame, const std::string& body) {
    return pucksim::parse_world_file(world_text(frame, body), "w.wbt");
}

// A track of rows (time, x, y, z, heading).
void write_track(const TempDir& dir, const std::vector<std::array<double, 5>>& rows) {
    std::string text = "# track\ntime,x,y,z,heading\n";
    for (const auto& r : rows) {
        char line[200];
        std::snprintf(line, sizeof line, "%.9g,%.9g,%.9g,%.9g,%.9g\n", r[0], r[1], r[2], r[3],
                      r[4]);
        text += line;
    }
    write_file(dir / "track.csv", text);
}

double value_of(const runner::Experiment& e, const std::vector<std::optional<double>>& values,
                const std::string& column) {
    const auto& measures = measures_of(e);
    for (std::size_t i = 0; i < measures.size(); ++i) {
        if (measures[i].column == column) {
            return values.at(i).value_or(NAN);
        }
    }
    ADD_FAILURE() << "no column " << column;
    return NAN;
}

// A vehicle drives along +x past a light at (0.5, 0.3), then stands still but for a
// creep of 1 mm from 10 s on: closest at x = 0.5, rest from 6 s (the creep stays
// within the rest square).
TEST(SweepMeasures, VehicleClosestApproachEndAndRest) {
    const auto& e = *find_experiment("vehicle_divisive");
    const auto w = world("ENU",
                         "RectangleArena { floorSize 2 2 }\n"
                         "WoodenBox { translation 0.9 0.19 0.05 size 0.1 0.2 0.1 }\n"
                         "PointLight { location 0.5 0.3 0.03 }\n"
                         "PointLight { location 0 -5 0 on FALSE }\nE-puck { }\n");
    TempDir dir;
    std::vector<std::array<double, 5>> rows;
    for (int k = 0; k <= 600; ++k) {
        const double t = k * 0.032;
        const double x = t < 6.0 ? 0.15 * t : (t < 10.0 ? 0.9 : 0.901);
        rows.push_back({t, x, 0.0, 0.0, 0.0});
    }
    write_track(dir, rows);
    const auto values = measure_run(e, w, dir.path());
    EXPECT_NEAR(value_of(e, values, "closest_m"), 0.3, 0.0025);
    EXPECT_NEAR(value_of(e, values, "closest_time_s"), 0.5 / 0.15, 0.04);
    EXPECT_NEAR(value_of(e, values, "end_distance_m"), std::hypot(0.401, 0.3), 1e-9);
    EXPECT_EQ(value_of(e, values, "rests_in_open"), 1.0);
    EXPECT_NEAR(value_of(e, values, "rest_time_s"), 6.0, 0.04);
    EXPECT_NEAR(value_of(e, values, "end_x_m"), 0.901, 1e-9);
    // Nearer the box's face (y = 0.09) than the wall (x = 1).
    EXPECT_NEAR(value_of(e, values, "end_clearance_m"), 0.09 - 0.037, 1e-4);

    // Still moving at the end, or at rest for less than the last 5 s: no rest.
    for (const double stopsAt : {1e9, 17.0}) {
        rows.clear();
        for (int k = 0; k <= 600; ++k) {
            const double t = k * 0.032;
            rows.push_back({t, 0.01 * std::min(t, stopsAt), 0.0, 0.0, 0.0});
        }
        write_track(dir, rows);
        const auto moving = measure_run(e, w, dir.path());
        EXPECT_EQ(value_of(e, moving, "rests_in_open"), 0.0) << stopsAt;
        EXPECT_TRUE(std::isnan(value_of(e, moving, "rest_time_s"))) << stopsAt;
    }
}

// Standing still facing -x, with a heading that flickers across the +-pi seam, is rest;
// turning on the spot is not.
TEST(SweepMeasures, RestAcrossTheHeadingSeamAndTurningOnTheSpot) {
    const auto& e = *find_experiment("vehicle_crossed");
    const auto w = world("ENU", "E-puck { }\n");
    TempDir dir;
    const struct {
        double turn;     // rad per step
        double flicker;  // rad, alternating about pi
        bool rests;
    } cases[] = {{0.0, 0.001, true}, {0.05, 0.0, false}};
    for (const auto& c : cases) {
        std::vector<std::array<double, 5>> rows;
        for (int k = 0; k <= 600; ++k) {
            const double h = pi + c.turn * k + (k % 2 == 0 ? c.flicker : -c.flicker);
            rows.push_back({k * 0.032, 0.2, 0.1, 0.0, std::remainder(h, 2 * pi)});
        }
        write_track(dir, rows);
        const auto values = measure_run(e, w, dir.path());
        EXPECT_EQ(value_of(e, values, "rests_in_open"), c.rests ? 1.0 : 0.0) << c.turn;
        const double restTime = value_of(e, values, "rest_time_s");
        EXPECT_TRUE(c.rests ? restTime == 0.0 : std::isnan(restTime)) << c.turn << " " << restTime;
        // No light and no wall in the world.
        EXPECT_TRUE(std::isnan(value_of(e, values, "closest_m")));
        EXPECT_TRUE(std::isnan(value_of(e, values, "end_clearance_m")));
    }
}

// A vehicle that stops still in the open rests; one that stops against the arena's wall or
// a box is held there, which is not rest near anything: each is counted for what it is,
// with the time its body was pressed.
TEST(SweepMeasures, AtRestInTheOpenIsNotPressedAgainstAWallOrABox) {
    const auto& e = *find_experiment("vehicle_divisive");
    // Walls at x, y = +-0.5; a box whose face is at y = 0.3 across x 0.1 .. 0.3.
    const auto w = world("ENU",
                         "RectangleArena { floorSize 1 1 }\n"
                         "WoodenBox { translation 0.2 0.35 0.05 size 0.2 0.1 0.1 }\n"
                         "PointLight { location 0 0 0.03 }\nE-puck { }\n");
    TempDir dir;
    const double radius = pucksim::epuck::bodyRadius;
    const struct {
        const char* where;
        double x, y;  // where it stops, from 6 s on
        bool pressed;
    } cases[] = {
        {"in the open", 0.2, 0.0, false},
        {"against the wall", 0.5 - radius - 0.0004, 0.0, true},
        {"against the box", 0.2, 0.3 - radius - 0.0004, true},
    };
    for (const auto& c : cases) {
        std::vector<std::array<double, 5>> rows;
        for (int k = 0; k <= 600; ++k) {
            const double f = std::min(k * 0.032 / 6.0, 1.0);
            rows.push_back({k * 0.032, f * c.x, f * c.y, 0.0, std::atan2(c.y, c.x)});
        }
        write_track(dir, rows);
        const auto values = measure_run(e, w, dir.path());
        EXPECT_EQ(value_of(e, values, "rests_in_open"), c.pressed ? 0.0 : 1.0) << c.where;
        // The last 5 mm of the drive already fall within the rest square.
        EXPECT_EQ(value_of(e, values, "rests_pressed"), c.pressed ? 1.0 : 0.0) << c.where;
        EXPECT_NEAR(value_of(e, values, "rest_time_s"), 6.0, 0.2) << c.where;
        // Pressed from about 6 s to the end, 19.2 s; in the open never.
        EXPECT_NEAR(value_of(e, values, "pressed_s"), c.pressed ? 13.2 : 0.0, 0.05) << c.where;
    }
}

// An odometry run that drove into a box is flagged, with how long it was held there; one
// that drove clear is not.
TEST(SweepMeasures, OdometryRunThatTouchedSomethingIsFlagged) {
    const auto& e = *find_experiment("line_counts");
    const auto w = world("ENU",
                         "RectangleArena { floorSize 2 2 }\n"
                         "WoodenBox { translation 0.3 0 0.05 size 0.1 0.1 0.1 }\nE-puck { }\n");
    const double face = 0.25 - pucksim::epuck::bodyRadius;
    for (const double y : {0.0, 0.2}) {
        TempDir dir;
        std::vector<std::array<double, 5>> rows;
        std::string log = "A = [\n";
        for (int k = 0; k <= 100; ++k) {
            rows.push_back({k * 0.032, std::min(0.004 * k, face), y, 0.0, 0.0});
            if (k > 0) {
                log += std::to_string(k * 32) + " , 0 , " + std::to_string(0.004 * k) + "\n";
            }
        }
        write_track(dir, rows);
        write_file(dir / "Robot.m", log + "];\n");
        const auto v = measure_run(e, w, dir.path());
        const bool hits = y == 0.0;
        EXPECT_EQ(value_of(e, v, "touched"), hits ? 1.0 : 0.0) << y;
        // Held at the box's face from step 54 (0.216 m) to step 100.
        EXPECT_NEAR(value_of(e, v, "pressed_s"), hits ? 47 * 0.032 : 0.0, 0.04) << y;
    }
}

// The perceived pose is the log's, taken from the start: along the start's heading and
// to its left; in a NUE world the floor is x-z and a heading of -pi/2 faces +z.
TEST(SweepMeasures, OdometryPerceivedPoseFromTheStartInEachFrame) {
    const struct {
        const char* controller;
        const char* frame;
        Start start;
        std::string logRow;     // the stop step's row
        std::string traceLine;  // its trace line
        double perceived[3];    // x, y, z
        double perceivedHeading;
    } cases[] = {
        {"arc_estimate",
         "ENU",
         {0.1, 0.2, pi / 2},
         "0.3 , 0.3 , 0 , 0",
         "countL = 1, countR = 2 thetaRob = 90.000000, dsL = 0, dsR = 0",
         {-0.2, 0.5, 0},
         pi},
        {"arc_ratio",
         "NUE",
         {0.1, 0.2, -pi / 2},
         "0.3 , 0.3 , 0 , 0, 0, 0, 0, 0",
         "countL = 1, countR = 2, actualRatio = 1, error = 0, omegaL = 1, omegaR = 1, theta = "
         "90.000000, sumDl = 0, sumDr = 0",
         {0.4, 0, 0.5},
         0},
        {"line_counts",
         "ENU",
         {0.1, 0.2, pi / 4},
         "25 , 0.1 , 0.25",
         "Count = 1",
         {0.1 + 0.25 / std::sqrt(2.0), 0.2 + 0.25 / std::sqrt(2.0), 0},
         pi / 4},
    };
    for (const auto& c : cases) {
        const auto& e = *find_experiment(c.controller);
        // A z-up robot stands upright in a NUE world turned +z onto +y.
        const bool enu = c.frame == std::string("ENU");
        const auto w = world(
            c.frame, enu ? "E-puck { }\n" : "E-puck { rotation 1 0 0 -1.5707963267948966 }\n");
        TempDir dir;
        // Three steps, the stop in the second; the truth a little off the perception.
        // The truth 3 mm and 4 mm off along the floor's two axes.
        const double tx = c.perceived[0] + 0.003;
        const double ty = c.perceived[1] - (enu ? 0.004 : 0.0);
        const double tz = c.perceived[2] - (enu ? 0.0 : 0.004);
        // The track starts where the start is.
        const auto at =
            pucksim::to_world(pucksim::to_plane(c.start.floor(), w.frame), 0.0, w.frame);
        write_track(dir, {{0, at[0], at[1], at[2], c.start.heading},
                          {0.032, at[0], at[1], at[2], c.start.heading},
                          {0.064, tx, ty, tz, c.perceivedHeading + 0.01},
                          {0.096, 9, 9, 9, 0}});
        write_file(dir / std::string(e.log),
                   "A = [\n0 , 0 , 0 , 0, 0, 0, 0, 0\n" + c.logRow + "\n];\nx = A(:,1);\n");
        write_file(dir / "trace.txt", std::string("start\n") + c.traceLine + "\n" +
                                          "Estimate of: radius = 0.25, angle = 80.5\n");
        const auto v = measure_run(e, w, dir.path());
        EXPECT_EQ(value_of(e, v, "stop_step"), 2) << c.controller;
        EXPECT_NEAR(value_of(e, v, "stop_time_s"), 0.064, 1e-12) << c.controller;
        EXPECT_NEAR(value_of(e, v, "perceived_x_m"), c.perceived[0], 1e-6) << c.controller;
        EXPECT_NEAR(value_of(e, v, "perceived_y_m"), c.perceived[1], 1e-6) << c.controller;
        EXPECT_NEAR(value_of(e, v, "perceived_z_m"), c.perceived[2], 1e-6) << c.controller;
        EXPECT_NEAR(
            std::remainder(value_of(e, v, "perceived_heading_rad") - c.perceivedHeading, 2 * pi), 0,
            1e-6)
            << c.controller;
        EXPECT_NEAR(value_of(e, v, "true_x_m"), tx, 1e-9) << c.controller;
        EXPECT_NEAR(value_of(e, v, "position_error_m"), 0.005, 1e-6) << c.controller;
        EXPECT_NEAR(value_of(e, v, "heading_error_rad"), -0.01, 1e-6) << c.controller;
        if (e.controller == "arc_estimate") {
            EXPECT_EQ(value_of(e, v, "estimate_radius_m"), 0.25);
            EXPECT_EQ(value_of(e, v, "estimate_angle_deg"), 80.5);
        }
    }
}

// A run that never reached its target logged every step: no stop, the pose at the end.
TEST(SweepMeasures, OdometryRunThatNeverStopped) {
    const auto& e = *find_experiment("line_angle");
    const auto w = world("ENU", "E-puck { }\n");
    TempDir dir;
    write_track(dir, {{0, 0, 0, 0, 0}, {0.032, 0.01, 0, 0, 0}, {0.064, 0.02, 0, 0, 0}});
    write_file(dir / "Robot.m", "A = [\n0.032 , 0.01 , 0.01\n0.064 , 0.02 , 0.02\n];\n");
    const auto v = measure_run(e, w, dir.path());
    EXPECT_TRUE(std::isnan(value_of(e, v, "stop_step")));
    EXPECT_NEAR(value_of(e, v, "true_x_m"), 0.02, 1e-12);
    EXPECT_NEAR(value_of(e, v, "perceived_x_m"), 0.02, 1e-12);
}

// A survey along +x, 0.1 m a step, and its log of these rows (time, LDR_L, LDR_R, ...).
void write_survey(const TempDir& dir, const std::string& rows) {
    write_track(
        dir,
        {{0, 0, 0, 0, 0}, {0.032, 0.1, 0, 0, 0}, {0.064, 0.2, 0, 0, 0}, {0.096, 0.3, 0, 0, 0}});
    write_file(dir / "Tavrel_Test_2.m", "A = [\n" + rows + "];\n");
}

// The lowest reading of each sensor, and where the robot was when it read it.
TEST(SweepMeasures, SurveyLowestReadingOfEachSensorAndWhere) {
    const auto& e = *find_experiment("light_survey");
    const auto w = world("ENU", "E-puck { }\n");
    TempDir dir;
    write_survey(dir,
                 "32 , 4000 , 3000 , 0 , 0, 0, 0 \n64 , 2500 , 3500 , 0 , 0, 0, 0 \n"
                 "96 , 2600 , 3000 , 0 , 0, 0, 0 \n");
    const auto v = measure_run(e, w, dir.path());
    EXPECT_EQ(value_of(e, v, "left_lowest"), 2500);
    EXPECT_NEAR(value_of(e, v, "left_lowest_time_s"), 0.064, 1e-12);
    EXPECT_NEAR(value_of(e, v, "left_lowest_x_m"), 0.2, 1e-12);
    EXPECT_EQ(value_of(e, v, "right_lowest"), 3000);  // the first of two equal lows
    EXPECT_NEAR(value_of(e, v, "right_lowest_x_m"), 0.1, 1e-12);
}

// A sensor whose lowest reading is within its noise of the dark end never saw the light:
// its lowest reading and where are none, with that reason, not the noise's deepest dip.
TEST(SweepMeasures, SurveySensorThatNeverSawTheLightHasNoLowestAndSaysWhy) {
    const auto& e = *find_experiment("light_survey");
    const auto w = world("ENU", "E-puck { }\n");
    TempDir dir;
    write_survey(dir,
                 "32 , 4000 , 4095 , 0 , 0, 0, 0 \n64 , 2500 , 3949 , 0 , 0, 0, 0 \n"
                 "96 , 2600 , 4095 , 0 , 0, 0, 0 \n");
    const auto measured = runner::measure_directory(e, w, dir.path());
    const auto& v = measured.values;
    EXPECT_EQ(value_of(e, v, "left_lowest"), 2500);
    EXPECT_NEAR(value_of(e, v, "left_lowest_x_m"), 0.2, 1e-12);
    const auto& measures = measures_of(e);
    for (std::size_t i = 0; i < measures.size(); ++i) {
        const std::string& column = measures[i].column;
        if (column.starts_with("right_lowest")) {
            EXPECT_FALSE(v[i].has_value()) << column;
            EXPECT_EQ(measured.whyNone[i],
                      "it never read below 3949, within its noise of 4095 (dark): it never saw "
                      "the light")
                << column;
        } else {
            EXPECT_EQ(measured.whyNone[i], "") << column;
        }
    }
    EXPECT_EQ(runner::summary_measures(e, v, measured.whyNone),
              "left lowest 2500.000, right lowest none (it never read below 3949, within its "
              "noise of 4095 (dark): it never saw the light)");
}

// A sweep measures a run from its directory, reading only the files its kind's measures
// take: the same values as from every file read whole, for every experiment.
TEST(SweepMeasures, FromTheDirectoryAsFromEveryFileRead) {
    const auto w = world("ENU", "PointLight { location 0.5 0.3 0.03 }\nE-puck { }\n");
    for (const auto& e : runner::experiments()) {
        TempDir dir;
        write_track(dir, {{0, 0, 0, 0, 0},
                          {0.032, 0.01, 0.002, 0, 0.1},
                          {0.064, 0.02, 0.004, 0, 0.2},
                          {0.096, 0.03, 0.006, 0, 0.3}});
        write_file(dir / std::string(e.log),
                   "A = [\n32 , 0.01 , 0.02 , 3 , 4 , 5 , 6 , 7 , 8 , 9 , 10 , 11 , 12\n"
                   "64 , 0.005 , 0.03 , 3 , 4 , 5 , 6 , 7 , 8 , 9 , 10 , 11 , 12\n];\n"
                   "x = A(:,1);\n");
        write_file(dir / "trace.txt",
                   "start\ncountL = 1 thetaRob = 5.0 theta = 5.0\ncountL = 2 thetaRob = 9.0 "
                   "theta = 9.0\nEstimate of: radius = 0.25, angle = 80.5\n");
        const runner::RunFiles files{runner::read_track(dir / "track.csv"),
                                     runner::read_log_script(dir / std::string(e.log)),
                                     runner::read_trace(dir / "trace.txt")};
        const auto whole = measure_run(e, w, files, runner::compare_with_truth(e, w, files));
        const auto read = measure_run(e, w, dir.path());
        ASSERT_EQ(read.size(), whole.size()) << e.controller;
        for (std::size_t i = 0; i < whole.size(); ++i) {
            const bool same = read[i].has_value() == whole[i].has_value() &&
                              (!whole[i] || *read[i] == *whole[i] ||
                               (std::isnan(*read[i]) && std::isnan(*whole[i])));
            EXPECT_TRUE(same) << e.controller << " " << measures_of(e)[i].column;
        }
    }
}

TEST(SweepMeasures, MissingOrMalformedFilesAreNamed) {
    const auto& e = *find_experiment("line_counts");
    const auto w = world("ENU", "E-puck { }\n");
    TempDir dir;
    try {
        measure_run(e, w, dir.path());
        ADD_FAILURE();
    } catch (const runner::RunnerError& error) {
        EXPECT_NE(std::string(error.what()).find("track.csv"), std::string::npos) << error.what();
    }
    for (const char* track :
         {"time,x,y,z,heading\n0,1,2\n", "time,x,y,z,heading\n0,1,2,3,x\n", "0,0,0,0,0\n"}) {
        write_file(dir / "track.csv", track);
        try {
            measure_run(e, w, dir.path());
            ADD_FAILURE() << track;
        } catch (const runner::RunnerError& error) {
            EXPECT_NE(std::string(error.what()).find("track.csv', line"), std::string::npos)
                << error.what();
        }
    }
    write_track(dir, {{0, 0, 0, 0, 0}});
    try {
        measure_run(e, w, dir.path());
        ADD_FAILURE();
    } catch (const runner::RunnerError& error) {
        EXPECT_NE(std::string(error.what()).find("Robot.m"), std::string::npos) << error.what();
    }
}

TEST(SweepStarts, RangesAndShardsAreReadOrNamed) {
    EXPECT_EQ(runner::parse_range("--x", "-0.5..0.25").low, -0.5);
    EXPECT_EQ(runner::parse_range("--x", "-0.5..0.25").high, 0.25);
    EXPECT_EQ(runner::parse_range("--heading", "1").high, 1.0);
    EXPECT_EQ(runner::parse_seeds("3..7"), (std::pair<long long, long long>{3, 7}));
    EXPECT_EQ(runner::parse_shard("2/5"), (std::pair<std::size_t, std::size_t>{2, 5}));
    const struct {
        std::string option, text, message;
    } bad[] = {
        {"--x", "1..0", "--x '1..0': expected a number or a range A..B with A <= B"},
        {"--x", "a..1", "--x 'a..1'"},
        {"--x", "0..inf", "--x '0..inf'"},
        {"--seeds", "1.5..3", "--seeds '1.5': expected a whole number"},
        {"--seeds", "9..2", "--seeds '9..2'"},
        {"--shard", "0/4", "--shard '0/4': expected I/N"},
        {"--shard", "5/4", "--shard '5/4'"},
        {"--shard", "2", "--shard '2'"},
    };
    for (const auto& c : bad) {
        try {
            if (c.option == "--seeds") {
                runner::parse_seeds(c.text);
            } else if (c.option == "--shard") {
                runner::parse_shard(c.text);
            } else {
                runner::parse_range(c.option, c.text);
            }
            ADD_FAILURE() << c.text;
        } catch (const runner::RunnerError& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        }
    }
}

}  // namespace
