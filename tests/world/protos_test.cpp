// PROTO files of a project's own: found beside its world, their IS fields given the
// instance's values or their defaults, their templates run, nested ones expanded; what
// fails is warned about or refused, and a robot meets what they make.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "devices.hpp"
#include "pucksim/input_error.hpp"
#include "pucksim/world.hpp"
#include "run_program.hpp"
#include "settings.hpp"
#include "world_backend.hpp"

namespace {

using namespace pucksim;
using testing_support::TempDir;
using testing_support::write_file;

// A box standing on its origin, its size and place the instance's.
constexpr const char* myOwnWall = R"(#VRML_SIM R2023b utf8
# A wall of the project's own.
PROTO MyOwnWall [
  field SFVec3f    translation 0 0 0
  field SFRotation rotation    0 0 1 0
  field SFVec3f    size        0.1 1 0.2   # x, y, z
  field SFString{"wall", "fence"} name "wall"
]
{
  Solid {
    translation IS translation
    rotation IS
      rotation
    name IS name
    children [ DEF BODY Shape { geometry Box { size IS size } } ]
    boundingObject USE BODY
  }
}
)";

// A row of posts, written by its template.
constexpr const char* myPosts = R"(#VRML_SIM R2023b utf8
# template language: javascript
PROTO MyPosts [
  field SFVec3f translation 0 0 0
  field SFInt32 count 3
  field SFFloat spacing 0.5
  field SFVec3f size 0.1 0.1 0.2
]
{
  %< const s = fields.size.value; >%
  Group {
    children [
      %< for (let i = 0; i < fields.count.value; ++i) { >%
        Solid {
          translation %<= fields.translation.value.x + i * fields.spacing.value >% %<= fields.translation.value.y >% 0
          boundingObject Box { size %<= s.x >% %<= s.y >% %<= s.z >% }
          name "post %<= i >%"
        }
      %< } >%
    ]
  }
}
)";

// Two walls of MyOwnWall, from a file beside it.
constexpr const char* myPen = R"(#VRML_SIM R2023b utf8
EXTERNPROTO "MyOwnWall.proto"
PROTO MyPen [
  field SFVec3f left -0.5 0 0
  field SFVec3f right 0.5 0 0
  field SFInt32 posts 2
]
{
  Group {
    children [
      MyOwnWall { translation IS left size 0.02 1 0.2 }
      MyOwnWall { translation IS right size 0.02 1 0.2 }
      MyPosts { translation 0 0.45 0 count IS posts }
    ]
  }
}
)";

constexpr const char* robot = "E-puck { controller \"probe\" }\n";

using Files = std::map<std::string, std::string>;

struct Project {
    TempDir dir;

    explicit Project(const Files& files) {
        std::filesystem::create_directories(dir / "worlds");
        std::filesystem::create_directories(dir / "protos");
        for (const auto& [path, text] : files) {
            write_file(dir / path, text);
        }
    }

    std::string world_path() const { return (dir / "worlds/w.wbt").string(); }

    WorldDescription load(const std::string& nodes) const {
        write_file(world_path(), "#VRML_SIM R2023b utf8\n" + nodes);
        return load_world_file(world_path());
    }

    // The message of the InputError that loading gives, or "".
    std::string refusal(const std::string& nodes) const {
        try {
            load(nodes);
        } catch (const InputError& error) {
            return error.what();
        }
        return "";
    }
};

struct Box {
    double u, v, halfLength, halfWidth;
};

std::vector<Box> boxes(const WorldDescription& world) {
    std::vector<Box> out;
    for (const Obstacle& o : world.obstacles) {
        for (const Outline& part : o.parts) {
            out.push_back({part.centre.u, part.centre.v, part.halfLength, part.halfWidth});
        }
    }
    std::sort(out.begin(), out.end(),
              [](const Box& a, const Box& b) { return a.u != b.u ? a.u < b.u : a.v < b.v; });
    return out;
}

std::string all_warnings(const WorldDescription& world) {
    std::string text;
    for (const std::string& w : world.warnings) {
        text += w + "\n";
    }
    return text;
}

TEST(Protos, APrototypeOfTheProjectsOwnIsReadAsTheNodesItStandsFor) {
    const struct {
        std::string what;
        std::string nodes;
        std::vector<Box> expected;
    } cases[] = {
        {"declared, every field given",
         "EXTERNPROTO \"../protos/MyOwnWall.proto\"\n"
         "MyOwnWall { translation 1 0.5 0 rotation 0 0 1 1.5707963267948966 size 0.1 2 0.3 }",
         {{1, 0.5, 0.05, 1}}},
        {"found in the project's protos folder, its size the default",
         "MyOwnWall { translation -1 0 0 }",
         {{-1, 0, 0.05, 0.5}}},
        {"held by a Pose, which places what it makes",
         "Pose { translation 0 1 0 children [ MyOwnWall { size 0.4 0.2 0.2 } ] }",
         {{0, 1, 0.2, 0.1}}},
        {"DEF and USE of an instance",
         "DEF W MyOwnWall { translation 1 0 0 }\nPose { translation 0 1 0 children [ USE W ] }",
         {{1, 0, 0.05, 0.5}, {1, 1, 0.05, 0.5}}},
        {"a template, run once for each instance",
         "MyPosts { translation 1 0 0 }\nMyPosts { translation -2 1 0 count 1 size 0.2 0.2 1 }",
         {{-2, 1, 0.1, 0.1}, {1, 0, 0.05, 0.05}, {1.5, 0, 0.05, 0.05}, {2, 0, 0.05, 0.05}}},
        {"nested: a PROTO of walls and a templated one, given through IS",
         "MyPen { left -0.3 0 0 posts 1 }",
         {{-0.3, 0, 0.01, 0.5}, {0, 0.45, 0.05, 0.05}, {0.5, 0, 0.01, 0.5}}},
    };
    for (const auto& c : cases) {
        const Project project({{"protos/MyOwnWall.proto", myOwnWall},
                               {"protos/MyPosts.proto", myPosts},
                               {"protos/MyPen.proto", myPen}});
        const WorldDescription world = project.load(robot + c.nodes);
        EXPECT_EQ(world.warnings, std::vector<std::string>{}) << c.what;
        const std::vector<Box> got = boxes(world);
        ASSERT_EQ(got.size(), c.expected.size()) << c.what;
        for (std::size_t i = 0; i < got.size(); ++i) {
            // A quarter turn lays the box's length across.
            const bool across = std::fabs(got[i].halfLength - c.expected[i].halfWidth) < 1e-9 &&
                                std::fabs(got[i].halfLength - c.expected[i].halfLength) > 1e-9;
            EXPECT_NEAR(got[i].u, c.expected[i].u, 1e-9) << c.what << ", box " << i;
            EXPECT_NEAR(got[i].v, c.expected[i].v, 1e-9) << c.what << ", box " << i;
            EXPECT_NEAR(got[i].halfLength,
                        across ? c.expected[i].halfWidth : c.expected[i].halfLength, 1e-9)
                << c.what << ", box " << i;
            EXPECT_NEAR(got[i].halfWidth,
                        across ? c.expected[i].halfLength : c.expected[i].halfWidth, 1e-9)
                << c.what << ", box " << i;
        }
    }
}

// The template sees its fields as the documents give them: numbers, {x, y, z}, {r, g, b},
// {x, y, z, a}, strings, booleans, lists and nodes, and the context.
TEST(Protos, ATemplateSeesItsFieldsValuesAndDefaults) {
    constexpr const char* probe = R"(#VRML_SIM R2023b utf8
PROTO Probe [
  field SFVec3f translation 0 0 0
  field SFColor color 0.1 0.2 0.3
  field SFRotation turn 0 0 1 0.5
  field SFBool wide FALSE
  field SFString label "probe"
  field MFFloat lengths [ 1 2 ]
  field MFVec2f corners [ 0 0, 1 1 ]
  field SFNode look NULL
]
{
  %<
    const f = fields;
    const ok = f.color.value.g === 0.2 && f.turn.value.a === 0.5 && f.turn.defaultValue.a === 0.5 &&
      f.wide.value === true && f.wide.defaultValue === false && f.label.value === 'a "b"' &&
      f.lengths.value.length === 3 && f.corners.value[1].y === 1 &&
      f.look.value.node_name === 'PBRAppearance' && f.look.value.fields.roughness.value === 0.25 &&
      context.coordinate_system === 'ENU' && context.proto.endsWith('/protos/Probe.proto') &&
      context.world.endsWith('/worlds/w.wbt');
    const width = ok ? 0.5 : 0.1;
  >%
  Solid {
    translation IS translation
    boundingObject Box { size 0.1 %<= width >% 0.2 }
  }
}
)";
    const Project project(Files{{"protos/Probe.proto", probe}});
    const WorldDescription world =
        project.load(std::string(robot) +
                     "Probe { translation 1 0 0 wide TRUE label \"a \\\"b\\\"\" lengths [ 1 2 3 ] "
                     "look PBRAppearance { roughness 0.25 } }");
    EXPECT_EQ(world.warnings, std::vector<std::string>{});
    const std::vector<Box> got = boxes(world);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_DOUBLE_EQ(got[0].halfWidth, 0.25) << "the template saw other values";
}

TEST(Protos, WhatCannotBeExpandedIsWarnedAboutAndLeftOut) {
    const auto templated = [](const std::string& body) {
        return "#VRML_SIM R2023b utf8\nPROTO Broken [\n  field SFVec3f size 1 1 1\n]\n{\n" + body +
               "\n}\n";
    };
    const struct {
        std::string what;
        std::map<std::string, std::string> files;
        std::string nodes;
        std::string warning;  // a part of one warning, said once
        std::size_t boxesLeft;
        std::string path = "";  // PATH, where it matters
    } cases[] = {
        {"a template that throws, named once for its two instances",
         {{"protos/Broken.proto",
           templated("  Solid {\n    name \"%<= fields.sise.value.x >%\"\n  }")}},
         "Broken { }\nBroken { }",
         "line 3: Broken (and 1 more) is not modelled: its template (" /* then the path */,
         0},
        {"the same: the reason and line",
         {{"protos/Broken.proto",
           templated("  Solid {\n    name \"%<= fields.sise.value.x >%\"\n  }")}},
         "Broken { }",
         "/protos/Broken.proto, line 7) fails: TypeError: Cannot read properties of undefined",
         0},
        {"a template that does not parse",
         {{"protos/Broken.proto", templated("%< for (let i = 0; i < 3 >% Solid { }")}},
         "Broken { }",
         "fails: SyntaxError",
         0},
        {"a template that writes what cannot be read",
         {{"protos/Broken.proto", templated("Solid { name %<= '[' >% }")}},
         "Broken { }",
         "writes a body that cannot be read (line 3 of what it writes): expected a value of "
         "Solid.name",
         0},
        {"a template never closed",
         {{"protos/Broken.proto", templated("Solid { name \"%<= 1 \" }")}},
         "Broken { }",
         "has a '%<' never closed by '>%'",
         0},
        {"what a template says through its console, as the models report bad values",
         {{"protos/Broken.proto",
           templated("%< console.error('size.x', fields.size.value.x, 'is large') >%\n"
                     "Solid { boundingObject Box { size 1 1 1 } }")}},
         "Broken { }",
         "/protos/Broken.proto) says: size.x 1 is large",
         1},
        {"a template in Lua",
         {{"protos/Broken.proto", templated("%{ local a = 1 }%\nSolid { }")}},
         "Broken { }",
         "has a Lua template (%{ ... }%), which is not evaluated",
         0},
        {"no JavaScript engine",
         {{"protos/Broken.proto", templated("Solid { name \"%<= 'no engine' >%\" }")}},
         "Broken { }",
         "has a JavaScript template, and no JavaScript engine (node or nodejs) is on the PATH; "
         "the node is left out, as if it were not there",
         0,
         "/nonexistent"},
        {"a field its PROTO lacks, and the nearest it has",
         {{"protos/MyOwnWall.proto", myOwnWall}},
         "MyOwnWall { sise 1 1 1 }",
         "line 3: MyOwnWall.sise is not a field of its PROTO (",
         1},
        {"a declared file that is not there",
         {},
         "EXTERNPROTO \"../protos/Gone.proto\"\nGone { }",
         "line 4: EXTERNPROTO \"../protos/Gone.proto\" (line 3): its file '",
         0},
        {"the template failing inside a PROTO that holds it: only its node is left out",
         {{"protos/Broken.proto", templated("%< throw new Error('no') >%")},
          {"protos/Holder.proto",
           "#VRML_SIM R2023b utf8\nPROTO Holder [ ]\n{\n  Group { children [ Broken { } "
           "Solid { boundingObject Box { size 1 1 1 } } ] }\n}\n"}},
         "Holder { }",
         "line 3: Broken is not modelled: its template (",
         1},
    };
    for (const auto& c : cases) {
        const Project project(c.files);
        const std::string path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
        if (!c.path.empty()) {
            ::setenv("PATH", c.path.c_str(), 1);
        }
        const WorldDescription world = project.load(robot + c.nodes);
        ::setenv("PATH", path.c_str(), 1);
        EXPECT_EQ(std::count_if(
                      world.warnings.begin(), world.warnings.end(),
                      [&](const std::string& w) { return w.find(c.warning) != std::string::npos; }),
                  1)
            << c.what << ":\n"
            << all_warnings(world);
        EXPECT_EQ(boxes(world).size(), c.boxesLeft) << c.what;
    }
}

TEST(Protos, WhatIsMalformedOrUnboundedIsRefused) {
    const auto proto = [](const std::string& name, const std::string& interface,
                          const std::string& body) {
        return "#VRML_SIM R2023b utf8\nPROTO " + name + " [\n" + interface + "\n]\n{\n" + body +
               "\n}\n";
    };
    // P0 holds P1, ..., P16 holds P17.
    std::map<std::string, std::string> deep;
    for (int i = 0; i <= 17; ++i) {
        deep["protos/P" + std::to_string(i) + ".proto"] = proto(
            "P" + std::to_string(i), "",
            i < 17 ? "Group { children [ P" + std::to_string(i + 1) + " { } ] }" : "Solid { }");
    }
    const struct {
        std::string what;
        std::map<std::string, std::string> files;
        std::string nodes;
        std::vector<std::string> said;  // parts of the message, in order
    } cases[] = {
        {"a PROTO that holds itself",
         {{"protos/Loop.proto", proto("Loop", "", "Group { children [ Loop { } ] }")}},
         "Loop { }",
         {"w.wbt', line 3, column 1: the PROTO Loop holds itself: Loop (",
          "/protos/Loop.proto) -> Loop ("}},
        {"two PROTOs that hold each other, through their own EXTERNPROTOs",
         {{"protos/Ping.proto",
           "#VRML_SIM R2023b utf8\nEXTERNPROTO \"Pong.proto\"\nPROTO Ping [ ]\n{ Pong { } }\n"},
          {"protos/Pong.proto",
           "#VRML_SIM R2023b utf8\nEXTERNPROTO \"Ping.proto\"\nPROTO Pong [ ]\n{ Ping { } }\n"}},
         "Ping { }",
         {"the PROTO Ping holds itself: Ping (", ") -> Pong (", ") -> Ping ("}},
        {"PROTOs nested more than 16 deep",
         deep,
         "P0 { }",
         {"PROTOs nested more than 16 deep: P0 ("}},
        {"an IS of a field the interface lacks",
         {{"protos/Bad.proto",
           proto("Bad", "  field SFVec3f size 1 1 1", "Solid {\n  translation IS sise\n}")}},
         "Bad { }",
         {"PROTO file '",
          "/protos/Bad.proto', line 7, column 15: IS sise: the PROTO Bad has no field sise"}},
        {"an instance's value of the wrong type",
         {{"protos/MyOwnWall.proto", myOwnWall}},
         "MyOwnWall {\n  size 1 2\n}",
         {"w.wbt', line 4, column 8: MyOwnWall.size: expected 3 numbers (SFVec3f)"}},
        {"a default of the wrong type",
         {{"protos/Bad.proto", proto("Bad", "  field SFBool on 1", "Solid { }")}},
         "Bad { }",
         {"Bad.proto', line 3, column 19: Bad.on: expected TRUE or FALSE (SFBool)"}},
        {"an unknown field type",
         {{"protos/Bad.proto", proto("Bad", "  field SFVec4f v 0 0 0 0", "Solid { }")}},
         "Bad { }",
         {"Bad.proto', line 3, column 9: unknown field type 'SFVec4f'"}},
        {"a body that does not parse",
         {{"protos/Bad.proto", proto("Bad", "", "Solid { translation 1 2 3 ] }")}},
         "Bad { }",
         {"PROTO file '", "Bad.proto', line 6, column 27: expected a field name of Solid or '}'"}},
        {"a file without its header",
         {{"protos/Bad.proto", "PROTO Bad [ ] { Solid { } }\n"}},
         "Bad { }",
         {"Bad.proto', line 1, column 1: expected the header line"}},
        {"a file named for another PROTO",
         {{"protos/Bad.proto", proto("Good", "", "Solid { }")}},
         "Bad { }",
         {"Bad.proto', line 1, column 1: it defines the PROTO Good; expected Bad, as its file is "
          "named"}},
    };
    for (const auto& c : cases) {
        const Project project(c.files);
        const std::string said = project.refusal(robot + c.nodes);
        std::size_t at = 0;
        for (const std::string& part : c.said) {
            at = said.find(part, at);
            ASSERT_NE(at, std::string::npos) << c.what << ": '" << part << "' not in:\n" << said;
        }
    }
}

// What a PROTO leaves out or ignores is among what the world does not model: --strict
// refuses it, with the rest.
TEST(Protos, WhatAPrototypeLeavesOutIsNotModelledAndStrictRefusesIt) {
    const Project project(
        Files{{"protos/MyOwnWall.proto", myOwnWall},
              {"protos/Broken.proto",
               "#VRML_SIM R2023b utf8\nPROTO Broken [ ]\n{ %< throw new Error('no') >% }\n"}});
    const WorldDescription world =
        project.load(std::string(robot) + "Broken { }\nMyOwnWall { sise 1 1 1 }\n");
    try {
        refuse_not_modelled(world, "--strict");
        ADD_FAILURE() << "not refused";
    } catch (const InputError& error) {
        const std::string said = error.what();
        EXPECT_NE(said.find("holds 2 things pucksim does not model, and --strict refuses"),
                  std::string::npos)
            << said;
        EXPECT_NE(said.find("\n  Broken (line 3) is not modelled: its template ("),
                  std::string::npos)
            << said;
        EXPECT_NE(said.find("fails: Error: no; the node is left out"), std::string::npos) << said;
        EXPECT_NE(said.find("\n  MyOwnWall.sise (line 4) is not a field of its PROTO ("),
                  std::string::npos)
            << said;
    }
}

TEST(Protos, AFileBeyondTheLimitOfAWorldFileIsNotRead) {
    const Project project(Files{});
    std::filesystem::resize_file(
        (write_file(project.dir / "protos/Huge.proto", "#VRML_SIM R2023b utf8\n"),
         project.dir / "protos/Huge.proto"),
        largestWorldFile + 1);
    const WorldDescription world = project.load(std::string(robot) + "Huge { }");
    EXPECT_NE(all_warnings(world).find("cannot be read (8388609 bytes, beyond the limit of "
                                       "8388608 bytes for a world or PROTO file); its Huge "
                                       "nodes are not read"),
              std::string::npos)
        << all_warnings(world);
}

// What `--set MyOwnWall.size=...` would change: the fields the PROTO takes.
TEST(Protos, AnInstancesFieldsAreThoseItsPrototypeReads) {
    const Project project(Files{{"protos/MyOwnWall.proto", myOwnWall}});
    const std::string text =
        "#VRML_SIM R2023b utf8\nE-puck { }\nGroup { children [\n"
        "  MyOwnWall { size 1 1 1 } ] }\n";
    bool found = false;
    for (const FieldsRead& node : fields_read(text, project.world_path())) {
        if (node.type == "MyOwnWall") {
            found = true;
            EXPECT_EQ(node.names,
                      (std::vector<std::string>{"name", "rotation", "size", "translation"}));
        }
        if (node.type == "Group") {
            EXPECT_EQ(node.names, std::vector<std::string>{"children"});
        }
    }
    EXPECT_TRUE(found);
}

// Driven straight at a wall of its own, plain or templated, the robot stops where the
// wall's face is.
TEST(Protos, ARobotStopsAtAWallOfItsProjectsOwn) {
    const struct {
        std::string what;
        std::string wall;
        double face;  // x of the wall's near face
    } cases[] = {
        {"plain", "MyOwnWall { translation 0.3 0 0 size 0.1 1 0.2 }", 0.25},
        {"templated", "MyPosts { translation 0.4 0 0 count 1 size 0.2 1 0.2 }", 0.3},
    };
    for (const auto& c : cases) {
        const Project project(
            {{"protos/MyOwnWall.proto", myOwnWall}, {"protos/MyPosts.proto", myPosts}});
        write_file(
            project.world_path(),
            "#VRML_SIM R2023b utf8\nE-puck { controller \"probe\" turretSlot [ GPS { } ] }\n" +
                c.wall + "\n");
        Settings settings;
        settings.controllerName = "probe";
        settings.worldPath = project.world_path();
        settings.seed = 1;
        const auto backend = make_world_backend(settings);
        Device* gps = nullptr;
        for (Device& device : backend->robot().all()) {
            if (device.kind == DeviceKind::motor) {
                device.targetPosition = INFINITY;
                device.targetVelocity = 6.0;
            }
            if (device.kind == DeviceKind::gps) {
                device.samplingPeriodMs = 32;
                gps = &device;
            }
        }
        ASSERT_NE(gps, nullptr);
        for (int step = 0; step < 100; ++step) {  // 3.2 s: 0.38 m free
            backend->step(32);
        }
        // The GPS stands 9.5 mm behind the centre, the body's radius before it.
        EXPECT_NEAR(gps->reading[0] + 0.0095 + 0.037, c.face, 0.002) << c.what;
    }
}

}  // namespace
