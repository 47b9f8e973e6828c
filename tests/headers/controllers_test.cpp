// Controllers built against the headers alone, run on our library: a C and a C++ controller
// of one behaviour print the same run, and the C++ Robot hands out one object per device.
#include <gtest/gtest.h>
#include <webots/nodes.h>
#include <webots/robot.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "run_program.hpp"
#include "world_text.hpp"

namespace {

using namespace testing_support;

// The robot at the origin facing +x, a box's face 1.3 cm ahead of its body.
const std::string boxAhead =
    world_text("ENU",
               "RectangleArena { floorSize 1 1 }\n"
               "WoodenBox { translation 0.1 0 0.05 size 0.1 0.1 0.1 }\n"
               "E-puck { controller \"headers_avoid\" turretSlot [ GPS { name \"gps\" } "
               "Compass { name \"comp1\" } ] }\n");

ProgramResult run(const TempDir& dir, const std::string& program,
                  std::vector<std::string> arguments = {}) {
    write_file(dir / "w.wbt", boxAhead);
    return run_program({bin_dir() / program,
                        std::move(arguments),
                        dir.path(),
                        {{"PUCKSIM_WORLD", (dir / "w.wbt").string()}, {"PUCKSIM_DURATION", "3"}}});
}

struct Step {
    double time, ps0, ps7;
    int led0;
    double left, right, encoder;
};

std::vector<Step> steps(const std::string& out) {
    std::vector<Step> parsed;
    for (const std::string& line : split_lines(out)) {
        std::istringstream in(line);
        Step s{};
        in >> s.time >> s.ps0 >> s.ps7 >> s.led0 >> s.left >> s.right >> s.encoder;
        EXPECT_TRUE(in && in.peek() == EOF) << line;
        parsed.push_back(s);
    }
    return parsed;
}

TEST(Controllers, CAndCppPrintTheSameRunOfAvoidingTheBox) {
    TempDir cDir, cppDir;
    const ProgramResult c = run(cDir, "headers_avoid_c");
    const ProgramResult cpp = run(cppDir, "headers_avoid_cpp");
    ASSERT_EQ(c.exitStatus, 0) << c.err;
    ASSERT_EQ(cpp.exitStatus, 0) << cpp.err;
    EXPECT_EQ(c.out, cpp.out);
    EXPECT_EQ(c.err, cpp.err);

    // The run is one of avoiding the box, not two programs failing alike: 3 s of 32 ms steps,
    // the box seen at once (far above the 67 of nothing seen) with led0 lit and the robot turning
    // right, then lost as it turns.
    const std::vector<Step> run = steps(c.out);
    ASSERT_EQ(run.size(), 93u) << c.out;
    EXPECT_GT(run.front().ps0, 150) << c.out;
    EXPECT_GT(run.front().ps7, 150) << c.out;
    EXPECT_EQ(run.front().led0, 1);
    EXPECT_DOUBLE_EQ(run.front().left, 6.28);
    EXPECT_DOUBLE_EQ(run.front().right, 0);
    EXPECT_EQ(run.back().led0, 0) << c.out;
    EXPECT_DOUBLE_EQ(run.back().left, 3.14);
    EXPECT_GT(run.back().encoder, run.front().encoder);
}

// For each device of the e-puck, by index, by name and by its kind's getter: one object.
TEST(Controllers, TheCppRobotHandsOutOneObjectPerDevice) {
    TempDir dir;
    const ProgramResult result = run(dir, "headers_robot_objects");
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    std::map<std::string, std::string> devices;
    std::vector<std::string> checks;
    for (const std::string& line : split_lines(result.out)) {
        if (line.rfind("device ", 0) == 0) {
            const std::string rest = line.substr(line.find(' ', 7) + 1);
            devices[rest.substr(0, rest.find('|'))] = rest.substr(rest.find('|') + 1);
        } else {
            checks.push_back(line);
        }
    }
    const auto kind = [](WbNodeType type, const char* typed) {
        return std::to_string(type) + "|same|same|" + typed;
    };
    const std::map<std::string, std::string> expected = {
        {"left wheel motor", kind(WB_NODE_ROTATIONAL_MOTOR, "same")},
        {"left wheel sensor", kind(WB_NODE_POSITION_SENSOR, "same")},
        {"ps0", kind(WB_NODE_DISTANCE_SENSOR, "same")},
        {"ls7", kind(WB_NODE_LIGHT_SENSOR, "same")},
        {"led9", kind(WB_NODE_LED, "same")},
        {"gps", kind(WB_NODE_GPS, "same")},
        {"comp1", kind(WB_NODE_COMPASS, "same")},
        {"accelerometer", kind(WB_NODE_ACCELEROMETER, "same")},
        {"gyro", kind(WB_NODE_GYRO, "same")},
        {"speaker", kind(WB_NODE_SPEAKER, "same")},
        {"camera", kind(WB_NODE_CAMERA, "same")},
        // Kinds without a class of their own yet are plain Devices, still named.
        {"emitter", kind(WB_NODE_EMITTER, "null")},
    };
    for (const auto& [name, line] : expected) {
        EXPECT_EQ(devices[name], line) << name << " in\n" << result.out;
    }
    EXPECT_EQ(devices.size(), 38u) << "36 of the e-puck and 2 in its turret slot";
    for (const std::string& check : checks) {
        EXPECT_EQ(check.find("NOT"), std::string::npos) << check;
    }
    // The library's text for the C caller to free, copied into the string.
    EXPECT_EQ(checks.end()[-2], "angle -12\u00b030\u20320.00\u2033");
    EXPECT_EQ(checks.back(),
              "mode " + std::to_string(WB_MODE_SIMULATION) + ", model GCtronic e-puck");
}

TEST(Controllers, ASecondCppRobotEndsTheProgram) {
    TempDir dir;
    const ProgramResult result = run(dir, "headers_robot_objects", {"twice"});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find("only one Robot may be constructed"), std::string::npos)
        << result.err;
}

}  // namespace
