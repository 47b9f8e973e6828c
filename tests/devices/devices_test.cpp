// The e-puck's devices against their documented models, read by a controller written
// against the documented C API alone, in small worlds of known geometry.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "run_program.hpp"

namespace {

using testing_support::ProgramRun;
using testing_support::TempDir;

// ps0's ray in the robot's frame: from (0.03, -0.01, 0.033) along this unit vector.
constexpr double ps0Forward = 0.9428999;

// Builds the whole world as text: `nodes` go in ahead of the robot, `robotFields` inside its
// braces and `floor` inside the arena's. No translation is given, so the robot stands at the
// origin facing +x, which `wall` counts on. At 32 ms a step, a duration of 0.096 s is three steps.
std::string world(const std::string& robotFields, const std::string& nodes,
                  const std::string& floor = "") {
    return "#VRML_SIM R2023b utf8\nWorldInfo { basicTimeStep 32 }\n"
           "RectangleArena { floorSize 2 2 " +
           floor + " }\n" + nodes + "E-puck { controller \"device_probe\" " + robotFields + " }\n";
}

// A wide wall of one colour whose face ps0's ray meets `distance` metres from the sensor.
std::string wall(double distance, const std::string& color, double height = 0.1,
                 double roughness = 0.0) {
    // The distance runs along the slanted ray, so only its forward part moves the face out: 0.02 m
    // gives 0.03 + 0.02 * 0.9429 = 0.04886. The ray's sideways and upward parts don't matter while
    // the face is flat, upright and wide.
    const double face = 0.03 + distance * ps0Forward;
    std::ostringstream text;
    // The box is 2 cm thick and placed by its centre, hence half a thickness beyond the face; half
    // its height lifts it to stand on the floor. The drawn shape and the bounding object must keep
    // the same size.
    text << "Solid { translation " << face + 0.01 << " 0 " << height / 2
         << " children [ Shape { appearance PBRAppearance { baseColor " << color << " roughness "
         << roughness << " metalness 0 } geometry Box { size 0.02 1 " << height
         << " } } ] boundingObject Box { size 0.02 1 " << height << " } }\n";
    return text.str();
}

// Turns each printed line into one row of numbers, so a row's index is its line's. Bars between
// groups of columns are dropped and take up no column.
std::vector<std::vector<double>> rows_of(const std::string& out) {
    std::vector<std::vector<double>> rows;
    for (const std::string& line : testing_support::split_lines(out)) {
        std::istringstream in(line);
        std::vector<double> row;
        std::string word;
        while (in >> word) {
            if (word != "|") {
                // std::stod also reads "nan", which the sampling period test needs for its first
                // row, and throws on a word that is no number, which fails the test.
                row.push_back(std::stod(word));
            }
        }
        rows.push_back(row);
    }
    return rows;
}

// Runs the probe controller in `dir` on the given world. The directory is the caller's, so files a
// run leaves there can be read afterwards, and a second run in the same directory overwrites the
// first one's world.
testing_support::ProgramResult probe(const TempDir& dir, const std::string& worldText,
                                     std::vector<std::string> arguments,
                                     const std::string& duration = "0.096",
                                     std::map<std::string, std::string> more = {}) {
    testing_support::write_file(dir / "w.wbt", worldText);
    // Set after the caller's variables, so these two win over entries of the same name in `more`.
    more["PUCKSIM_WORLD"] = (dir / "w.wbt").string();
    more["PUCKSIM_DURATION"] = duration;
    return testing_support::run_program(
        {testing_support::bin_dir() / "device_probe", std::move(arguments), dir.path(), more});
}

// The table's value at a distance the table holds, and its noise's standard deviation.
struct Expected {
    double distance;
    double value;
    // A fraction of the value, not an absolute amount: at 5 cm, 0.04225 * 120 is about 5.1, so the
    // four deviations allowed come to about 20.
    double sigma;
};

TEST(ProximitySensors, ReadTheTableAtTheDistanceOfAWhiteWall) {
    const Expected cases[] = {
        {0.01, 1465.73, 0.007}, {0.02, 383.84, 0.01472}, {0.03, 234.93, 0.0241},
        {0.05, 120, 0.04225},   {0.07, 67.19, 0.04897},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const auto result = probe(dir, world("", wall(c.distance - 1e-9, "1 1 1")), {"proximity"});
        ASSERT_EQ(result.exitStatus, 0) << result.err;
        for (const auto& row : rows_of(result.out)) {
            // Column 0 is not a sensor; ps0 to ps7 are columns 1 to 8. The wall lies square across
            // the robot's front, so ps0 and ps7, mirror images of each other, must both read the
            // table's value.
            ASSERT_EQ(row.size(), 9u) << result.out;
            EXPECT_NEAR(row[1], c.value, 4 * c.sigma * c.value) << "ps0 at " << c.distance;
            EXPECT_NEAR(row[8], c.value, 4 * c.sigma * c.value) << "ps7 at " << c.distance;
        }
    }
}

TEST(ProximitySensors, SeeWhatTheirRaysMeet) {
    // The same value the table gives at 7 cm: with nothing in range the sensor reads its lowest
    // value, not zero.
    const double nothing = 67.19;
    // In the rough white case 0.01 / 0.6 is 0.01667 m, a third of the way from 1.5 to 2 cm, so the
    // reading expected is 601.46 - 217.62 / 3, about 528.9.
    const struct {
        const char* what;
        std::string nodes;
        double ps0;
        double sigma;
    } cases[] = {
        {"open floor", "", nothing, 0.04897},
        // The ray starts 3.3 cm up and rises: a box 3 cm high passes under it.
        {"a low box", wall(0.02, "1 1 1", 0.03), nothing, 0.04897},
        {"a red wall", wall(0.01 - 1e-9, "1 0 0"), 1465.73, 0.007},
        // Black sends back a fifth: 1 cm reads as 5 cm.
        {"a black wall", wall(0.01 - 1e-9, "0 0 0"), 120, 0.04225},
        // Rough white sends back 0.6: 1 cm reads as 1.67 cm, between the rows of 1.5 and 2.
        {"a rough white wall", wall(0.01 - 1e-9, "1 1 1", 0.1, 1.0),
         601.46 + (383.84 - 601.46) * (0.01 / 0.6 - 0.015) / 0.005, 0.03},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const auto result = probe(dir, world("", c.nodes), {"proximity"});
        ASSERT_EQ(result.exitStatus, 0) << result.err;
        const auto rows = rows_of(result.out);
        ASSERT_FALSE(rows.empty());
        EXPECT_NEAR(rows.back()[1], c.ps0, 4 * c.sigma * c.ps0) << c.what;
    }
}

TEST(ProximitySensors, SeveralRaysAverageTheirDistances) {
    TempDir dir;
    const auto one = probe(dir, world("", wall(0.02, "1 1 1")), {"proximity"});
    // Sharing the directory is fine because the first run has ended before its world file is
    // overwritten.
    const auto five =
        probe(dir, world("distance_sensor_numberOfRays 5", wall(0.02, "1 1 1")), {"proximity"});
    ASSERT_EQ(five.exitStatus, 0) << five.err;
    // The rim rays are longer than the centre's, so the mean distance is a little more.
    EXPECT_NEAR(rows_of(five.out).back()[1], rows_of(one.out).back()[1], 0.1 * 383.84);
    // A floor under the loose tolerance above: the table gives 234.93 at 3 cm, so a mean distance
    // stretched that far would fail.
    EXPECT_GT(rows_of(five.out).back()[1], 300);
}

// The second argument is the sampling period in ms. At 64 ms against a 32 ms step, 0.16 s gives
// five rows, with fresh readings in rows 1 and 3 only.
TEST(SamplingPeriods, ASensorEnabledAtTwiceTheStepIsReadEveryOtherStep) {
    TempDir dir;
    const auto result = probe(dir, world("", wall(0.03, "1 1 1")), {"proximity", "64"}, "0.16");
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    const auto rows = rows_of(result.out);
    ASSERT_EQ(rows.size(), 5u) << result.out;
    EXPECT_TRUE(std::isnan(rows[0][1])) << "no reading before its first period";
    // Exact equality is meant: a reading taken anew would carry new noise and differ even though
    // neither wall nor robot moves.
    EXPECT_EQ(rows[1][1], rows[2][1]) << "kept between readings";
    EXPECT_EQ(rows[3][1], rows[4][1]);
    EXPECT_NE(rows[1][1], rows[3][1]) << "a new reading, with new noise";
}

TEST(GroundSensors, ReadTheFloorsColourUnderThem) {
    // White works out as 1000 - 144.375. Black sends back a fifth, so 0.0033 / 0.2 = 0.0165 m lies
    // past the last row and the reading stays at that row's 300.
    const struct {
        const char* floor;
        double value;
    } cases[] = {
        // 3.3 mm from the floor: 1000 - 700 * 0.0033 / 0.016.
        {"1 1 1", 855.625},
        // Black: 3.3 mm reads as 16.5 mm, beyond the table's 16.
        {"0 0 0", 300},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const std::string floor = std::string("floorAppearance PBRAppearance { baseColor ") +
                                  c.floor + " roughness 0 metalness 0 }";
        const auto result = probe(
            dir, world("groundSensorsSlot [ E-puckGroundSensors { } ]", "", floor), {"ground"});
        ASSERT_EQ(result.exitStatus, 0) << result.err;
        for (const auto& row : rows_of(result.out)) {
            ASSERT_EQ(row.size(), 3u);
            for (const double v : row) {
                EXPECT_NEAR(v, c.value, 0.02 * c.value) << c.floor;
            }
        }
    }
    TempDir dir;
    const auto none = probe(dir, world("", ""), {"ground"});
    EXPECT_NE(none.err.find("no device of that name"), std::string::npos)
        << "without the ground sensors in the slot there are none";
}

// The two arguments after "inertial" are the left and right wheel speeds in rad/s. Columns 0 to 2
// are the accelerometer's x, y and z, and 3 to 5 the gyro's.
TEST(InertialSensors, FeelGravityAtRestAndTheTurnWhenTurning) {
    TempDir dir;
    const auto rest = probe(dir, world("", ""), {"inertial", "0", "0"});
    ASSERT_EQ(rest.exitStatus, 0) << rest.err;
    for (const auto& row : rows_of(rest.out)) {
        ASSERT_EQ(row.size(), 6u);
        // Compared exactly, since noise in proportion to a reading leaves a zero at zero; only the
        // vertical axis needs a tolerance.
        EXPECT_EQ(row[0], 0.0);
        EXPECT_EQ(row[1], 0.0);
        EXPECT_NEAR(row[2], 9.81, 4 * 0.003 * 9.81);
        EXPECT_EQ(row[5], 0.0);
    }
    // Spinning in place: 0.02 m wheels 0.052 m apart at -1 and 1 rad/s turn at 0.769 rad/s,
    // which the gyro gives at 100000 / 13.315805 per rad/s; the centre stays put.
    const auto spin = probe(dir, world("", ""), {"inertial", "-1", "1"}, "0.32");
    const auto spinRows = rows_of(spin.out);
    // The wheels' speeds differ by 2 rad/s: 0.04 / 0.052 = 0.769 rad/s, or about 5777 in the
    // gyro's units. Only the last of the ten rows is compared.
    const double rate = 0.02 * 2 / 0.052 * 100000 / 13.315805;
    EXPECT_NEAR(spinRows.back()[5], rate, 0.02 * rate);
    EXPECT_NEAR(spinRows.back()[0], 0.0, 0.01);
    EXPECT_NEAR(spinRows.back()[1], 0.0, 0.01);
    // Driving a circle to the left: a centripetal pull of v w towards +y.
    const auto circle = probe(dir, world("", ""), {"inertial", "2", "4"}, "0.64");
    const auto circleRows = rows_of(circle.out);
    // The mean wheel speed of 3 rad/s gives 0.06 m/s and the difference of 2 gives 0.769 rad/s, so
    // the pull is about 0.046 m/s². Speed along x is steady, so that axis reads near zero.
    const double v = 0.02 * 3;
    const double w = 0.02 * 2 / 0.052;
    EXPECT_NEAR(circleRows.back()[1], v * w, 0.1 * v * w);
    EXPECT_NEAR(circleRows.back()[0], 0.0, 0.01);
}

TEST(Leds, KeepTheValueSetAndRefuseOneBeyondTheirColours) {
    TempDir dir;
    const auto v1 = probe(dir, world("", ""), {"leds"});
    // A refused LED value is reported on the error stream but does not end the controller, so the
    // exit status is still 0.
    ASSERT_EQ(v1.exitStatus, 0) << v1.err;
    // Version 1's led1 is red on/off: 0xff8000 is refused and it stays off; led9 has one
    // colour, so 2 is refused too.
    EXPECT_EQ(v1.out, "led0 1\nled1 0\nled8 1\nled9 0\n");
    // 16744448 is 0xff8000 in decimal.
    EXPECT_NE(v1.err.find("wb_led_set(): 'led1': value 16744448; expected 0 (off) to 1"),
              std::string::npos)
        << v1.err;
    const auto v2 = probe(dir, world("version \"2\"", ""), {"leds"});
    EXPECT_EQ(v2.out, "led0 1\nled1 16744448\nled8 1\nled9 0\n") << "version 2's RGB LED";
}

TEST(Robot, DescribesItselfAndItsDevicesInTheModelsOrder) {
    TempDir dir;
    const auto result = probe(
        dir,
        world("name \"puck\" customData \"given\" groundSensorsSlot [ E-puckGroundSensors { } ] "
              "turretSlot [ GPS { } ]",
              ""),
        {"robot"});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    const std::string& out = result.out;
    EXPECT_NE(out.find("name puck\nmodel GCtronic e-puck\nstep 32\nmode 0\nsync 1\nsupervisor 0\n"
                       "data given\ndata changed\ndevices 40\n"),
              std::string::npos)
        << out;
    // Indices follow the model, not the order of the fields in the world: the turret's gps is 36
    // and the ground sensors start at 37, though their slot is written first. With 40 devices, gs2
    // at 39 is the last.
    for (const char* line :
         {"0 left wheel motor ", "1 left wheel sensor ", "4 ps0 ", "12 ls0 ", "20 camera ",
          "21 led0 ", "31 accelerometer ", "35 speaker ", "36 gps ", "37 gs0 ", "39 gs2 "}) {
        // The newline in front ties the match to the start of a line; without it "1 left wheel
        // sensor " could match the tail of a longer index.
        EXPECT_NE(out.find(std::string("\n") + line), std::string::npos) << line << "\n" << out;
    }
    EXPECT_NE(out.find("4 ps0 "), std::string::npos);
    EXPECT_NE(out.find("\"e-puck distance sensor\""), std::string::npos);
    EXPECT_NE(out.find("beyond 0\n"), std::string::npos);
    EXPECT_NE(out.find("ps0 type 1 aperture 0.1 max 4095 min 67.19 rows 10\n"), std::string::npos)
        << out;
    EXPECT_NE(out.find("motor max 6.28 sensor left wheel sensor\n"), std::string::npos);
    // The keyboard call gives -1 when no key is pressed.
    EXPECT_NE(out.find("key -1\nspeaking 0\n"), std::string::npos);
}

TEST(Record, HoldsTheNewCallsWithTheirArgumentsAndResults) {
    TempDir dir;
    const auto result = probe(dir, world("", wall(0.02, "1 1 1")), {"leds"}, "0.096",
                              {{"PUCKSIM_RECORD", (dir / "record.txt").string()}});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    const std::string record = testing_support::read_file(dir / "record.txt");
    // One string across three lines, so the calls must stand in the record in this order with
    // nothing between them.
    EXPECT_NE(record.find("wb_robot_get_device \"led0\" -> \"led0\"\nwb_led_set \"led0\" 1\n"
                          "wb_led_get \"led0\" -> 1\n"),
              std::string::npos)
        << record;
    TempDir other;
    const auto sensors = probe(other, world("", wall(0.02, "1 1 1")), {"inertial", "0", "0"},
                               "0.032", {{"PUCKSIM_RECORD", (other / "record.txt").string()}});
    const std::string lines = testing_support::read_file(other / "record.txt");
    EXPECT_NE(lines.find("wb_accelerometer_enable \"accelerometer\" 32\n"), std::string::npos)
        << lines;
    // Stops at the decimal point because noise changes the digits after it, while the two zeros
    // before it are exact.
    EXPECT_NE(lines.find("wb_accelerometer_get_values \"accelerometer\" -> 0 0 9."),
              std::string::npos)
        << lines;
}

}  // namespace
