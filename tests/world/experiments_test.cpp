// Each experiment in its shipped world, judged from its track, its log and its trace.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "pucksim/world.hpp"
#include "run_program.hpp"

namespace {

using namespace testing_support;

using std::numbers::pi;

struct Pose {
    double time;
    double p[3];  // world coordinates
    double heading;
};

struct WorldRun {
    ProgramResult result;
    std::vector<Pose> track;
    std::string log;
    pucksim::WorldDescription world;
};

std::string world_path(const std::string& controller) {
    return (source_dir() / "worlds" / (controller + ".wbt")).string();
}

WorldRun run_in_world(const TempDir& dir, const std::string& controller,
                      std::size_t interruptAfterBytes = 0) {
    WorldRun e;
    e.world = pucksim::load_world_file(world_path(controller));
    e.result = run_program({bin_dir() / controller,
                            {},
                            dir.path(),
                            {{"PUCKSIM_WORLD", world_path(controller)}, {"PUCKSIM_TRACK", "t.csv"}},
                            interruptAfterBytes});
    const auto lines = split_lines(read_file(dir / "t.csv"));
    for (std::size_t i = 2; i < lines.size(); ++i) {
        Pose pose{};
        if (std::sscanf(lines[i].c_str(), "%lf,%lf,%lf,%lf,%lf", &pose.time, &pose.p[0], &pose.p[1],
                        &pose.p[2], &pose.heading) == 5) {
            e.track.push_back(pose);
        }
    }
    return e;
}

// Rows of a log's data matrix: the lines that start with a number.
std::vector<std::vector<double>> log_rows(const std::string& log) {
    std::vector<std::vector<double>> rows;
    for (const std::string& line : split_lines(log)) {
        if (line.empty() ||
            !(std::isdigit(static_cast<unsigned char>(line[0])) || line[0] == '-')) {
            continue;
        }
        std::vector<double> row;
        std::istringstream in(line);
        std::string field;
        while (std::getline(in, field, ',')) {
            row.push_back(std::stod(field));
        }
        rows.push_back(row);
    }
    return rows;
}

// Ground-plane coordinates (u, v) with v to the left of u: ENU (x, y), NUE (x, -z).
std::array<double, 2> ground(const pucksim::WorldDescription& w, const double* p) {
    return w.frame == pucksim::Frame::enu ? std::array<double, 2>{p[0], p[1]}
                                          : std::array<double, 2>{p[0], -p[2]};
}

// Where the GPS of the turret slot is for a pose of the track: 9.5 mm behind the
// robot's origin, 48.6 mm above it.
std::array<double, 3> gps_of(const pucksim::WorldDescription& w, const Pose& pose) {
    const auto at = ground(w, pose.p);
    const double u = at[0] - 0.0095 * std::cos(pose.heading);
    const double v = at[1] - 0.0095 * std::sin(pose.heading);
    return w.frame == pucksim::Frame::enu ? std::array<double, 3>{u, v, pose.p[2] + 0.0486}
                                          : std::array<double, 3>{u, pose.p[1] + 0.0486, -v};
}

double distance_to_light(const WorldRun& e, const Pose& pose) {
    const auto a = ground(e.world, pose.p);
    const auto b = ground(e.world, e.world.pointLights.at(0).location.data());
    return std::hypot(a[0] - b[0], a[1] - b[1]);
}

// The light's direction seen from the robot, from its heading, in (-pi, pi].
double bearing_of_light(const WorldRun& e, const Pose& pose) {
    const auto a = ground(e.world, pose.p);
    const auto b = ground(e.world, e.world.pointLights.at(0).location.data());
    return std::remainder(std::atan2(b[1] - a[1], b[0] - a[0]) - pose.heading, 2 * pi);
}

double speed_at(const WorldRun& e, std::size_t i) {
    const auto a = ground(e.world, e.track[i - 1].p);
    const auto b = ground(e.world, e.track[i].p);
    return std::hypot(b[0] - a[0], b[1] - a[1]) / (e.track[i].time - e.track[i - 1].time);
}

void expect_full_run(const WorldRun& e) {
    ASSERT_EQ(e.result.exitStatus, 0) << e.result.err;
    ASSERT_EQ(e.track.size(), 1876u);  // 60 s of 32 ms steps, and the start
}

TEST(Experiments, DivisiveVehicleTurnsTowardsTheLightAndComesToRestNearIt) {
    TempDir dir;
    const WorldRun e = run_in_world(dir, "vehicle_divisive");
    expect_full_run(e);
    const Pose& start = e.track.front();
    const Pose& rest = e.track.back();
    EXPECT_GT(bearing_of_light(e, start), 0.2);                      // ahead to the left
    EXPECT_GT(rest.heading, 0.3);                                    // it turned left, towards it
    EXPECT_LT(std::fabs(bearing_of_light(e, rest)), 10 * pi / 180);  // and faces it
    EXPECT_LT(distance_to_light(e, rest), 0.25);
    const Pose& earlier = e.track[e.track.size() - 1 - 625];  // 20 s before the end
    EXPECT_LT(std::hypot(rest.p[0] - earlier.p[0], rest.p[1] - earlier.p[1]), 0.01);
    // The log's path is the GPS's x and y.
    const auto rows = log_rows(read_file(dir / "Tavrel_Test_5a.m"));
    ASSERT_EQ(rows.size(), 1875u);
    EXPECT_NEAR(rows.back()[11], gps_of(e.world, rest)[0], 1e-6);
    EXPECT_NEAR(rows.back()[12], gps_of(e.world, rest)[1], 1e-6);
}

TEST(Experiments, SubtractiveVehicleTurnsAwayFromTheSideOfTheLight) {
    TempDir dir;
    const WorldRun e = run_in_world(dir, "vehicle_subtractive");
    expect_full_run(e);
    ASSERT_EQ(e.world.frame, pucksim::Frame::nue);
    const Pose& start = e.track.front();
    EXPECT_NEAR(start.heading, -pi / 2, 1e-8);   // along +z
    EXPECT_GT(bearing_of_light(e, start), 0.1);  // the light is on its left (+x)
    // It turns right, towards -x, and so away from the light.
    std::size_t turned = 0;
    while (turned < e.track.size() && e.track[turned].heading > -pi / 2 - 0.2) {
        ++turned;
    }
    ASSERT_LT(turned, e.track.size());
    EXPECT_LT(e.track[turned].p[0], 0.0);
    EXPECT_GT(std::fabs(bearing_of_light(e, e.track[turned + 100])), pi / 2);  // behind it
    EXPECT_LT(e.track.back().p[0], -0.2);
    // The log's locX and locY are the GPS's z and x.
    const auto rows = log_rows(read_file(dir / "Tavrel_Test_5.m"));
    ASSERT_EQ(rows.size(), 1875u);
    EXPECT_NEAR(rows[turned][9], gps_of(e.world, e.track[turned + 1])[2], 1e-6);
    EXPECT_NEAR(rows[turned][10], gps_of(e.world, e.track[turned + 1])[0], 1e-6);
}

TEST(Experiments, CrossedVehicleTurnsTowardsTheLightAndSpeedsUpAsItNearsIt) {
    TempDir dir;
    const WorldRun e = run_in_world(dir, "vehicle_crossed");
    expect_full_run(e);
    const double startSpeed = speed_at(e, 2);
    double nearSpeed = 0;
    std::size_t nearest = 1;
    for (std::size_t i = 1; i < e.track.size(); ++i) {
        const double d = distance_to_light(e, e.track[i]);
        if (d > 0.1 && d < 0.25) {
            nearSpeed = std::max(nearSpeed, speed_at(e, i));
        }
        if (d < distance_to_light(e, e.track[nearest])) {
            nearest = i;
        }
    }
    EXPECT_GT(nearSpeed, 5 * startSpeed) << startSpeed;
    EXPECT_GT(e.track[nearest].heading, 0.2);                 // it turned left
    EXPECT_LT(distance_to_light(e, e.track[nearest]), 0.05);  // and reached the light
}

TEST(Experiments, LightSurveyDrivesStraightAndReadsLowestNearTheLight) {
    TempDir dir;
    const WorldRun e = run_in_world(dir, "light_survey");
    expect_full_run(e);
    for (const Pose& pose : e.track) {
        EXPECT_EQ(pose.p[1], 0.0);
        EXPECT_EQ(pose.heading, 0.0);
    }
    EXPECT_GT(e.track.back().p[0], 3.0);  // 2.512 rad/s for 59.968 s
    const auto rows = log_rows(read_file(dir / "Tavrel_Test_2.m"));
    ASSERT_EQ(rows.size(), 1875u);
    std::size_t lowest = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i][1] < rows[lowest][1]) {
            lowest = i;
        }
    }
    const double lightX = e.world.pointLights.at(0).location[0];
    EXPECT_LT(rows[lowest][1], 3000);
    EXPECT_GT(rows[lowest][5], lightX - 0.3);  // on the way to the light, ahead-left
    EXPECT_LT(rows[lowest][5], lightX);
    for (const auto& row : rows) {
        if (std::fabs(row[5] - lightX) > 0.6) {
            EXPECT_GT(row[1], 4095 * 0.95) << "far from the light at x = " << row[5];
        }
    }
}

// The controllers' odometry takes the wheels to be 0.0205 m; the robot rolls on 0.02 m
// wheels 0.052 m apart. So a straight run covers 0.02 / 0.0205 of what it perceives, and
// an arc of wheel angles (aL, aR) turns by 0.02 (aR - aL) / 0.052 on a radius of
// 0.026 (aR + aL) / (aR - aL).
constexpr double physicsRadius = 0.02;
constexpr double assumedRadius = 0.0205;
constexpr double countAngle = 2 * pi / 1000;  // one count of the controllers' encoder

TEST(Experiments, StraightRunsCoverTheirPerceivedDistanceTimesTheRatioOfTheRadii) {
    const struct {
        std::string controller;
        double target;  // perceived distance at which it stops
        double step;    // perceived travel in one control step
    } cases[] = {
        {"line_counts", 1940 * assumedRadius * countAngle - 1e-6, 0.487805 * assumedRadius * 0.032},
        {"line_angle", 0.5, 3.425596 * assumedRadius * 0.032},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const WorldRun e = run_in_world(dir, c.controller);
        ASSERT_EQ(e.result.exitStatus, 0) << c.controller << e.result.err;
        // Columns: time, GPS x, perceived distance.
        const auto rows = log_rows(read_file(dir / "Robot.m"));
        ASSERT_GT(rows.size(), 10u) << c.controller;
        EXPECT_EQ(e.track.front().p[0], 0.0);
        EXPECT_NEAR(rows.front()[1], -0.0095, 1e-6) << c.controller << ": the GPS starts behind";
        EXPECT_EQ(rows.front()[2], 0.0);
        const double perceived = rows.back()[2];
        const double actual = rows.back()[1] - rows.front()[1];
        EXPECT_GE(perceived, c.target) << c.controller;
        EXPECT_LT(perceived, c.target + c.step + 1e-6) << c.controller;
        // Within a count (and the log's six decimals) of the ratio.
        EXPECT_NEAR(actual, perceived * physicsRadius / assumedRadius,
                    physicsRadius * countAngle + 2e-6)
            << c.controller << ": actual " << actual << ", perceived " << perceived;
        // It stops there, the GPS on the robot's own straight line.
        const Pose& end = e.track.back();
        EXPECT_NEAR(end.p[0], rows.back()[1] + 0.0095, 1e-6) << c.controller;
        EXPECT_EQ(end.p[1], 0.0);
        EXPECT_EQ(e.track[e.track.size() - 100].p[0], end.p[0]) << c.controller;
        EXPECT_NE(read_file(dir / "Robot.m").find("];"), std::string::npos) << c.controller;
    }
}

TEST(Experiments, ArcsEndOnTheCircleTheirWheelCountsDescribe) {
    const double aL = 3335 * countAngle;  // the controllers' targets
    const double aR = 3981 * countAngle;
    const double turned = physicsRadius * (aR - aL) / 0.052;
    const double radius = 0.026 * (aR + aL) / (aR - aL);
    const double forward = radius * std::sin(turned);
    const double left = radius * (1 - std::cos(turned));
    const struct {
        std::string controller;
        int axes[2];  // world axes of the start's forward and left
    } cases[] = {
        {"arc_ratio", {2, 0}},
        {"arc_estimate", {0, 1}},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const WorldRun e = run_in_world(dir, c.controller);
        ASSERT_EQ(e.result.exitStatus, 0) << c.controller << e.result.err;
        const Pose& end = e.track.back();
        EXPECT_LT(std::hypot(end.p[c.axes[0]] - forward, end.p[c.axes[1]] - left), 0.003)
            << c.controller << " ends at " << end.p[0] << " " << end.p[1] << " " << end.p[2];
        EXPECT_NEAR(std::fabs(std::remainder(end.heading - e.track.front().heading, 2 * pi)),
                    turned, 0.01)
            << c.controller;
        EXPECT_NE(read_file(dir / "Robot.m").find("];"), std::string::npos) << c.controller;
        EXPECT_EQ(e.track[e.track.size() - 100].p[0], end.p[0]) << c.controller;  // at rest
    }
}

// arc_estimate measures the arc from the GPS's last reading: its distance from the
// intended centre (0, 0.3) and the angle swept about it.
TEST(Experiments, ArcEstimateReportsTheArcOfTheGpsAtTheTurret) {
    TempDir dir;
    const WorldRun e = run_in_world(dir, "arc_estimate");
    ASSERT_EQ(e.result.exitStatus, 0) << e.result.err;
    const auto gps = gps_of(e.world, e.track.back());
    double radius = 0;
    double angle = 0;
    const auto at = e.result.out.find("Estimate of: radius = ");
    ASSERT_NE(at, std::string::npos);
    ASSERT_EQ(std::sscanf(e.result.out.c_str() + at, "Estimate of: radius = %lf, angle = %lf",
                          &radius, &angle),
              2);
    EXPECT_NEAR(radius, std::hypot(gps[0], 0.3 - gps[1]), 1e-5);
    EXPECT_NEAR(angle, 90 - std::atan2(0.3 - gps[1], gps[0]) * 180 / pi, 1e-3);
    // Short of the quarter turn: the wheels are smaller than the controller takes them to be.
    EXPECT_LT(angle, 88.0);
    EXPECT_GT(angle, 85.0);
}

// Without a GPS in the turret the GPS reads NaN: the run goes on, stops on its count,
// and its log says nan where the true distance would be.
TEST(Experiments, StraightRunWithoutAGpsStillStopsOnItsCount) {
    TempDir dir;
    write_file(dir / "w.wbt",
               "#VRML_SIM R2023b utf8\nRectangleArena { floorSize 2 2 }\n"
               "E-puck { controller \"line_counts\" }\n");
    const auto result = run_program(
        {bin_dir() / "line_counts", {}, dir.path(), {{"PUCKSIM_WORLD", (dir / "w.wbt").string()}}});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_NE(result.err.find("wb_robot_get_device(\"gps\"): the robot has no device"),
              std::string::npos)
        << result.err;
    const auto rows = log_rows(read_file(dir / "Robot.m"));
    ASSERT_GT(rows.size(), 700u);
    for (const auto& row : rows) {
        EXPECT_TRUE(std::isnan(row[1]));
    }
    EXPECT_NEAR(rows.back()[2], 1940 * assumedRadius * countAngle, 1e-6);
}

TEST(Experiments, InterruptedRunKeepsACompleteLogAndTrack) {
    TempDir dir;
    const WorldRun e = run_in_world(dir, "vehicle_divisive", 20000);
    ASSERT_EQ(e.result.exitStatus, 0) << e.result.err;
    const auto trace = split_lines(e.result.out);
    ASSERT_GT(trace.size(), 10u);
    ASSERT_LT(trace.size(), 1875u);
    const std::string log = read_file(dir / "Tavrel_Test_5a.m");
    EXPECT_EQ(log_rows(log).size(), trace.size());
    EXPECT_EQ(log.substr(log.size() - 10), "hold off;\n");
    EXPECT_EQ(e.track.size(), trace.size() + 1);
}

}  // namespace
