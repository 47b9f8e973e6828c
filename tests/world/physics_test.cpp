// The simulated e-puck in small worlds, driven by world_probe through our library.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "pucksim/epuck.hpp"
#include "run_program.hpp"
#include "world_text.hpp"

namespace {

using namespace testing_support;
namespace model = pucksim::epuck;

using std::numbers::pi;
// These come from the library's own model header, so a changed constant moves the expected values
// with it. The tests also hold plain numbers that do not follow the header, such as the body
// radius of 0.037 m, the speed limit of 6.28 rad/s and the full reading of 4095; those must be
// changed by hand.
constexpr double wheelRadius = model::wheelRadius;
constexpr double axle = model::axleLength;
constexpr double resolution = model::encoderResolution;
// The GPS of the turret slot: behind the axle by this much, and this high.
constexpr double gpsBehind = -model::turretSlot[0];
constexpr double gpsHeight = model::turretSlot[2];

// One output line of world_probe as numbers. The line carries 17 of them in the order of these
// fields: time, three for the GPS, two wheel angles, three for the compass, eight light readings.
// The parser in probe() and the field counts passed to readings() rely on that order.
struct Sample {
    double time;
    double gps[3];
    double leftAngle;
    double rightAngle;
    double compass[3];
    double light[8];
};

// The samples are parsed from the output kept in result, so a run that ends before its first step
// leaves them empty. Check the exit status or the number of samples before calling front() or
// back().
struct ProbeRun {
    ProgramResult result;
    std::vector<Sample> samples;
};

// Short names for the two helpers that build world text. A reference declared with auto can bind
// to one function only, so overloading either helper would stop this from compiling.
constexpr auto& world = testing_support::world_text;
constexpr auto& epuck = testing_support::probe_epuck;

// Runs world_probe once in dir and parses what it prints. The two wheel speeds are its first
// arguments and extra follows them, while environment carries the PUCKSIM settings. A failed run
// is handed back like a good one, so checking the exit status is left to the caller.
ProbeRun probe(const TempDir& dir, const std::string& worldText, double left, double right,
               std::map<std::string, std::string> environment = {},
               std::vector<std::string> extra = {}) {
    // An empty text writes no file and sets no PUCKSIM_WORLD, which leaves the choice to the
    // library or to the caller's own entry.
    if (!worldText.empty()) {
        write_file(dir / "w.wbt", worldText);
        // emplace keeps an entry that is already there, so a PUCKSIM_WORLD given by the caller
        // wins over this file.
        environment.emplace("PUCKSIM_WORLD", (dir / "w.wbt").string());
    }
    // std::to_string writes six digits after the point, so 6.28 becomes "6.280000". A speed with
    // finer digits would reach the probe rounded and miss the exact expectations.
    std::vector<std::string> arguments = {std::to_string(left), std::to_string(right)};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    ProbeRun run;
    run.result = run_program({bin_dir() / "world_probe", arguments, dir.path(), environment});
    for (const std::string& line : split_lines(run.result.out)) {
        std::istringstream in(line);
        // Starts at zero because a stream stops at the first field it cannot read as a number:
        // that field and those after it stay 0. A printed nan is such a field, so tests that care
        // about NaN look at the text instead.
        Sample s{};
        in >> s.time >> s.gps[0] >> s.gps[1] >> s.gps[2] >> s.leftAngle >> s.rightAngle >>
            s.compass[0] >> s.compass[1] >> s.compass[2];
        for (double& value : s.light) {
            in >> value;
        }
        run.samples.push_back(s);
    }
    return run;
}

// Velocities set before the first step act from it on: every reading is exact. The GPS
// starts behind the robot's origin and above it.
TEST(Physics, StraightDriveIsWheelSpeedTimesRadiusTimesTime) {
    // The axis-angle rotations stand the robot upright in each frame. In NUE and EUN, a quarter
    // turn of -1.5708 about x brings its own z to world y and leaves it facing +x. A turn of
    // -2.0944 about (1, 1, 1) sends its x to world z and its z to world y, so it faces +z. The
    // case with speed -2 faces -x and backs up, hence its travel along +x.
    const struct {
        std::string frame;
        std::string placement;
        double speed;
        double direction[3];         // of travel, in world axes
        double origin[3];            // what the GPS gives of the robot's origin
        std::string reference = "";  // WorldInfo.gpsReference, added to every position
    } cases[] = {
        {"ENU", "", 3.0, {1, 0, 0}, {0, 0, 0}},
        {"ENU", "rotation 0 0 1 1.5707963267948966 kinematic TRUE", 3.0, {0, 1, 0}, {0, 0, 0}},
        {"ENU", "version \"2\"", 7.5, {1, 0, 0}, {0, 0, 0}},  // within its higher limit
        {"ENU",
         "translation 0.1 -0.2 0 rotation 0 0 1 3.141592653589793",
         -2.0,
         {1, 0, 0},
         {0.1, -0.2, 0}},
        {"NUE", "rotation 1 1 1 -2.0943951023931957", 6.28, {0, 0, 1}, {0, 0, 0}},
        {"NUE", "rotation 1 0 0 -1.5707963267948966", 3.0, {1, 0, 0}, {0, 0, 0}},
        {"EUN", "rotation 1 1 1 -2.0943951023931957", 3.0, {0, 0, 1}, {0, 0, 0}},
        {"ENU", "translation 0.1 -0.2 0", 3.0, {1, 0, 0}, {100.1, -200.2, 3}, "100 -200 3"},
        {"NUE", "rotation 1 0 0 -1.5707963267948966", 3.0, {1, 0, 0}, {-1, 0.5, 2}, "-1 0.5 2"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        std::string text = world(c.frame, epuck(c.placement));
        if (!c.reference.empty()) {
            // 12 is the length of "WorldInfo { ", so the replacement puts the same opening back
            // with the extra field after it. This needs the text built by world() to contain
            // exactly that spelling; otherwise find() gives npos and replace() throws.
            text.replace(text.find("WorldInfo { "), 12,
                         "WorldInfo { gpsReference " + c.reference + " ");
        }
        const ProbeRun run = probe(dir, text, c.speed, c.speed, {{"PUCKSIM_DURATION", "2"}});
        ASSERT_EQ(run.result.exitStatus, 0) << run.result.err;
        EXPECT_EQ(run.result.err, "");
        // Two seconds hold 62 whole steps of 32 ms, up to 1.984 s; a 63rd would end at 2.016 s,
        // past the duration.
        ASSERT_EQ(run.samples.size(), 62u);
        const Sample& first = run.samples.front();
        // The first sample is taken after one step, so the starting point is found by going back
        // 0.032 s of travel from it. This makes the distance check below independent of where the
        // robot was placed; the place itself is checked after the loop.
        const double start[3] = {
            first.gps[0] - c.direction[0] * std::fabs(c.speed) * wheelRadius * 0.032,
            first.gps[1] - c.direction[1] * std::fabs(c.speed) * wheelRadius * 0.032,
            first.gps[2] - c.direction[2] * std::fabs(c.speed) * wheelRadius * 0.032};
        for (const Sample& s : run.samples) {
            // The time is the one printed with the sample, counted from the start of the run, so
            // an error that built up from step to step would show in the later samples.
            const double travel = std::fabs(c.speed) * wheelRadius * s.time;
            for (int axis = 0; axis < 3; ++axis) {
                EXPECT_NEAR(s.gps[axis] - start[axis], c.direction[axis] * travel, 1e-9)
                    << c.frame << " " << c.placement << " at " << s.time;
            }
            // Wheel angles: the turned angle, on the sensor's resolution.
            EXPECT_NEAR(s.leftAngle, c.speed * s.time, resolution / 2 + 1e-12);
            // The quotient must be a whole number: the sensor reports multiples of its resolution,
            // which is also why the check above allows half a resolution of rounding.
            EXPECT_NEAR(s.leftAngle / resolution, std::round(s.leftAngle / resolution), 1e-9);
            EXPECT_EQ(s.leftAngle, s.rightAngle);
        }
        // The direction in the table is that of travel, but the GPS sits behind the way the robot
        // faces. When it drives backwards the two are opposite, and this sign turns the offset
        // round.
        const double forward = c.speed > 0 ? 1.0 : -1.0;
        // The world axis that points up: z in ENU, y in NUE and EUN. The height of the GPS is
        // added on that axis alone.
        const int up = c.frame == "ENU" ? 2 : 1;
        for (int axis = 0; axis < 3; ++axis) {
            EXPECT_NEAR(start[axis],
                        c.origin[axis] - gpsBehind * forward * c.direction[axis] +
                            (axis == up ? gpsHeight : 0.0),
                        1e-9)
                << c.frame << " " << c.placement << " axis " << axis;
        }
    }
}

// PUCKSIM_START puts the controlled robot at a floor point and heading of its own: in a
// NUE world the floor is x-z; other robots keep their places as obstacles.
TEST(Physics, StartFromTheEnvironmentReplacesTheWorldsPose) {
    // The start is two floor coordinates and a heading. In the NUE case "0.2,-0.1,-1.5708" means x
    // = 0.2 and z = -0.1, and the negative heading faces +z, so z grows while x stays. In the last
    // case the run ends against the parked robot, two body radii of 0.037 m short of its centre:
    // 0.3 - 0.074 = 0.226.
    const struct {
        std::string frame;
        std::string body;
        std::string start;
        double speed;
        double stop[3];  // where the robot's centre is after the run, in world axes
    } cases[] = {
        {"ENU",
         epuck("translation 0.3 0.3 0 rotation 0 0 1 2"),
         "-0.1,0.2,1.5707963267948966",
         3.0,
         {-0.1, 0.2 + 3.0 * wheelRadius * 1.0, 0}},
        {"ENU",
         epuck("translation 0.1 0 0"),
         "0,0,3.141592653589793",
         2.0,
         {-2.0 * wheelRadius * 1.0, 0, 0}},
        {"NUE",
         epuck("rotation 1 0 0 -1.5707963267948966"),
         "0.2,-0.1,-1.5707963267948966",
         3.0,
         {0.2, 0, -0.1 + 3.0 * wheelRadius * 1.0}},
        {"ENU",
         "RectangleArena { floorSize 1 1 }\nE-puck { translation 0.3 0 0 name \"parked\" }\n" +
             epuck("translation -0.4 0.4 0"),
         "0,0,0",
         5.0,
         {0.3 - 2 * 0.037, 0, 0}},
    };
    for (const auto& c : cases) {
        TempDir dir;
        // The speed of 5 marks the collision case, which gets ten seconds to reach the parked
        // robot. The others run for one second, of which 31 steps or 0.992 s fit, so the robot
        // stops 8 ms of travel short of the table's value; the tolerance of 1 mm has to cover
        // that.
        const ProbeRun run = probe(dir, world(c.frame, c.body), c.speed, c.speed,
                                   {{"PUCKSIM_DURATION", c.speed == 5.0 ? "10" : "1"},
                                    {"PUCKSIM_START", c.start},
                                    {"PUCKSIM_TRACK", (dir / "track.csv").string()}});
        ASSERT_EQ(run.result.exitStatus, 0) << run.result.err;
        const auto rows = split_lines(read_file(dir / "track.csv"));
        ASSERT_GT(rows.size(), 3u);
        double last[4] = {};
        // The star skips the time without counting it, so four conversions are expected: x, y, z
        // and heading.
        ASSERT_EQ(std::sscanf(rows.back().c_str(), "%*g,%lg,%lg,%lg,%lg", &last[0], &last[1],
                              &last[2], &last[3]),
                  4);
        for (int axis = 0; axis < 3; ++axis) {
            EXPECT_NEAR(last[axis], c.stop[axis], 1e-3) << c.frame << " " << c.start;
        }
        double heading = 0;
        // Row 0 is the comment line, row 1 the column names and row 2 the pose at time 0, before
        // the robot has moved. Its heading must therefore be the last field of the start setting
        // itself.
        ASSERT_EQ(std::sscanf(rows[2].c_str(), "%*g,%*g,%*g,%*g,%lg", &heading), 1);
        EXPECT_NEAR(heading, std::stod(c.start.substr(c.start.rfind(',') + 1)), 1e-6);
    }
}

// The GPS, behind the axle on the tangent, runs on a circle of hypot(radius, gpsBehind).
TEST(Physics, ConstantSpeedArcKeepsItsRadiusAndTurnsToTheLeft) {
    // The right wheel is faster, so the robot turns left. Its speed is the mean wheel speed times
    // the wheel radius and its turn rate is the difference times the wheel radius over the axle,
    // so the wheel radius cancels out of the arc's radius: 0.026 * 6.5 / 0.5 = 0.338 m.
    const double left = 3.0;
    const double right = 3.5;
    const double radius = axle / 2 * (right + left) / (right - left);  // 0.338 m
    const double turnRate = wheelRadius * (right - left) / axle;
    const struct {
        std::string frame;
        std::string placement;
        double centre[2];  // on the ground plane
        int ground[2];     // world axes of the ground plane
    } cases[] = {
        {"ENU", "", {0, radius}, {0, 1}},  // along +x, turning towards +y
        {"NUE", "rotation 1 1 1 -2.0943951023931957", {radius, 0}, {0, 2}},  // +z towards +x
    };
    // The centre of the circle lies one radius to the robot's left. Facing +x in ENU that is +y;
    // facing +z in NUE it is +x, and the ground plane is then world axes 0 and 2.
    for (const auto& c : cases) {
        TempDir dir;
        const ProbeRun run = probe(dir, world(c.frame, epuck(c.placement)), left, right,
                                   {{"PUCKSIM_DURATION", "10"}});
        ASSERT_EQ(run.result.exitStatus, 0) << run.result.err;
        for (const Sample& s : run.samples) {
            // The distance to the centre is checked at each sample, so a path put together from
            // short straight pieces would drift off the circle and fail at this tolerance.
            const double du = s.gps[c.ground[0]] - c.centre[0];
            const double dv = s.gps[c.ground[1]] - c.centre[1];
            EXPECT_NEAR(std::hypot(du, dv), std::hypot(radius, gpsBehind), 1e-9)
                << c.frame << " at " << s.time;
        }
        // After 10 s the robot has turned by the turn rate times the time.
        const Sample& last = run.samples.back();
        const double turned = turnRate * last.time;
        // The circle alone does not show how far along it the robot is. This checks the coordinate
        // along the starting direction: the axle has moved radius * sin(turned) that way, and the
        // GPS trails it by gpsBehind turned through the same angle.
        EXPECT_NEAR(last.gps[c.frame == "ENU" ? 0 : 2],
                    radius * std::sin(turned) - gpsBehind * std::cos(turned), 1e-9);
    }
}

// A heading of h reads north as (sin h, cos h, 0) in ENU, (cos h, -sin h, 0) in NUE and
// (-sin h, -cos h, 0) in EUN: north seen from the upright robot.
TEST(Physics, CompassGivesNorthInTheRobotsFrame) {
    // In ENU north is +y, in NUE +x and in EUN +z. An example: the first EUN robot faces +x with
    // its left side towards -z, so north is on its right and reads (0, -1, 0).
    const struct {
        std::string frame;
        std::string placement;
        double north[3];
    } cases[] = {
        {"ENU", "", {0, 1, 0}},
        {"ENU", "rotation 0 0 1 1.5707963267948966", {1, 0, 0}},
        {"NUE", "rotation 1 0 0 -1.5707963267948966", {1, 0, 0}},
        {"NUE", "rotation 1 1 1 -2.0943951023931957", {0, 1, 0}},
        {"EUN", "rotation 1 0 0 -1.5707963267948966", {0, -1, 0}},
        {"EUN", "rotation 1 1 1 -2.0943951023931957", {1, 0, 0}},
    };
    for (const auto& c : cases) {
        TempDir dir;
        // The wheels stand still and the duration is a single step of 32 ms, so the one sample
        // shows the heading as placed.
        const ProbeRun run =
            probe(dir, world(c.frame, epuck(c.placement)), 0, 0, {{"PUCKSIM_DURATION", "0.032"}});
        ASSERT_EQ(run.samples.size(), 1u) << run.result.err;
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(run.samples[0].compass[i], c.north[i], 1e-15) << c.frame << c.placement;
        }
    }
}

// In position control a wheel turns at P = 10 times the gap to its target, held to the
// velocity set (or, before any is set, the motor's limit): at the cap while far, then
// closing a share of the gap each basic step, never past it, and holding once there.
TEST(Physics, PositionControlClosesOnTheTargetAtTenTimesTheGapHeldToTheVelocity) {
    // A velocity of 0 leaves the cap at the motor's limit, 6.28 rad/s or 7.536 for version 2. The
    // last case gives the motor a velocity but no target: the target stays at 0, where the wheel
    // already is, so nothing moves.
    const struct {
        std::string what;
        std::string placement;
        double velocity;  // 0: none set
        std::string option;
        double target;
        double cap;
    } cases[] = {
        {"velocity set", "", 1.0, "target=2", 2.0, 1.0},
        {"backwards", "", 2.0, "target=-1.5", -1.5, 2.0},
        {"no velocity set: the limit", "", 0.0, "target=3", 3.0, 6.28},
        {"version 2: its limit", "version \"2\"", 0.0, "target=3", 3.0, 7.536},
        {"never switched to velocity control", "", 3.0, "untouched", 0.0, 3.0},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const ProbeRun run = probe(dir, world("ENU", epuck(c.placement)), c.velocity, c.velocity,
                                   {{"PUCKSIM_DURATION", "3"}}, {c.option});
        ASSERT_EQ(run.result.exitStatus, 0) << c.what << run.result.err;
        ASSERT_EQ(run.samples.size(), 93u) << c.what;
        double angle = 0.0;
        for (std::size_t k = 0; k < run.samples.size(); ++k) {
            // Repeats the controller step by step. Far off the clamp decides: with a target of 3
            // and a cap of 6.28 the first step turns 6.28 * 0.032 = 0.201 rad. Once ten times the
            // gap is below the cap, each step closes 10 * 0.032 = 0.32 of it and leaves 0.68, so
            // the angle nears the target without passing it. The length of the step is part of the
            // result; another basic step would give other angles.
            angle += std::clamp(10.0 * (c.target - angle), -c.cap, c.cap) * 0.032;
            const Sample& s = run.samples[k];
            // The angle kept here is exact while the sensor rounds to its resolution, so half a
            // resolution is allowed. The GPS check below uses the unrounded angle, because the
            // robot's movement does not go through the sensor.
            EXPECT_NEAR(s.leftAngle, angle, resolution / 2 + 1e-9) << c.what << " step " << k;
            EXPECT_EQ(s.rightAngle, s.leftAngle);
            // Both wheels alike: the robot rolls straight with them, from the origin.
            EXPECT_NEAR(s.gps[0], -gpsBehind + wheelRadius * angle, 1e-9) << c.what;
        }
        const Sample& last = run.samples.back();
        EXPECT_NEAR(last.leftAngle, c.target, resolution / 2) << c.what;
        // The tenth sample from the end must already equal the last. What is left of the gap by
        // then is too small to change the rounded reading, so a wheel that kept creeping or
        // swinging would be noticed.
        EXPECT_EQ(run.samples[run.samples.size() - 10].leftAngle, last.leftAngle) << c.what;
    }
}

// The body counts as a circle of 0.037 m radius that stops when it touches. The wheels are not
// held by the contact: their angles go on growing at the set speed, so odometry taken from them
// runs away from the true position.
TEST(Physics, RobotDrivenIntoAnObstacleStopsThereWhileItsWheelsTurn) {
    const double heading = 0.5;
    // The stops are worked out from the touching surface. A floor 1 m wide has its wall's inner
    // face at 0.5, so the centre rests at 0.463. The thicker wall of the moved arena still has its
    // inner face at 0.2 + 0.5 = 0.7, as thickness goes outwards. The box is 0.1 deep around 0.3,
    // so its near face is at 0.25. In the turned arena the robot has the same heading and meets
    // the wall square on.
    const struct {
        std::string what;
        std::string body;
        std::string placement;
        double stop[2];  // where the body's centre comes to rest
        double heading;
    } cases[] = {
        {"arena wall", "RectangleArena { floorSize 1 1 }\n", "", {0.5 - 0.037, 0}, 0},
        {"thick wall of a moved arena",
         "RectangleArena { translation 0.2 0 0 floorSize 1 1 wallThickness 0.05 }\n",
         "",
         {0.7 - 0.037, 0},
         0},
        {"wall of a turned arena",
         "RectangleArena { rotation 0 0 1 0.5 floorSize 1 1 }\n",
         "rotation 0 0 1 0.5",
         {(0.5 - 0.037) * std::cos(heading), (0.5 - 0.037) * std::sin(heading)},
         heading},
        {"box",
         "WoodenBox { translation 0.3 0 0.05 size 0.1 0.4 0.1 }\n",
         "",
         {0.25 - 0.037, 0},
         0},
        {"another robot",
         "E-puck { translation 0.3 0 0 name \"parked\" }\n",
         "",
         {0.3 - 2 * 0.037, 0},
         0},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const ProbeRun run = probe(dir, world("ENU", c.body + epuck(c.placement)), 5, 5,
                                   {{"PUCKSIM_DURATION", "10"}});
        ASSERT_EQ(run.result.exitStatus, 0) << run.result.err;
        const Sample& last = run.samples.back();
        // The table gives the body's centre, while the GPS lies behind it along the heading, so
        // the offset is split over x and y by the cosine and sine.
        EXPECT_NEAR(last.gps[0], c.stop[0] - gpsBehind * std::cos(c.heading), 1e-3) << c.what;
        EXPECT_NEAR(last.gps[1], c.stop[1] - gpsBehind * std::sin(c.heading), 1e-3) << c.what;
        // After some 10 s at 5 rad/s the wheels have turned about 50 rad, although the robot
        // stands against the obstacle.
        EXPECT_NEAR(last.leftAngle, 5 * last.time, resolution) << c.what;
        EXPECT_NEAR(last.rightAngle, 5 * last.time, resolution) << c.what;
    }
}

// The robot, 0.16 kg (0.14 kg as version 2), pushes with at most its weight times its
// friction with the floor; a body holds with its own weight times its friction with the
// floor. Driven at 0.1 m/s from the origin, the robot meets what stands ahead at x = 0.113:
// what it can push goes on with it at the wheels' speed, what it cannot stops it there,
// its wheels turning on and their sensors counting.
TEST(Physics, ARobotPushesOnlyWhatItsWeightAndItsGripOnTheFloorCanMove) {
    const auto box = [](const std::string& kg, double x = 0.2) {
        return "WoodenBox { translation " + std::to_string(x) + " 0 0.05 size 0.1 0.1 0.1 mass " +
               kg + " }\n";
    };
    const auto solid = [](const std::string& material, const std::string& kg) {
        return "Solid { translation 0.2 0 0.05 contactMaterial \"" + material +
               "\" boundingObject Box { size 0.1 0.1 0.1 } physics Physics { mass " + kg + " } }\n";
    };
    const struct {
        std::string what;
        std::string bodies;
        bool pushed;
        std::string contacts = "";  // WorldInfo's contactProperties
        std::string arena = "";     // RectangleArena's own fields
        std::string robot = "";     // the driven robot's own fields
    } cases[] = {
        {"a box of 0.02 kg", box("0.02"), true},
        {"a box of 0.15 kg", box("0.15"), true},
        {"a box of 1 kg", box("1"), false},
        {"a box of 10 kg", box("10"), false},
        {"a box of 0.15 kg, the robot of version 2 lighter than it", box("0.15"), false, "", "",
         "version \"2\""},
        {"two boxes of 0.1 kg in a row, 0.2 kg together", box("0.1") + box("0.1", 0.3), false},
        {"a box of 1 kg on ice: mu 0.1 with the floor", solid("ice", "1"), true,
         "ContactProperties { material1 \"ice\" coulombFriction 0.1 }"},
        {"a box of 10 kg, the robot's wheels never slipping: mu -1", solid("crate", "10"), true,
         "ContactProperties { material2 \"parquet\" coulombFriction -1 }",
         "contactMaterial \"parquet\""},
        {"a box of 10 kg, both never slipping on the floor", box("10"), false,
         "ContactProperties { coulombFriction -1 }"},
        {"a parked robot of version 2, 0.14 kg", "E-puck { version \"2\" translation 0.187 0 0 }\n",
         true},
    };
    const double speed = 5 * wheelRadius;
    for (const auto& c : cases) {
        TempDir dir;
        const std::string text = "#VRML_SIM R2023b utf8\nWorldInfo { contactProperties [ " +
                                 c.contacts + " ] }\nRectangleArena { floorSize 2 2 " + c.arena +
                                 " }\n" + c.bodies + epuck(c.robot);
        const ProbeRun run = probe(dir, text, 5, 5, {{"PUCKSIM_DURATION", "3"}});
        ASSERT_EQ(run.result.exitStatus, 0) << c.what << run.result.err;
        EXPECT_EQ(run.result.err, "") << c.what;
        for (const Sample& s : run.samples) {
            const double free = speed * s.time;
            const double expected = c.pushed ? free : std::min(free, 0.2 - 0.05 - 0.037);
            ASSERT_NEAR(s.gps[0] + gpsBehind, expected, 1e-6) << c.what << " at " << s.time;
            EXPECT_NEAR(s.gps[1], 0, 1e-9) << c.what;
            EXPECT_NEAR(s.leftAngle, 5 * s.time, resolution) << c.what;
            EXPECT_NEAR(s.rightAngle, 5 * s.time, resolution) << c.what;
        }
    }
}

// The wheels grip the floor as the robot's friction with it allows: each wheel's speed
// over the floor follows its turning but changes by at most mu g per second, g being the
// world's gravity. With mu = 0 they spin and the robot stays; with -1 it follows them at
// once, as with the default 1, which no e-puck's turning outruns in a basic step of 32 ms.
// The first ContactProperties for the materials, in either order, counts.
TEST(Physics, TheWheelsGripTheFloorAsTheRobotsFrictionWithItAllows) {
    const struct {
        std::string what;
        std::string info;     // WorldInfo's fields
        double acceleration;  // m/s^2: mu g
        std::string arena = "";
    } cases[] = {
        {"the default friction of 1", "", INFINITY},
        {"mu -1", "contactProperties [ ContactProperties { coulombFriction -1 } ]", INFINITY},
        {"mu 0", "contactProperties [ ContactProperties { coulombFriction 0 } ]", 0},
        {"mu 0.05", "contactProperties [ ContactProperties { coulombFriction 0.05 } ]",
         0.05 * 9.81},
        {"mu 0.1 under half the gravity",
         "gravity 4.905 contactProperties [ ContactProperties { coulombFriction 0.1 } ]",
         0.1 * 4.905},
        {"mu 0.05 with the arena's own material, given first",
         "contactProperties [ ContactProperties { material1 \"carpet\" coulombFriction 0.05 } "
         "ContactProperties { material2 \"carpet\" coulombFriction 0 } ]",
         0.05 * 9.81, "contactMaterial \"carpet\""},
        {"mu 0 for other materials",
         "contactProperties [ ContactProperties { material1 \"ice\" coulombFriction 0 } ]",
         INFINITY},
    };
    const double dt = 0.032;
    for (const auto& c : cases) {
        TempDir dir;
        const std::string text = "#VRML_SIM R2023b utf8\nWorldInfo { " + c.info +
                                 " }\nRectangleArena { floorSize 2 2 " + c.arena + " }\n" +
                                 epuck("");
        const ProbeRun run = probe(dir, text, 5, 5, {{"PUCKSIM_DURATION", "2"}});
        ASSERT_EQ(run.result.exitStatus, 0) << c.what << run.result.err;
        ASSERT_EQ(run.samples.size(), 62u) << c.what;
        double ground = 0.0;  // the wheels' speed over the floor, rad/s
        double x = 0.0;
        for (const Sample& s : run.samples) {
            ground = std::min(5.0, ground + c.acceleration * dt / wheelRadius);
            x += wheelRadius * ground * dt;
            ASSERT_NEAR(s.gps[0] + gpsBehind, x, 1e-9) << c.what << " at " << s.time;
            EXPECT_NEAR(s.leftAngle, 5 * s.time, resolution) << c.what;
        }
    }
}

// The irradiance model with no light, a light ahead and a light behind, for a robot
// at rest at the origin facing +x: ls7 front left, where the model puts it.
TEST(Physics, LightReadingFollowsTheIrradianceLookupWithOnePercentNoise) {
    // Sensor 7 is the one under test. Its place and axis come from the model, and the reading is
    // then computed here by hand, independently of the simulator's own light code.
    const auto& sensor = model::lightSensors[7].translation;
    const auto axis = model::sensor_axis(model::lightSensors[7]);
    const double light[3] = {0.35, 0.05, 0.05};
    const double d[3] = {light[0] - sensor[0], light[1] - sensor[1], light[2] - sensor[2]};
    const double distance = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    const double cosine = (d[0] * axis[0] + d[1] * axis[1] + d[2] * axis[2]) / distance;
    // A point light gives its intensity times the cosine between the sensor's axis and the way to
    // the light, divided by the attenuation c0 + c1 * d + c2 * d * d. The numbers repeat those of
    // the first PointLight in the world below and must change with it.
    const double irradiance = 0.2 * cosine / (0.5 + 0.4 * distance + 2 * distance * distance);
    // The light shines along -x, so it comes from +x and its cosine is the x part of the axis. The
    // ambient share of 0.1 is added whatever the angle.
    const double directional = 0.9 * axis[0] + 0.1;  // light from ahead
    // More light means a lower reading. On the sloping part of the lookup the value falls from
    // 4095 at an irradiance of 1 to 0 at 2.
    const double expected = 4095 * (2 - (irradiance + directional));
    // Both bounds keep the expected value well inside the slope. Near either end of the lookup the
    // readings would be cut off, and mean and spread would no longer be those of the plain noise.
    ASSERT_GT(expected, 500);
    ASSERT_LT(expected, 3500);
    TempDir dir;
    // The second point light stands in the same place, far stronger but switched off; if it
    // counted at all the reading would drop to 0. The long run of 64 s gives about 2000 samples
    // for the statistics.
    const ProbeRun run = probe(dir,
                               world("ENU",
                                     "PointLight { location 0.35 0.05 0.05 intensity 0.2 "
                                     "attenuation 0.5 0.4 2 }\n"
                                     "PointLight { location 0.35 0.05 0.05 intensity 9 on FALSE }\n"
                                     "DirectionalLight { direction -1 0 0 intensity 0.9 "
                                     "ambientIntensity 0.1 }\n" +
                                         epuck("")),
                               0, 0, {{"PUCKSIM_DURATION", "64"}});
    ASSERT_EQ(run.result.exitStatus, 0) << run.result.err;
    double sum = 0;
    double squares = 0;
    for (const Sample& s : run.samples) {
        sum += s.light[7];
        squares += s.light[7] * s.light[7];
    }
    const double n = static_cast<double>(run.samples.size());
    const double mean = sum / n;
    const double spread = std::sqrt(squares / n - mean * mean);
    // The allowance is four standard errors of the mean. With 2000 samples it is 0.04 / 44.7, or
    // about 0.09 % of the expected value, so a small error in the formula shows while chance
    // hardly ever fails the test.
    EXPECT_NEAR(mean, expected, 4 * 0.01 * expected / std::sqrt(n));
    // The spread must be 1 % of the reading itself, give or take a tenth of that, so the noise
    // shrinks as the reading falls.
    EXPECT_NEAR(spread, 0.01 * expected, 0.001 * expected);
}

// A light on a sensor's axis, 10 cm out, lights that sensor most, whichever way the
// robot faces: each sensor sits and looks where the model puts it.
TEST(Physics, ALightOnASensorsAxisReadsBrightestOnThatSensor) {
    const double heading = 0.7;
    const double c = std::cos(heading);
    const double s = std::sin(heading);
    for (std::size_t i = 0; i < model::lightSensors.size(); ++i) {
        const auto& at = model::lightSensors[i].translation;
        const auto axis = model::sensor_axis(model::lightSensors[i]);
        // A point 10 cm out along the sensor's axis at the sensor's own height, in the robot's
        // coordinates. The lines below turn it by the heading into world coordinates, as the robot
        // stands at the origin.
        const double local[3] = {at[0] + 0.1 * axis[0], at[1] + 0.1 * axis[1], at[2]};
        std::ostringstream light;
        // 17 digits carry a double through text unchanged, so the light lands exactly on the
        // computed point.
        light.precision(17);
        light << "PointLight { location " << c * local[0] - s * local[1] << " "
              << s * local[0] + c * local[1] << " " << local[2]
              << " intensity 0.015 attenuation 0 0 1 }\n";
        TempDir dir;
        const ProbeRun run = probe(
            dir, world("ENU", light.str() + epuck("rotation 0 0 1 " + std::to_string(heading))), 0,
            0, {{"PUCKSIM_DURATION", "0.16"}});
        ASSERT_EQ(run.result.exitStatus, 0) << run.result.err;
        double sum[8] = {};
        for (const Sample& sample : run.samples) {
            for (int k = 0; k < 8; ++k) {
                sum[k] += sample.light[k];
            }
        }
        // The brightest sensor is the one with the smallest sum, because light lowers the reading.
        const auto brightest = std::min_element(std::begin(sum), std::end(sum)) - std::begin(sum);
        EXPECT_EQ(static_cast<std::size_t>(brightest), i) << model::lightSensors[i].name;
        // Being the lowest is not enough; the sensor must really be lit. The light gives 0.015 /
        // (0.1 * 0.1) = 1.5 straight on, and 4095 * (2 - 1.5) is about 2048, which leaves room
        // below 2500.
        EXPECT_LT(sum[i] / static_cast<double>(run.samples.size()), 2500.0) << i;
    }
}

TEST(Physics, LightReadingFallsTowardsZeroNearALightAheadAndStaysDarkForOneBehind) {
    TempDir dir;
    // The light starts too weak to register: at 0.8 m an intensity of 0.25 gives 0.25 / 0.64 =
    // 0.39, below the 1 at which readings begin to fall. Head on it reaches 1 at 0.5 m and 2 at
    // about 0.35 m, so the drive passes from full dark through the slope to 0.
    const ProbeRun ahead = probe(dir,
                                 world("ENU",
                                       "PointLight { location 0.8 0 0.033 intensity 0.25 "
                                       "attenuation 0 0 1 }\n" +
                                           epuck("")),
                                 3, 3, {{"PUCKSIM_DURATION", "10"}});
    ASSERT_EQ(ahead.result.exitStatus, 0) << ahead.result.err;
    // Averaged over a second, so the noise cannot hide the trend.
    std::vector<double> means;
    // 31 steps of 32 ms make 0.992 s. The condition drops an incomplete group at the end, and 62
    // below is 31 steps times two sensors.
    for (std::size_t i = 0; i + 31 <= ahead.samples.size(); i += 31) {
        double sum = 0;
        for (std::size_t k = i; k < i + 31; ++k) {
            sum += ahead.samples[k].light[0] + ahead.samples[k].light[7];
        }
        means.push_back(sum / 62);
    }
    EXPECT_GT(means.front(), 4095 * 0.99);
    for (std::size_t i = 1; i < means.size(); ++i) {
        // The slack of 5 counts is for noise, which can lift one second's mean slightly above the
        // one before while the readings are still near full dark.
        EXPECT_LE(means[i], means[i - 1] + 5) << "second " << i;
    }
    // Exactly 0 can be expected because the noise is a share of the reading, and a share of
    // nothing is nothing.
    EXPECT_EQ(ahead.samples.back().light[0], 0.0);
    EXPECT_EQ(ahead.samples.back().light[7], 0.0);

    const ProbeRun behind = probe(dir,
                                  world("ENU",
                                        "PointLight { location -0.1 0 0.033 intensity 5 "
                                        "attenuation 0 0 1 }\n" +
                                            epuck("")),
                                  0, 0, {{"PUCKSIM_DURATION", "3"}});
    ASSERT_EQ(behind.result.exitStatus, 0) << behind.result.err;
    double sum = 0;
    for (const Sample& s : behind.samples) {
        // These four sensors are turned away from the light and must stay dark. Noise is cut off
        // at 4095, so it can only lower a dark reading: single values may fall somewhat, while the
        // mean after the loop must stay within 1 % of full.
        for (int i : {0, 1, 6, 7}) {
            EXPECT_LE(s.light[i], 4095.0);
            EXPECT_GT(s.light[i], 4095 * 0.95);
            sum += s.light[i];
        }
        EXPECT_EQ(s.light[3], 0.0);  // the rear sensors see it
    }
    EXPECT_GT(sum / (4.0 * static_cast<double>(behind.samples.size())), 4095 * 0.99);
}

TEST(Physics, TheSeedDecidesTheNoise) {
    // The light stands near the front sensors so that some readings fall on the slope. The wheel
    // speeds below differ, which makes the path an arc and gives the later comparison of paths
    // something to compare.
    const std::string seeded = world("ENU",
                                     "PointLight { location 0.3 0.05 0.03 intensity 0.1 "
                                     "attenuation 0 0 1 }\n" +
                                         epuck(""));
    TempDir dir;
    // The environment is taken by value, so adding the duration does not touch the caller's map.
    // The runs share one directory and overwrite the same world file.
    const auto run = [&](std::map<std::string, std::string> environment, const std::string& text) {
        environment.emplace("PUCKSIM_DURATION", "1");
        return probe(dir, text, 1, 2, environment).result;
    };
    const auto first = run({}, seeded);
    ASSERT_EQ(first.exitStatus, 0) << first.err;
    EXPECT_EQ(run({}, seeded).out, first.out);
    const auto other = run({{"PUCKSIM_SEED", "12345"}}, seeded);
    EXPECT_NE(other.out, first.out);
    EXPECT_EQ(run({{"PUCKSIM_SEED", "12345"}}, seeded).out, other.out);
    EXPECT_EQ(run({{"PUCKSIM_SEED", "0"}}, seeded).out, first.out);  // the world's own 0
    // The same world with another WorldInfo: the text from the light onwards is kept and a new
    // head put before it. The seed written in the world must then give the same output, character
    // for character, as the same number in PUCKSIM_SEED.
    const std::string withSeed = "#VRML_SIM R2023b utf8\nWorldInfo { randomSeed 12345 }\n" +
                                 seeded.substr(seeded.find("PointLight"));
    EXPECT_EQ(run({}, withSeed).out, other.out);
    // Only the noise differs: the path is the same.
    const auto a = split_lines(first.out);
    const auto b = split_lines(other.out);
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        std::istringstream x(a[i]);
        std::istringstream y(b[i]);
        // The first nine fields are the time, GPS, wheel angles and compass. The loop stops before
        // the light readings, the only ones the seed may change.
        for (int k = 0; k < 9; ++k) {
            double u = 0;
            double v = 0;
            x >> u;
            y >> v;
            EXPECT_EQ(u, v);
        }
    }
}

// randomSeed -1 draws a new seed each run and says which, so that PUCKSIM_SEED repeats it.
TEST(Physics, ARandomSeedOfMinusOneIsDrawnAndSaidSoTheRunCanBeRepeated) {
    const std::string drawn =
        "#VRML_SIM R2023b utf8\nWorldInfo { randomSeed -1 }\n"
        "PointLight { location 0.3 0.05 0.03 intensity 0.1 "
        "attenuation 0 0 1 }\n" +
        epuck("");
    TempDir dir;
    // Reads the seed out of the message, which names it twice, and checks that both are the same.
    // A missing or changed message gives -1, which the check for a positive seed then rejects.
    // EXPECT is used because ASSERT returns without a value and cannot stand in a function that
    // returns one.
    const auto seed_of = [](const std::string& err) {
        long long seed = 0;
        long long again = 0;
        const auto at = err.find("pucksim: randomSeed -1: drew seed ");
        EXPECT_NE(at, std::string::npos) << err;
        if (at == std::string::npos ||
            std::sscanf(err.c_str() + at,
                        "pucksim: randomSeed -1: drew seed %lld; PUCKSIM_SEED=%lld repeats this "
                        "run\n",
                        &seed, &again) != 2) {
            return -1LL;
        }
        EXPECT_EQ(again, seed);
        return seed;
    };
    const auto first = probe(dir, drawn, 1, 2, {{"PUCKSIM_DURATION", "1"}}).result;
    ASSERT_EQ(first.exitStatus, 0) << first.err;
    const long long seed = seed_of(first.err);
    EXPECT_GT(seed, 0);
    const auto second = probe(dir, drawn, 1, 2, {{"PUCKSIM_DURATION", "1"}}).result;
    // A second run of the same world must draw afresh, and its noise must differ along with its
    // seed.
    EXPECT_NE(seed_of(second.err), seed);
    EXPECT_NE(second.out, first.out);
    // The setting takes precedence over the world's -1, so nothing is drawn: the output matches
    // the first run and stderr stays empty.
    const auto repeated =
        probe(dir, drawn, 1, 2, {{"PUCKSIM_DURATION", "1"}, {"PUCKSIM_SEED", std::to_string(seed)}})
            .result;
    EXPECT_EQ(repeated.out, first.out);
    EXPECT_EQ(repeated.err, "");
}

// The fields of a probe line after its time: GPS, wheel angles, compass, light sensors.
std::vector<std::string> readings(const std::string& line, std::size_t count) {
    std::istringstream in(line);
    // The fields stay text, so a comparison covers the last printed digit and nan can be
    // recognised. A short line gives fewer than count fields instead of failing.
    std::vector<std::string> fields;
    std::string field;
    in >> field;  // the time
    while (fields.size() < count && in >> field) {
        fields.push_back(field);
    }
    return fields;
}

// Sensors that are not read draw their noise all the same, so enabling one later
// changes nothing of what the others, or it from then on, read.
TEST(Physics, ALightSensorEnabledLateReadsWhatItWouldHaveReadFromTheStart) {
    const std::string lit = world("ENU",
                                  "PointLight { location 0.3 0.05 0.03 intensity 0.1 "
                                  "attenuation 0 0 1 }\n" +
                                      epuck(""));
    TempDir dir;
    const auto early = probe(dir, lit, 1, 2, {{"PUCKSIM_DURATION", "2"}});
    // This run is told to enable the sensor late. If the noise were drawn only for enabled
    // sensors, the random sequence would shift and all later readings with it.
    const auto late = probe(dir, lit, 1, 2, {{"PUCKSIM_DURATION", "2"}}, {"late=10"});
    ASSERT_EQ(early.result.exitStatus, 0) << early.result.err;
    const auto a = split_lines(early.result.out);
    const auto b = split_lines(late.result.out);
    ASSERT_EQ(a.size(), b.size());
    ASSERT_GT(a.size(), 20u);
    // The first ten lines are not compared, since the late sensor is not being read there. From
    // index 10, the eleventh step, whole lines must match.
    for (std::size_t i = 10; i < a.size(); ++i) {
        EXPECT_EQ(b[i], a[i]) << "step " << i + 1;
    }
}

// The simulator calls a disabled sensor's value undefined; here it stays NaN, step after step.
TEST(Physics, ALightSensorDisabledReadsNaNFromThenOn) {
    const std::string lit = world("ENU",
                                  "PointLight { location 0.3 0.05 0.03 intensity 0.1 "
                                  "attenuation 0 0 1 }\n" +
                                      epuck(""));
    TempDir dir;
    const auto run = probe(dir, lit, 1, 2, {{"PUCKSIM_DURATION", "1"}}, {"off=5"});
    ASSERT_EQ(run.result.exitStatus, 0) << run.result.err;
    const auto lines = split_lines(run.result.out);
    ASSERT_GT(lines.size(), 20u);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // All 16 fields after the time, as text; indexes 0 to 7 are GPS, wheel angles and compass,
        // and 8 to 15 the light sensors.
        const auto fields = readings(lines[i], 16);
        ASSERT_EQ(fields.size(), 16u);
        for (std::size_t k = 8; k < 16; ++k) {
            // The comparison works both ways: the first five lines must hold real numbers and the
            // lines after them nan, so switching off too early fails as well.
            EXPECT_EQ(fields[k].find("nan") != std::string::npos, i >= 5) << "step " << i + 1;
        }
    }
}

// A robot at rest is not simulated again step after step; when it drives off it must
// move exactly as it would have without the pause, into the wall and along it.
TEST(Physics, ARestBeforeDrivingOffChangesNothingButTheStart) {
    const std::string walled =
        world("ENU", "RectangleArena { floorSize 0.6 0.6 }\n" + epuck("rotation 0 0 1 0.3"));
    TempDir dir;
    // 25 steps of 32 ms are 0.8 s, the difference between the two durations. 6 s hold 187 whole
    // steps and 6.8 s hold 212, which is 25 more; change one of the three numbers and the others
    // must follow.
    const int restSteps = 25;
    const auto straight = probe(dir, walled, 4, 5, {{"PUCKSIM_DURATION", "6"}});
    const auto rested = probe(dir, walled, 4, 5, {{"PUCKSIM_DURATION", "6.8"}},
                              {"rest=" + std::to_string(restSteps)});
    ASSERT_EQ(straight.result.exitStatus, 0) << straight.result.err;
    const auto a = split_lines(straight.result.out);
    const auto b = split_lines(rested.result.out);
    ASSERT_EQ(b.size(), a.size() + restSteps);
    const auto start = readings(a.front(), 8);
    // During the rest the GPS reads the same at the last step as at the first. Only then can the
    // steps that follow match those of the other run.
    EXPECT_EQ(readings(b[restSteps - 1], 3), readings(b.front(), 3));
    // Line i of the straight run is set against line i + 25 of the rested one. The times differ,
    // so readings() leaves them out, and the light readings are left out by stopping at eight
    // fields.
    for (std::size_t i = 0; i < a.size(); ++i) {
        // GPS, both wheel angles and the compass, to the last digit.
        EXPECT_EQ(readings(b[i + restSteps], 8), readings(a[i], 8)) << "step " << i + 1;
    }
    EXPECT_NE(readings(a.back(), 3), start);  // it did move, and met the wall
    EXPECT_LT(straight.samples.back().gps[0], 0.3 - 0.037 + 1e-6);
}

TEST(Physics, StepThatIsNotAMultipleOfTheBasicStepTakesTheNearestMultiple) {
    // The probe asks for steps of 32 ms. With a basic step of 16 that is two of them. With 20 it
    // is 1.6, which goes to 2 and gives 40 ms. With 64 it is half of one, and the step becomes one
    // whole basic step of 64 ms, not none.
    const struct {
        int basic;
        std::string times;  // of the first two steps
        bool message;
    } cases[] = {{16, "0.032 0.064", false}, {20, "0.040 0.080", true}, {64, "0.064 0.128", true}};
    for (const auto& c : cases) {
        TempDir dir;
        const ProbeRun run = probe(dir,
                                   "#VRML_SIM R2023b utf8\nWorldInfo { basicTimeStep " +
                                       std::to_string(c.basic) + " }\n" + epuck(""),
                                   1, 1, {{"PUCKSIM_DURATION", "0.2"}});
        ASSERT_GE(run.samples.size(), 2u) << run.result.err;
        // Fixed notation with three digits shows whole milliseconds, so the times can be compared
        // as text.
        std::ostringstream times;
        times.setf(std::ios::fixed);
        times.precision(3);
        times << run.samples[0].time << " " << run.samples[1].time;
        EXPECT_EQ(times.str(), c.times) << c.basic;
        const std::string message =
            "pucksim: wb_robot_step(32): the duration is not a multiple "
            "of the world's basicTimeStep of " +
            std::to_string(c.basic) + " ms; stepping";
        const auto at = run.result.err.find(message);
        EXPECT_EQ(at != std::string::npos, c.message) << run.result.err;
        if (c.message) {
            // Searching on from just after the first hit must find nothing, so the long message
            // does not repeat at each step.
            EXPECT_EQ(run.result.err.find(message, at + 1), std::string::npos) << "said once";
            // ... and counted at every step, in the run's closing line.
            EXPECT_TRUE(run.result.err.ends_with("\npucksim: warnings: step duration x" +
                                                 std::to_string(run.samples.size()) + "\n"))
                << run.result.err;
        } else {
            EXPECT_EQ(run.result.err, "");
        }
    }
}

// A step of 23 days is some 60 million basic steps: a stop signal does not wait for all
// of them, but ends the step at its next basic step, and the run with it.
TEST(Physics, AStopSignalEndsALongStepAtItsNextBasicStep) {
    TempDir dir;
    write_file(dir / "w.wbt", world("ENU", epuck("")));
    // Started without probe(), which has no way to act while the program runs. The duration of 1e9
    // s is far longer than the step, so only the signal can end the run this early.
    ProgramRun run{bin_dir() / "world_probe",
                   {"0", "0", "step=2000000000"},
                   dir.path(),
                   {{"PUCKSIM_WORLD", (dir / "w.wbt").string()}, {"PUCKSIM_DURATION", "1e9"}}};
    run.whileRunning = [](int pid) {
        usleep(300000);  // well into the first step, long after loading
        kill(pid, SIGINT);
    };
    const ProgramResult result = run_program(run);
    // A stop signal counts as a normal end: the exit status is 0 and the shortened step still
    // prints its one line.
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    const auto lines = split_lines(result.out);
    ASSERT_EQ(lines.size(), 1u) << result.out;
    const double time = std::stod(lines[0]);
    EXPECT_GT(time, 0.0);
    // The full step would end at 2000000 s. A smaller time, above 0, shows that whole basic steps
    // were done before the signal took effect.
    EXPECT_LT(time, 2000000.0) << "the step was cut short";
}

// With nothing to give, a light gives nothing, even at a sensor itself with no constant
// attenuation (0/0); with something, it is as bright as can be there.
TEST(Physics, ALightAtASensorItselfReadsAsItsIntensitySays) {
    const auto& at = model::lightSensors[7].translation;
    // The distance is 0 and only the quadratic attenuation is set, so the plain formula would
    // divide by 0. With intensity 0 that is 0/0, yet the reading must stay dark, within the noise
    // below 4095. With intensity 1 it must be exactly 0, the brightest reading.
    const struct {
        const char* intensity;
        double low, high;  // of ls7's readings
    } cases[] = {{"0", 4095 * 0.95, 4095}, {"1", 0, 0}};
    for (const auto& c : cases) {
        std::ostringstream light;
        light.precision(17);
        light << "PointLight { location " << at[0] << " " << at[1] << " " << at[2] << " intensity "
              << c.intensity << " attenuation 0 0 1 }\n";
        TempDir dir;
        const ProbeRun run =
            probe(dir, world("ENU", light.str() + epuck("")), 0, 0, {{"PUCKSIM_DURATION", "0.32"}});
        ASSERT_EQ(run.result.exitStatus, 0) << run.result.err;
        ASSERT_FALSE(run.samples.empty());
        for (const Sample& s : run.samples) {
            EXPECT_GE(s.light[7], c.low) << c.intensity;
            EXPECT_LE(s.light[7], c.high) << c.intensity;
        }
    }
}

TEST(Physics, BadWorldOrSettingEndsTheRunBeforeTheFirstStep) {
    // The message need only occur somewhere in stderr, so a case may give just a part of it. The
    // last case has no world text and names a missing file through its own environment.
    const struct {
        std::string world;
        std::map<std::string, std::string> environment;
        std::string message;
    } cases[] = {
        {world("ENU", "E-puck { translation 0 0 }"),
         {},
         "E-puck.translation: expected 3 numbers, found 2 numbers\n"},
        {world("ENU", "WoodenBox { }"), {}, "the world has no robot"},
        {world("ENU", "E-puck { version \"3\" }"),
         {},
         "E-puck.version \"3\": expected \"1\" or \"2\""},
        {world("ENU", epuck("")),
         {{"PUCKSIM_ROBOT", "nobody"}},
         "pucksim: PUCKSIM_ROBOT='nobody': world file '"},
        {world("ENU", epuck("")),
         {{"PUCKSIM_SEED", "1.5"}},
         "pucksim: PUCKSIM_SEED='1.5': expected a whole number\n"},
        {world("ENU", epuck("")),
         {{"PUCKSIM_TRACK", "/nonexistent/t.csv"}},
         "pucksim: track file '/nonexistent/t.csv' (PUCKSIM_TRACK): cannot be written: No such "
         "file or directory\n"},
        {"",
         {{"PUCKSIM_WORLD", "/nonexistent/w.wbt"}},
         "pucksim: world file '/nonexistent/w.wbt': cannot be read: No such file or "
         "directory\n"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const ProbeRun run = probe(dir, c.world, 1, 1, c.environment);
        // Exit status 2 together with an empty stdout shows that the run ended before the probe
        // printed a first step.
        EXPECT_EQ(run.result.exitStatus, 2) << c.message;
        EXPECT_EQ(run.result.out, "") << c.message;
        EXPECT_NE(run.result.err.find(c.message), std::string::npos) << run.result.err;
        // A fault in the world's text must also be reported with its file and line. Messages that
        // name a PUCKSIM setting are left out, and so is the missing file, which has no line to
        // point to; its world text is empty.
        if (!c.world.empty() && c.message.find("PUCKSIM") == std::string::npos) {
            EXPECT_NE(run.result.err.find("pucksim: world file '" + (dir / "w.wbt").string() +
                                          "', line "),
                      std::string::npos)
                << run.result.err;
        }
    }
}

TEST(Physics, RobotIsChosenByNameOrByItsController) {
    // The other robot comes first in the text, so simply taking the first one would fail the check
    // on mine. Its turret slot holds a GPS alone, which the last check makes use of.
    const std::string two = world("ENU",
                                  "E-puck { name \"other\" translation 0.5 0 0 controller "
                                  "\"line_counts\" turretSlot [ GPS { } ] }\n" +
                                      epuck("translation -0.5 0 0"));
    TempDir dir;
    const ProbeRun mine = probe(dir, two, 0, 0, {{"PUCKSIM_DURATION", "0.032"}});
    ASSERT_EQ(mine.samples.size(), 1u) << mine.result.err;
    EXPECT_DOUBLE_EQ(mine.samples[0].gps[0], -0.5 - gpsBehind);
    // PUCKSIM_ROBOT picks a robot by its name field, and here it overrules the choice by
    // controller. The GPS then shows which one was driven: 0.5 instead of -0.5, less the offset
    // behind the axle.
    const ProbeRun named =
        probe(dir, two, 0, 0, {{"PUCKSIM_DURATION", "0.032"}, {"PUCKSIM_ROBOT", "other"}});
    ASSERT_EQ(named.samples.size(), 1u) << named.result.err;
    EXPECT_DOUBLE_EQ(named.samples[0].gps[0], 0.5 - gpsBehind);
    // That robot has no compass in its turret, so the name is unknown.
    EXPECT_NE(named.result.err.find("wb_robot_get_device(\"comp1\"): the robot has no device"),
              std::string::npos)
        << named.result.err;
}

TEST(Physics, BareRunUsesTheBuiltInWorldAndTheTrackKeepsEveryStep) {
    for (const bool cleanup : {true, false}) {
        TempDir dir;
        const ProbeRun run =
            probe(dir, "", 2, 2, {{"PUCKSIM_DURATION", "0.5"}, {"PUCKSIM_TRACK", "t.csv"}},
                  cleanup ? std::vector<std::string>{} : std::vector<std::string>{"exit"});
        ASSERT_EQ(run.result.exitStatus, 0) << run.result.err;
        EXPECT_EQ(run.result.err, "");  // "gps" and "comp1" are there
        const auto lines = split_lines(read_file(dir / "t.csv"));
        ASSERT_EQ(lines.size(), run.samples.size() + 3);
        EXPECT_EQ(lines[0],
                  "# pucksim track: world \"<built-in default world>\", robot "
                  "\"e-puck\", frame ENU, seed 0");
        EXPECT_EQ(lines[1], "time,x,y,z,heading");
        EXPECT_EQ(lines[2], "0,0,0,0,0");
        for (std::size_t i = 0; i < run.samples.size(); ++i) {
            double t = 0;
            double x = 0;
            double y = 0;
            double z = 0;
            double heading = 1;
            ASSERT_EQ(
                std::sscanf(lines[i + 3].c_str(), "%lf,%lf,%lf,%lf,%lf", &t, &x, &y, &z, &heading),
                5);
            EXPECT_NEAR(t, run.samples[i].time, 1e-12);
            EXPECT_NEAR(x, run.samples[i].gps[0] + gpsBehind, 1e-9);  // facing +x
            EXPECT_GT(x, 0.0);
            EXPECT_EQ(y, 0.0);
            EXPECT_EQ(heading, 0.0);
        }
    }
}

TEST(Physics, TrackGivesTheHeadingAboutTheUpAxisInANueWorld) {
    TempDir dir;
    // Facing +z in a NUE world is a heading of -pi / 2. The right wheel is faster, so the robot
    // turns left and the heading grows from there.
    const ProbeRun run = probe(dir, world("NUE", epuck("rotation 1 1 1 -2.0943951023931957")), 1, 2,
                               {{"PUCKSIM_DURATION", "1"}, {"PUCKSIM_TRACK", "t.csv"}});
    ASSERT_EQ(run.result.exitStatus, 0) << run.result.err;
    const auto lines = split_lines(read_file(dir / "t.csv"));
    EXPECT_NE(lines[0].find(", frame NUE"), std::string::npos);
    double t = 0;
    double x = 0;
    double y = 0;
    double z = 0;
    double heading = 0;
    ASSERT_EQ(std::sscanf(lines.back().c_str(), "%lf,%lf,%lf,%lf,%lf", &t, &x, &y, &z, &heading),
              5);
    // The turn rate is the wheel radius times the speed difference over the axle, multiplied by
    // the time in the last row rather than the set duration, because the last whole step ends
    // before the full second.
    EXPECT_NEAR(heading, -pi / 2 + wheelRadius * (2 - 1) / axle * t, 1e-7);
    EXPECT_GT(x, 0.0);  // turning left from +z goes towards +x
    EXPECT_GT(z, 0.0);
}

}  // namespace
