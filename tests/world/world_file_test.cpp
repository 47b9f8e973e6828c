/*
 * Checks how world text becomes a world in memory: a text or a path goes in, and a test compares
 * the parsed frame, grounds, obstacles, lights and robots, or the message of the InputError thrown
 * instead. world() supplies the header line for texts in the present format, and error_of() turns
 * a refusal into a string that can be searched. Later tests cover the frame conversions, the
 * choice of a robot and the built-in world. The last one reads the shipped files from
 * PUCKSIM_WORLDS_DIR and compares them with a table and with runner::experiments(). The tests
 * share no state, so they can run in any order.
 */
#include "pucksim/world.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <string>

#include "common/experiments.hpp"
#include "pucksim/input_error.hpp"
#include "run_program.hpp"

namespace {

using namespace pucksim;

using std::numbers::pi;

std::string world(const std::string& body) {
    return "#VRML_SIM R2023b utf8\n" + body;
}

// Only InputError is turned into text. Another exception type passes through and fails the calling
// test, so a parser that throws the wrong type cannot look like a proper refusal.
std::string error_of(const std::string& text) {
    try {
        // The result is dropped, since only the refusal matters here. The name w.wbt is the one
        // the expected messages quote.
        parse_world_file(text, "w.wbt");
    } catch (const InputError& error) {
        return error.what();
    }
    // This text matches no expected message, so input that is wrongly accepted shows up as a
    // failed search with a readable reason.
    return "(no error)";
}

// Gives each field a value different from its default wherever the reading of that field is under
// test, so a field that is ignored cannot pass by luck. The world is NUE, y-up, which also puts
// the conversion to plane coordinates to the test.
TEST(WorldFile, ReadsEveryInterpretedField) {
    const auto w = parse_world_file(world(R"(
EXTERNPROTO "webots://projects/robots/gctronic/e-puck/protos/E-puck.proto"
IMPORTABLE EXTERNPROTO "webots://projects/objects/factory/containers/protos/WoodenBox.proto"
WorldInfo { basicTimeStep 16 coordinateSystem "NUE" randomSeed -7 }
RectangleArena {
  translation 0.1 0 -0.2 rotation 1 0 0 -1.5707963267948966 floorSize 2 3 wallHeight 0.05
}
PointLight { location 1 0.2 3 intensity 2.5 ambientIntensity 0.1 on FALSE }
PointLight { attenuation 0 0.5 1 }
DirectionalLight { direction 0 -1 0 intensity 0.3 ambientIntensity 0.2 }
WoodenBox { translation 0.4 0.05 0.4 rotation 1 0 0 -1.5707963267948966 size 0.1 0.2 0.3 }
E-puck {
  translation 0.5 0 -0.25 rotation 1 1 1 -2.0943951023931957 name "left" controller "arc_ratio"
  turretSlot [ GPS { name "where" } Compass { } ]
}
)"),
                                    "w.wbt");
    // The frame comes from coordinateSystem and decides how the positions and rotations checked
    // below are read.
    EXPECT_EQ(w.frame, Frame::nue);
    EXPECT_EQ(w.basicTimeStepMs, 16);
    EXPECT_EQ(w.randomSeed, -7);
    ASSERT_EQ(w.grounds.size(), 1u);
    EXPECT_EQ(w.grounds[0].outline.centre.u, 0.1);  // NUE ground plane: (x, -z)
    EXPECT_EQ(w.grounds[0].outline.centre.v, 0.2);
    // Outlines hold half extents: floorSize 2 3 becomes 1 and 1.5. The arena's quarter turn about
    // x lays its own y side along the world's -z, which is the plane's v axis.
    EXPECT_EQ(w.grounds[0].outline.halfLength, 1);
    EXPECT_EQ(w.grounds[0].outline.halfWidth, 1.5);
    ASSERT_EQ(w.obstacles.size(), 5u);  // four walls, the box
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(w.obstacles[i].kind, Obstacle::Kind::wall);
        // The walls stand on a floor at height 0, so their top equals wallHeight. The tolerance
        // leaves room for rounding in the last digits.
        EXPECT_NEAR(w.obstacles[i].top, 0.05, 1e-15);
    }
    ASSERT_EQ(w.pointLights.size(), 2u);
    const PointLight& p = w.pointLights[0];
    EXPECT_EQ(p.location, (Vec3{1, 0.2, 3}));
    EXPECT_EQ(p.intensity, 2.5);
    EXPECT_EQ(p.ambientIntensity, 0.1);
    // The first light gives no attenuation and gets 1 0 0, while the second one gives 0 0.5 1 and
    // keeps it. A default that leaked from one light into the next would show here.
    EXPECT_EQ(p.attenuation, (Vec3{1, 0, 0}));
    EXPECT_FALSE(p.on);
    EXPECT_EQ(w.pointLights[1].attenuation, (Vec3{0, 0.5, 1}));
    ASSERT_EQ(w.directionalLights.size(), 1u);
    EXPECT_EQ(w.directionalLights[0].direction, (Vec3{0, -1, 0}));
    EXPECT_EQ(w.directionalLights[0].intensity, 0.3);
    EXPECT_EQ(w.directionalLights[0].ambientIntensity, 0.2);
    // The directional light has no "on" field, so this is the default. The first point light says
    // FALSE, which shows that the field is read and not just assumed.
    EXPECT_TRUE(w.directionalLights[0].on);
    const Obstacle& box = w.obstacles[4];
    EXPECT_EQ(box.node, "WoodenBox");
    EXPECT_EQ(box.kind, Obstacle::Kind::object);
    // The box states no mass, and a mass of zero is what the obstacle then carries.
    EXPECT_EQ(box.mass, 0.0);
    ASSERT_EQ(box.parts.size(), 1u);
    // The size is 0.1 0.2 0.3 in the box's own axes. Turned upright in the y-up world, its x and y
    // sides lie on the ground as half extents 0.05 and 0.1, and its z side becomes the height.
    EXPECT_NEAR(box.parts[0].halfLength, 0.05, 1e-15);
    EXPECT_NEAR(box.parts[0].halfWidth, 0.1, 1e-15);
    // The translation places the box's middle, not its underside. With a height of 0.3 around y =
    // 0.05 it reaches from -0.1 to 0.2, so part of it lies below the floor, and that is accepted.
    EXPECT_NEAR(box.bottom, 0.05 - 0.15, 1e-15);
    EXPECT_NEAR(box.top, 0.05 + 0.15, 1e-15);
    ASSERT_EQ(w.robots.size(), 1u);
    const Robot& r = w.robots[0];
    EXPECT_EQ(r.name, "left");
    EXPECT_EQ(r.controller, "arc_ratio");
    EXPECT_EQ(r.translation, (Vec3{0.5, 0, -0.25}));
    // A turn of -120 degrees about 1 1 1 carries +x onto +z and +z onto +y, so the robot stands
    // upright. In NUE the left of +x is -z, so facing +z is a quarter turn to the right, hence the
    // minus sign.
    EXPECT_NEAR(r.heading, -pi / 2, 1e-15);  // facing +z
    EXPECT_EQ(r.gpsName, "where");
    EXPECT_EQ(r.compassName, "compass");  // the simulator's default name
    EXPECT_TRUE(w.warnings.empty());
}

// Both nodes are empty and there is no WorldInfo, so each value checked here comes from the
// reader. A changed default would alter the run of any world that leaves the field out.
TEST(WorldFile, DefaultsAreTheSimulatorsOwn) {
    const auto w = parse_world_file(world("E-puck { }\nPointLight { }\n"), "w.wbt");
    EXPECT_EQ(w.frame, Frame::enu);
    EXPECT_EQ(w.basicTimeStepMs, 32);
    EXPECT_EQ(w.randomSeed, 0);
    EXPECT_TRUE(w.grounds.empty());
    EXPECT_TRUE(w.obstacles.empty());
    EXPECT_EQ(w.robots[0].name, "e-puck");
    EXPECT_EQ(w.robots[0].heading, 0.0);
    EXPECT_EQ(w.robots[0].controller, "");
    EXPECT_EQ(w.robots[0].gpsName, "");
    EXPECT_EQ(w.robots[0].compassName, "");
    EXPECT_EQ(w.pointLights[0].attenuation, (Vec3{1, 0, 0}));
    EXPECT_EQ(w.pointLights[0].intensity, 1.0);
    EXPECT_TRUE(w.pointLights[0].on);
}

// What the simulator writes that we do not interpret must load and be left alone.
TEST(WorldFile, SkippedSyntaxIsAccepted) {
    // The text mixes number forms (.5, +0.1, 1e3, 2E-1), commas between numbers, comments after
    // values, escaped quotes, NULL, a PROTO definition and a USE within the node that holds its
    // DEF. A reader that merely skips what it does not interpret must still split all of this
    // correctly to find where each node ends.
    const auto w = parse_world_file(world(R"(# a comment line
Viewpoint { orientation -0.5 0.5 0.7 2.0 position 0 -1.2 1.6 follow "e-puck" }
TexturedBackground { texture "noon_cloudy_countryside" luminosity 1.5 }
PROTO Local [ field SFFloat x 1 ] { Solid { children [ Shape { } ] } }
DEF STAND Solid {
  translation 0 0 .5   # comments anywhere
  children [ DEF SHAPE Shape { geometry Box { size 1, 1, +0.1 } } USE SHAPE ]
  boundingObject USE SHAPE
  physics NULL
  name "with \"quotes\" inside"
  locked TRUE
}
DEF ROBOT E-puck {
  translation 0.1 0.2 0
  rotation 0 0 1 1.5707963267948966
  controller "line_counts"
  battery [ 1e3 2E-1 ]
  turretSlot [ Solid { children [ GPS { name "not in the slot" } ] } Compass { name "comp1" } ]
  groundSensorsSlot [ ]
}
USE ROBOT
)"),
                                    "w.wbt");
    // USE ROBOT counts as a full second robot, not as a second reference to the first.
    ASSERT_EQ(w.robots.size(), 2u);
    EXPECT_EQ(w.robots[0].name, "e-puck");
    EXPECT_EQ(w.robots[1].name, "e-puck(1)");  // a repeated name is numbered
    // The copy takes over the pose of the DEF, so both robots stand on the same spot. Loading does
    // not refuse robots that overlap.
    EXPECT_EQ(w.robots[1].translation, (Vec3{0.1, 0.2, 0}));
    EXPECT_EQ(w.robots[0].gpsName, "");  // a device nested deeper is not the turret's
    EXPECT_EQ(w.robots[0].compassName, "comp1");
    EXPECT_NEAR(w.robots[0].heading, pi / 2, 1e-15);
}

// As the simulator names them, so each robot can be chosen: the first number not taken.
TEST(WorldFile, RepeatedRobotNamesAreNumberedWithTheFirstNumberNotTaken) {
    // The names collide on purpose with numbered ones: some robots are already called a(1) and
    // a(2) in the text, and one of these comes after its name has been given away.
    const auto w = parse_world_file(
        world("E-puck { name \"a\" } E-puck { name \"a\" } E-puck { name \"a(2)\" }\n"
              "E-puck { name \"a\" } E-puck { name \"a(1)\" } E-puck { } E-puck { }\n"
              "E-puck { name \"a\" }\n"),
        "w.wbt");
    std::vector<std::string> names;
    for (const Robot& robot : w.robots) {
        names.push_back(robot.name);
    }
    // Names are settled in file order against those already given. The second a becomes a(1), the
    // written a(2) is still free and stays, and the next a passes both and becomes a(3). The
    // written a(1) is by then taken and becomes a(1)(1), and the last a gets a(4).
    EXPECT_EQ(names, (std::vector<std::string>{"a", "a(1)", "a(2)", "a(3)", "a(1)(1)", "e-puck",
                                               "e-puck(1)", "a(4)"}));
}

// Editors may write a byte-order mark and show none: before the header it is skipped,
// and lines and columns are as the editor shows them.
TEST(WorldFile, AByteOrderMarkBeforeTheHeaderIsSkipped) {
    const std::string text = world("E-puck { translation 1 2 }");
    // Equal messages mean that the three bytes of the mark shift neither the line nor the column.
    EXPECT_EQ(error_of("\xef\xbb\xbf" + text), error_of(text));
    // The equality above would also hold if both positions were wrong, so the position itself is
    // pinned. "E-puck { " fills 9 columns and "translation " the next 12, so the first number
    // stands in column 22.
    EXPECT_NE(error_of(text).find("line 2, column 22:"), std::string::npos);
    // The mark must also let a valid text through, not only leave the errors unchanged.
    EXPECT_EQ(parse_world_file("\xef\xbb\xbf" + world("E-puck { }"), "w").robots.size(), 1u);
}

// Covers syntax, field values, tilted or vanishing models, old headers, ranges and device names in
// one table. Parsing stops at the first refusal, so a case needs just one thing wrong with it, or
// must have the intended one found first. An added check that runs earlier can therefore change
// the message of a case that seems unrelated to it.
TEST(WorldFile, MalformedFilesNameTheLineColumnAndWhatWasExpected) {
    // Columns count from 1 and point at the offending token: in "E-puck { translation 1 2 3x }"
    // the 3x starts at column 26. Faults found only after reading, such as a position out of
    // reach, point at the node instead. Coordinates are printed rounded: the nested robot at x =
    // 100001 is reported as 1e+05.
    const struct {
        // The whole file, header included, so that cases can also bring an old header or none.
        std::string text;
        // A fragment of the message, not all of it. It should hold enough to tell the case from
        // its neighbours: the same unturned E-puck in an EUN world is refused for different
        // reasons under R2023b and under V8.6.
        std::string message;
    } cases[] = {
        {"WorldInfo { }", "line 1, column 1: expected the header line '#VRML_SIM"},
        {world("E-puck { translation 0 0 }"),
         "line 2, column 22: E-puck.translation: expected 3 numbers, found 2 numbers"},
        {world("E-puck {\n  translation 0 0 0\n"),
         "line 4, column 1: expected a field name of E-puck or '}', found the end of the file"},
        {world("E-puck { name \"a }"), "line 2, column 15: a string that is never closed"},
        {world("E-puck { name e }"), "line 2, column 15: expected a value of E-puck.name"},
        {world("E-puck { name 3 }"), "line 2, column 15: E-puck.name: expected a quoted string"},
        {world("E-puck { translation 1 2 3x }"), "column 26: '3x' is not a number"},
        {world("E-puck { } }"),
         "line 2, column 12: expected a node such as 'WorldInfo { ... }', "
         "found '}'"},
        {world("E-puck { } @"), "line 2, column 12: unexpected character '@'"},
        {world("USE ROBOT"), "line 2, column 5: USE ROBOT: no node was defined with DEF ROBOT"},
        {world("EXTERNPROTO E-puck"), "line 2, column 13: expected the quoted path or URL"},
        {world("E-puck { children [ Shape { } }"), "expected a value of E-puck.children"},
        {world("E-puck { children [ 1 2"), "expected ']' closing the list of E-puck.children"},
        {world("WorldInfo { }\n"), "line 1, column 1: the world has no robot"},
        {world("WorldInfo { coordinateSystem \"XYZ\" } E-puck { }"),
         "column 30: WorldInfo.coordinateSystem \"XYZ\": expected \"ENU\", \"NUE\" or \"EUN\""},
        {world("WorldInfo { basicTimeStep 0 } E-puck { }"),
         "column 27: WorldInfo.basicTimeStep: expected a whole number of milliseconds from 1 to "
         "1000"},
        {world("WorldInfo { basicTimeStep 2147483647 } E-puck { }"),
         "column 27: WorldInfo.basicTimeStep 2147483647: out of range; expected a whole number of "
         "milliseconds from 1 to 1000"},
        {world("WorldInfo { basicTimeStep 2.5 } E-puck { }"), "expected a whole number"},
        {world("WorldInfo { } WorldInfo { } E-puck { }"), "column 15: a second WorldInfo"},
        {world("E-puck { rotation 0 0 0 1 }"), "expected an axis that is not 0 0 0"},
        {world("E-puck { rotation 1 0 0 0.5 }"),
         "column 19: E-puck.rotation tilts it off the ground: its up axis (+z) points along 0 "
         "-0.4794 0.8776, and the up axis of an ENU world is +z; expected a rotation that "
         "keeps +z on +z, such as 0 0 1 1.5708 (facing +y)"},
        {world("WorldInfo { coordinateSystem \"NUE\" } E-puck { rotation 0 1 0 -1.5708 }"),
         "the up axis of an NUE world is +y; expected a rotation that keeps +z on +y, such as 1 0 "
         "0 "
         "-1.5708 (facing +x) or 1 1 1 -2.0944 (facing +z)"},
        {world("WorldInfo { coordinateSystem \"EUN\" } E-puck { }"),
         "line 2, column 38: E-puck has no rotation, and unturned it lies off the ground: its "
         "up axis (+z) points along 0 0 1, and the up axis of an EUN world is +y"},
        {world("Pose { rotation 0 1 0 1.5708 children [ E-puck { } ] }"),
         "line 2, column 41: E-puck is tilted off the ground by the nodes that hold it: its up "
         "axis (+z) points along 1 0"},
        {world("E-puck { } RectangleArena { rotation 0 1 0 3.1416 }"),
         "RectangleArena.rotation tilts it off the ground"},
        {world("Transform { scale 1e-300 1e-300 1e-300 children [ E-puck { } ] }"),
         "line 2, column 51: E-puck is scaled to nothing by the Transforms that hold it; expected "
         "scales whose product is neither 0 nor beyond the largest double"},
        {world("E-puck { } Transform { scale 1e200 1e200 1e200 children [ Transform { scale 1e200 "
               "1e200 1e200 children [ CircleArena { } ] } ] }"),
         "CircleArena is scaled beyond any finite size by the Transforms that hold it"},
        {"#VRML_SIM R2021b utf8\nWorldInfo { coordinateSystem \"NUE\" }\nE-puck { }",
         "line 3, column 1: a world of R2021b, from before R2022a, whose E-puck (line 3) stands "
         "y-up: its +y points along 0 1 0, the world's up axis, as the models of before R2022a "
         "stood; open it in the robot simulator R2022a or later, which converts it, save it, "
         "and load the saved file"},
        {"#VRML_SIM R2021c utf8\nE-puck { rotation 1 0 0 1.5708 }",
         "line 2, column 19: a world of R2021c, from before R2022a, whose E-puck (line 2) stands "
         "y-up: its +y points along 0 0 1"},
        {"#VRML_SIM V8.6 utf8\nWorldInfo { coordinateSystem \"EUN\" }\nE-puck { }",
         "a world of V8.6, from before R2022a, whose E-puck (line 3) stands y-up"},
        {"#VRML_SIM R2021c utf8\nE-puck { }\nRectangleArena { rotation 1 0 0 1.5708 }",
         "a world of R2021c, from before R2022a, whose RectangleArena (line 3) stands y-up"},
        {world("Robot { controller \"line_angle\" }"),
         "line 2, column 1: a Robot node; only the E-puck is simulated"},
        {world("Pioneer3at { controller \"vehicle_crossed\" }"),
         "line 2, column 1: a Pioneer3at node, a robot of a kind pucksim does not know; only the "
         "E-puck is simulated"},
        {world("E-puck { } Floor { size 0 0 }"),
         "column 25: Floor.size 0 0: expected two sizes greater than 0"},
        {world("E-puck { } Floor { size -2 -2 }"),
         "column 25: Floor.size -2 -2: expected two sizes greater than 0"},
        {world("E-puck { } PointLight { attenuation 0 0 0 }"), "not all 0"},
        {world("E-puck { } PointLight { intensity -1 }"), "PointLight.intensity: expected an"},
        {world("E-puck { } PointLight { on 1 }"), "PointLight.on: expected TRUE or FALSE"},
        {world("E-puck { } WoodenBox { size 0.1 0.1 }"), "WoodenBox.size: expected 3 numbers"},
        {world("E-puck { } Solid { boundingObject Box { size 1 0 1 } }"),
         "column 46: Box.size: expected three sizes greater than 0"},
        {world("E-puck { } Solid { boundingObject Cylinder { radius -1 } }"),
         "Cylinder.radius: expected a size greater than 0"},
        {world("E-puck { } CircleArena { radius 0 }"), "CircleArena.radius: expected a size"},
        {world("E-puck { } Transform { scale 1 0 1 }"), "Transform.scale: expected three numbers"},
        {world("E-puck { } SolidBox { physics Physics { mass TRUE } }"),
         "Physics.mass: expected a number"},
        {world("E-puck { turretSlot [ 1 ] }"), "E-puck.turretSlot: expected nodes"},
        // Numbers beyond a double, or not finite.
        {world("E-puck { translation 1e400 0 0 }"),
         "line 2, column 22: the number '1e400' is out of range, beyond the largest double; "
         "expected a finite number"},
        {world("E-puck { translation -inf 0 0 }"),
         "line 2, column 22: '-inf' is not a finite number; expected a finite number"},
        {world("E-puck { translation 0 NaN 0 }"),
         "line 2, column 24: 'NaN' is not a finite number; expected a finite number"},
        // What the file holds is quoted as an excerpt, however long.
        {world("E-puck { translation 1" + std::string(100000, 'x') + " 0 0 }"),
         "column 22: '1" + std::string(39, 'x') + "...' (100001 bytes) is not a number"},
        {world("WorldInfo { \"" + std::string(100000, 's') + "\" }"),
         "expected a field name of WorldInfo or '}', found the string '" + std::string(40, 's') +
             "...' (100000 bytes)"},
        {world(std::string(200, 'N') + " { }"),
         "line 2, column 1: the name '" + std::string(40, 'N') +
             "...' (200 bytes) is longer than the limit of 128 bytes for a name"},
        {world("WorldInfo { coordinateSystem \"" + std::string(100, 'x') + "\" }"),
         "WorldInfo.coordinateSystem '" + std::string(40, 'x') + "...' (100 bytes): expected"},
        {world("E-puck { }\n\xef\xbb\xbf"
               "E-puck { }"),
         "line 3, column 1: a byte-order mark (\\xef\\xbb\\xbf) within the file; expected one "
         "at most, before the header line"},
        // Every place, size and light finite and within reach.
        {world("E-puck { translation 1e308 -1e308 0 }"),
         "line 2, column 1: E-puck: its position (1e+308 -1e+308 0) lies beyond 100000 m of the "
         "origin; expected places and sizes within 100000 m"},
        {world("Transform { translation 1e5 0 0 children [ E-puck { translation 1 0 0 } ] }"),
         "column 44: E-puck: its position (1e+05 0 0) lies beyond 100000 m"},
        {world("E-puck { } WoodenBox { translation 0 -2e5 0 }"),
         "column 12: WoodenBox: its place (0 -2e+05 0) lies beyond 100000 m"},
        {world("E-puck { } SolidBox { size 3e5 1 1 }"), "SolidBox: its size (3e+05 1 0) lies"},
        {world("E-puck { } RectangleArena { floorSize 1e300 1 }"), "RectangleArena: its size"},
        {world("E-puck { } PointLight { location 0 0 -1e6 }"),
         "column 12: PointLight: its location (0 0 -1e+06) lies beyond 100000 m"},
        {world("E-puck { } Solid { physics Physics { density 1e308 } boundingObject Box { size "
               "1000 1000 1000 } }"),
         "column 12: Solid: its mass is beyond the largest number; expected a finite mass"},
        {world("E-puck { } PointLight { intensity 1e7 }"),
         "PointLight.intensity: out of range; expected an intensity from 0 to 1000000"},
        {world("E-puck { } DirectionalLight { ambientIntensity 2e6 }"),
         "DirectionalLight.ambientIntensity: out of range; expected an intensity from 0 to "
         "1000000"},
        {world("E-puck { } TexturedBackgroundLight { luminosity 1e300 }"),
         "TexturedBackgroundLight.luminosity: out of range"},
        {world("E-puck { } CircleArena { subdivision 777712 }"),
         "column 38: CircleArena.subdivision 777712: out of range; expected a whole number up to "
         "1000"},
        // A controller finds its devices by name.
        {world("E-puck { turretSlot [ GPS { name \"ls0\" } ] }"),
         "line 2, column 34: GPS.name \"ls0\": the robot has a device of that name already (its "
         "light sensor ls0); expected a name no other device of the robot has"},
        {world("E-puck { turretSlot [ GPS { } Compass { name \"gps\" } ] }"),
         "Compass.name \"gps\": the robot has a device of that name already (the turret's other "
         "device)"},
        {world("E-puck { turretSlot [ Compass { name \"left wheel sensor\" } ] }"),
         "(its own left wheel sensor)"},
        {world("DEF E-puck { }"), "line 2, column 12: expected a node type after 'DEF E-puck'"},
    };
    // Some cases depend on double arithmetic and not on the text alone. Three scales of 1e-300
    // multiply to 1e-900, which becomes 0 although none of them is 0, and a density of 1e308 over
    // 1000 x 1000 x 1000 overflows the mass. Shrinking these numbers would make the input valid.
    for (const auto& c : cases) {
        const std::string message = error_of(c.text);
        // The file name is checked apart from the fragment, so that each refusal in the table says
        // which file it is about. EXPECT is used, not ASSERT, so one failing case does not hide
        // the later ones.
        EXPECT_NE(message.find("world file 'w.wbt', "), std::string::npos) << message;
        EXPECT_NE(message.find(c.message), std::string::npos) << "for:\n"
                                                              << c.text << "\ngot: " << message;
    }
}

// A world of many small items would take some hundred bytes for each: their number is
// bounded, whatever the size of the file.
// A world saved under an old header whose robots and arenas already stand z-up is read as
// one of today's, with a note.
TEST(WorldFile, AnOldHeaderOverZUpModelsLoads) {
    // The loop variable is a std::string, because the body compares it with == and joins it with
    // +. With a plain char pointer the comparison would look at addresses.
    for (const std::string frame : {"ENU", "NUE"}) {
        // Each rotation turns the model's +z onto the world's up axis: a turn about z keeps it on
        // +z in ENU, and -120 degrees about 1 1 1 carries it onto +y in NUE.
        const std::string up =
            frame == "ENU" ? "0 0 1 1.5707963267948966" : "1 1 1 -2.0943951023931957";
        // The text brings its own header instead of using world(), since the old release name is
        // what is tested. Arena and robot share one rotation, so both stand z-up; the table above
        // shows that a single y-up one gets the file refused.
        const auto w = parse_world_file("#VRML_SIM R2021c utf8\nWorldInfo { coordinateSystem \"" +
                                            frame + "\" }\nRectangleArena { rotation " + up +
                                            " }\nE-puck { rotation " + up + " }\n",
                                        "w.wbt");
        ASSERT_EQ(w.robots.size(), 1u) << frame;
        // Facing +y in ENU, +z in NUE: to the left and to the right of +x seen from above.
        EXPECT_NEAR(w.robots[0].heading, frame == "ENU" ? pi / 2 : -pi / 2, 1e-9) << frame;
        EXPECT_EQ(w.obstacles.size(), 4u) << frame;
        ASSERT_EQ(w.warnings.size(), 1u) << frame;
        EXPECT_EQ(w.warnings[0],
                  "world file 'w.wbt', line 1: a world of R2021c, from before R2022a, whose "
                  "robots and arenas stand z-up as the simulator's models have since R2022a: "
                  "read as such")
            << frame;
    }
}

// Tests the limit from three sides: many nodes written out, many numbers that must not count one
// by one, and a short text that grows only through USE.
TEST(WorldFile, ManyItemsAreRefusedBeforeTheyFillTheMemory) {
    std::string items;
    // The type A is unknown to the reader, yet each A{} counts, since skipped nodes are bounded
    // too.
    for (int i = 0; i < 250001; ++i) {
        items += "A{}";
    }
    // The robot and the Group count as well, so the 249999th item is node 250001, the first over
    // the limit. The items start at column 31 and take 3 columns each, which puts that one at 31 +
    // 3 * 249998 = 750025. The column thus proves that reading stops there and not at the end of
    // the text.
    EXPECT_NE(
        error_of(world("E-puck { } Group { children [ " + items + " ] }"))
            .find(
                "line 2, column 750025: more than 250000 nodes and values in the world, beyond the "
                "limit that bounds the memory a world takes"),
        std::string::npos);
    // A million numbers is four times the limit, so this text would be refused if each number
    // counted as a value.
    std::string numbers;
    for (int i = 0; i < 1000000; ++i) {
        numbers += "1 ";
    }
    EXPECT_NO_THROW(parse_world_file(world("E-puck { } Solid { mesh [ " + numbers + "] }"), "w"))
        << "numbers in a row are one value";
    // A USE is a copy of all its node holds: DEFs of ten USEs each, eight deep, are 10^8
    // boxes in a file of a kilobyte, and refused as such rather than read until memory ends.
    std::string nested = "DEF L0 Solid { boundingObject Box { size 0.1 0.1 0.1 } }\n";
    // Each level holds ten copies of the level below, so the number of boxes grows tenfold: 10 in
    // L1, 100 in L2 and 10^8 in L8. The count must therefore include what a USE copies, and must
    // be checked while copying.
    for (int level = 1; level <= 8; ++level) {
        nested += "DEF L" + std::to_string(level) + " Group { children [";
        for (int k = 0; k < 10; ++k) {
            nested += " USE L" + std::to_string(level - 1);
        }
        nested += " ] }\n";
    }
    // The position is left open here and only the reason is checked, since the limit is passed
    // somewhere within the copies.
    const std::string said = error_of(world("E-puck { }\n" + nested));
    EXPECT_NE(said.find("more than 250000 nodes and values in the world"), std::string::npos)
        << said;
}

// A reader that calls itself for each nested node could run out of stack, which no test can catch
// as an exception. The depth has to be checked on the way down.
TEST(WorldFile, DeepNestingIsAnErrorNotACrash) {
    std::string text = world("E-puck { children [ ");
    for (int i = 0; i < 5000; ++i) {
        // None of the brackets is ever closed. A reader without a depth limit that survived to the
        // end would complain about the end of the text instead, so the search below tells the two
        // apart.
        text += "Group { children [ ";
    }
    EXPECT_NE(error_of(text).find("nested too deeply"), std::string::npos);
}

TEST(WorldFile, UnreadableFileIsNamed) {
    try {
        // The path goes to the loader that opens files itself, unlike parse_world_file, which is
        // handed the text.
        load_world_file("/nonexistent/w.wbt");
        // Reached only if nothing was thrown; without it a loader that returned a world for a
        // missing file would pass.
        FAIL();
    } catch (const InputError& error) {
        // The whole message is compared. It has no line or column, as nothing was read, and it
        // ends with the system's own words for a missing file.
        EXPECT_STREQ(error.what(),
                     "world file '/nonexistent/w.wbt': cannot be read: No such file or directory");
    }
}

// The robot is a z-up model: in a y-up world it stands with its +z turned onto +y, and
// its heading is the angle of its +x about the world's up axis. Poses saved by the
// simulator after a run lean by a little; they are taken as upright.
TEST(WorldFile, HeadingOfAnUprightRobotInEachFrame) {
    // The axes need not have length 1: 0 0 -2 with a quarter turn is the same as 0 0 -1, a turn to
    // the right. The sign of the axis counts, its length does not.
    const struct {
        const char* frame;
        const char* rotation;
        // Radians, growing from +x towards the left as seen from above, in each frame alike.
        double heading;
    } cases[] = {
        {"ENU", "0 0 1 1.5707963267948966", pi / 2},
        {"ENU", "0 0 -2 1.5707963267948966", -pi / 2},
        {"ENU", "0.0012 -0.0021 0.99999 0.5", 0.5},
        {"NUE", "1 0 0 -1.5707963267948966", 0},
        {"NUE", "-0.5773502691896258 0.5773502691896258 0.5773502691896258 2.0943951023931957",
         pi / 2},                                       // facing -z
        {"NUE", "1 1 1 -2.0943951023931957", -pi / 2},  // facing +z
        {"NUE", "0 0.7071067811865476 0.7071067811865476 3.141592653589793", pi},
        {"EUN", "1 0 0 -1.5707963267948966", 0},
        {"EUN", "1 1 1 -2.0943951023931957", -pi / 2},
        // An axis too short or too long to square is still an axis.
        {"ENU", "0 0 1e-200 1", 1},
        {"ENU", "0 0 -1e-320 1", -1},
        {"ENU", "0 0 1e300 1", 1},
    };
    for (const auto& c : cases) {
        const auto w =
            parse_world_file(world(std::string("WorldInfo { coordinateSystem \"") + c.frame +
                                   "\" }\nE-puck { rotation " + c.rotation + " }"),
                             "w.wbt");
        // The remainder folds the difference into -pi to pi, so a robot facing backwards passes
        // whether its heading comes out as pi or -pi. The wide tolerance is there for the leaning
        // pose, whose heading is not exactly its angle.
        EXPECT_NEAR(std::remainder(w.robots[0].heading - c.heading, 2 * pi), 0, 2e-3)
            << c.frame << " " << c.rotation;
        // The leaning pose is recognised by its axis text, so changing that number in the table
        // would subject it to the strict check. The other poses are exactly upright but for
        // rounding and must match to 1e-15.
        if (std::string(c.rotation).find("0.99999") == std::string::npos) {
            EXPECT_NEAR(std::remainder(w.robots[0].heading - c.heading, 2 * pi), 0, 1e-15)
                << c.frame << " " << c.rotation;
        }
    }
}

// Each frame maps its ground plane so that headings turn the same way, from +x towards
// the left seen from above, and the compass's north lies where the frame says.
TEST(WorldFile, GroundPlaneOfEachFrame) {
    // The two y-up frames share the same left but not the same north: it is +x in NUE and +z in
    // EUN. Only the compass can tell them apart, so mixing them up would leave the headings right
    // and the compass wrong.
    const struct {
        Frame frame;
        Vec3 left;  // of +x, seen from above
        Vec3 north;
    } cases[] = {
        {Frame::enu, {0, 1, 0}, {0, 1, 0}},
        {Frame::nue, {0, 0, -1}, {1, 0, 0}},
        {Frame::eun, {0, 0, -1}, {0, 0, 1}},
    };
    for (const auto& c : cases) {
        // The plane point (0, 1) at height 0 is one step to the left of +x, so this reads off
        // where the v axis lies in the world.
        EXPECT_EQ(to_world({0, 1}, 0, c.frame), c.left) << frame_name(c.frame);
        EXPECT_EQ(to_world(north_of(c.frame), 0, c.frame), c.north) << frame_name(c.frame);
        // Three different coordinates, so that two swapped axes cannot cancel out unnoticed.
        const Vec3 p{0.1, 0.2, 0.3};
        const PlanePoint q = to_plane(p, c.frame);
        // The plane point drops the height and height_of brings it back, so the two together must
        // lose nothing. In NUE the point becomes u = 0.1, v = -0.3 with height 0.2. The comparison
        // is exact, which leaves no room for a conversion that rounds.
        EXPECT_EQ(to_world(q, height_of(p, c.frame), c.frame), p) << frame_name(c.frame);
    }
}

TEST(WorldFile, RobotIsChosenByNameThenControllerThenFirst) {
    const auto w = parse_world_file(world(R"(
E-puck { name "a" controller "line_angle" }
E-puck { name "b" controller "line_counts" }
)"),
                                    "w.wbt");
    const std::string b = "b";
    const std::string none = "c";
    // The name and the controller point at different robots here: line_angle belongs to a, but the
    // name wins.
    EXPECT_EQ(choose_robot(w, b, "line_angle").name, "b");
    // Without a name the controller decides, and the match is the second robot, so the rule that
    // falls back to the first cannot produce this result.
    EXPECT_EQ(choose_robot(w, std::nullopt, "line_counts").name, "b");
    // No robot has this controller, which is not an error: the first robot in the file is taken.
    EXPECT_EQ(choose_robot(w, std::nullopt, "other").name, "a");
    try {
        // A name that was asked for and not found is refused, although the controller would match
        // robot a. Falling back would quietly run a robot other than the one requested.
        choose_robot(w, none, "line_angle");
        FAIL();
    } catch (const InputError& error) {
        // The message says where the wrong name came from and lists the names that would work, in
        // file order.
        EXPECT_STREQ(error.what(),
                     "PUCKSIM_ROBOT='c': world file 'w.wbt' has no robot of that name; expected "
                     "one of \"a\", \"b\"");
    }
}

// This world is made without a file, so nothing but this test would notice a change in its arena,
// start pose or device names.
TEST(WorldFile, BuiltInWorldIsTheBareRunsArena) {
    const auto w = default_world();
    EXPECT_EQ(w.fileName, defaultWorldName);
    EXPECT_EQ(w.frame, Frame::enu);
    ASSERT_EQ(w.grounds.size(), 1u);
    // Half extents again: the floor is 1 by 1 around the robot's start at the origin.
    EXPECT_EQ(w.grounds[0].outline.halfLength, 0.5);
    EXPECT_EQ(w.grounds[0].outline.halfWidth, 0.5);
    EXPECT_EQ(w.obstacles.size(), 4u);
    ASSERT_EQ(w.robots.size(), 1u);
    EXPECT_EQ(w.robots[0].translation, (Vec3{0, 0, 0}));
    EXPECT_EQ(w.robots[0].heading, 0.0);
    EXPECT_EQ(w.robots[0].gpsName, "gps");
    EXPECT_EQ(w.robots[0].compassName, "comp1");
    ASSERT_EQ(w.pointLights.size(), 1u);
    // The robot faces +x from the origin, so only the signs of the light's place are fixed: it may
    // move within that quarter without breaking the test, but a light straight ahead or to the
    // right would fail.
    EXPECT_GT(w.pointLights[0].location[0], 0.0);  // ahead
    EXPECT_GT(w.pointLights[0].location[1], 0.0);  // to the left
}

}  // namespace

namespace {

using namespace pucksim;

// Every shipped world loads, in its controller's frame, with the start its controller
// assumes, and names the simulator's own PROTOs for the nodes it uses.
TEST(ShippedWorlds, LoadInTheirControllersFrameAndStart) {
    // A heading of -pi / 2 goes with the NUE worlds, where it means facing +z; the ENU ones start
    // facing +x. A shipped world with a new controller needs its own row here, since the loop over
    // the directory below checks only that an experiment uses it.
    const struct {
        const char* controller;
        Frame frame;
        double heading;
        // Whether the world has its one point light; the arc and line worlds must have none.
        bool light;
    } cases[] = {
        {"vehicle_divisive", Frame::enu, 0, true},
        {"vehicle_subtractive", Frame::nue, -pi / 2, true},
        {"vehicle_crossed", Frame::enu, 0, true},
        {"light_survey", Frame::enu, 0, true},
        {"arc_ratio", Frame::nue, -pi / 2, false},
        {"arc_estimate", Frame::enu, 0, false},
        {"line_counts", Frame::enu, 0, false},
        {"line_angle", Frame::enu, 0, false},
    };
    for (const auto& c : cases) {
        // The file is found by the controller's name, so renaming either alone makes the load
        // throw and ends the test.
        const std::string path = std::string(PUCKSIM_WORLDS_DIR) + "/" + c.controller + ".wbt";
        const auto w = load_world_file(path);
        EXPECT_EQ(w.frame, c.frame) << c.controller;
        EXPECT_EQ(w.basicTimeStepMs, 32) << c.controller;
        // ASSERT, since the next line takes the first robot. It leaves the whole test, so the
        // remaining worlds go unchecked until this one is mended.
        ASSERT_EQ(w.robots.size(), 1u) << c.controller;
        const Robot& r = w.robots[0];
        EXPECT_EQ(r.controller, c.controller);
        EXPECT_EQ(r.translation, (Vec3{0, 0, 0})) << c.controller;
        EXPECT_NEAR(r.heading, c.heading, 1e-15) << c.controller;
        // The same device names as in the built-in world, so a controller finds its GPS and
        // compass under either.
        EXPECT_EQ(r.gpsName, "gps") << c.controller;
        EXPECT_EQ(r.compassName, "comp1") << c.controller;
        EXPECT_EQ(w.grounds.size(), 1u) << c.controller;
        EXPECT_EQ(w.obstacles.size(), 4u) << c.controller;
        // Notes such as the one for an old header do not stop a load, so they have to be ruled out
        // explicitly.
        EXPECT_TRUE(w.warnings.empty()) << c.controller;
        EXPECT_EQ(w.pointLights.size(), c.light ? 1u : 0u) << c.controller;
        // The file is read a second time as plain text, because the header and the EXTERNPROTO
        // lines are checked as written, not by what the parser made of them.
        const std::string text = testing_support::read_file(path);
        EXPECT_TRUE(text.starts_with("#VRML_SIM R2023b utf8\n")) << c.controller;
        for (const char* proto : {"objects/floors/protos/RectangleArena.proto",
                                  "robots/gctronic/e-puck/protos/E-puck.proto"}) {
            // The quotes on both sides pin the full path, so a longer one that merely contains it
            // does not match.
            EXPECT_NE(text.find(std::string("EXTERNPROTO \"webots://projects/") + proto + "\""),
                      std::string::npos)
                << c.controller << " " << proto;
        }
    }
    // Each world file shipped is an experiment's.
    for (const auto& entry : std::filesystem::directory_iterator(PUCKSIM_WORLDS_DIR)) {
        // The table above goes from controllers to files, and this loop goes the other way. It
        // takes whatever lies in the directory, so a stray file there, even one that is not a
        // world, fails the test. The prefix worlds/ matches the form in which the experiments give
        // their world.
        const std::string name = "worlds/" + entry.path().filename().string();
        EXPECT_TRUE(std::ranges::any_of(runner::experiments(), [&](const auto& e) {
            return e.world == name;
        })) << name;
    }
}

}  // namespace
