// What a world holds that pucksim does not model is named once, with its line and what it
// means for the run; what changes nothing in a 2D run passes in silence; --strict's list;
// an old y-up world refused as needing the simulator's own conversion.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "pucksim/input_error.hpp"
#include "pucksim/world.hpp"

namespace {

using namespace pucksim;

// The body on line 3 onwards, an e-puck after it.
std::string world(const std::string& body) {
    return "#VRML_SIM R2023b utf8\nWorldInfo { }\n" + body + "\nE-puck { }\n";
}

// Turns the list into its printed sentences in the order the world holds them, so a comparison
// with a whole vector checks the order, the wording and that nothing else was listed.
std::vector<std::string> texts(const WorldDescription& w) {
    std::vector<std::string> out;
    for (const NotModelled& what : w.notModelled) {
        out.push_back(not_modelled_text(what));
    }
    return out;
}

// Gives the text of the refusal, or a marker when the world is read without one, so that a
// caller's search fails with something readable to print. An exception of another type is not
// caught here and fails the test by itself.
std::string error_of(const std::string& text) {
    try {
        // The second argument is only the name that messages use for the world; the text itself
        // comes from the first.
        parse_world_file(text, "w.wbt");
    } catch (const InputError& error) {
        return error.what();
    }
    return "(no error)";
}

TEST(NotModelled, EachIsNamedWithItsLineAndWhatItMeansForTheRun) {
    const struct {
        const char* what;
        std::string body;
        // The full sentence expected in the list. The expected warning is cut out of this same
        // string below, so each sentence needs one " (line N) " in it.
        std::string said;
    } cases[] = {
        {"a node of a type no reader takes", "MyOwnWall { translation 0.5 0 0 }",
         "MyOwnWall (line 3) is not modelled: robots pass through it"},
        {"a library PROTO that is not modelled, among a Solid's children",
         "Solid { children [\n OfficeChair { } ] }",
         "OfficeChair (line 4) is not modelled: robots pass through it"},
        {"a robot of a kind not known", "Pioneer3at { controller \"other\" }",
         "Pioneer3at (line 3) is not modelled: a robot of a kind pucksim does not know; it "
         "does not move, and robots pass through it"},
        {"a misspelt field", "PointLight {\n  intensty 2 }",
         "PointLight.intensty (line 4) is not a field of PointLight; did you mean intensity? It "
         "is ignored"},
        {"a misspelt field of a node in a field",
         "Solid { physics Physics { mas 2 } boundingObject Box { size 0.1 0.1 0.1 } }",
         "Physics.mas (line 3) is not a field of Physics; did you mean mass? It is ignored"},
        {"a field in the wrong case", "WoodenBox { Size 0.1 0.1 0.1 }",
         "WoodenBox.Size (line 3) is not a field of WoodenBox; did you mean size? It is ignored"},
        {"a field like none", "Solid { colour 1 0 0 }",
         "Solid.colour (line 3) is not a field of Solid: it is ignored"},
        {"a documented field not modelled", "PointLight { radius 2 }",
         "PointLight.radius (line 3) is not modelled: light reaches the sensors at any "
         "distance"},
        {"a contact's field",
         "WorldInfo { contactProperties [ ContactProperties { bounce 0.9 } ] }",
         "ContactProperties.bounce (line 3) is not modelled: nothing bounces here"},
        {"a robot's field", "E-puck { name \"other\" camera_motionBlur 0.5 }",
         "E-puck.camera_motionBlur (line 3) is not modelled: each frame is taken at once"},
        {"a device the turret holds", "E-puck { name \"other\" turretSlot [ Camera { } ] }",
         "Camera (line 3) in E-puck.turretSlot is not modelled: its controller finds no such "
         "device"},
    };
    // Each case is a world of its own, so the single entry expected cannot be hidden by, or merged
    // with, that of another case.
    for (const auto& c : cases) {
        // A second WorldInfo would be refused: the case's own replaces the helper's.
        std::string text = world(c.body);
        if (c.body.starts_with("WorldInfo")) {
            text.replace(text.find("WorldInfo { }"), 13, "Group { }");
        }
        const auto w = parse_world_file(text, "w.wbt");
        // The expected vector holds one string, so a second entry for the same node would fail as
        // well as a wrong sentence.
        EXPECT_EQ(texts(w), std::vector<std::string>{c.said}) << c.what;
        // Among the warnings as "line N: WHAT MEANING".
        const auto open = c.said.find(" (line ");
        // Searched from the opening bracket on, so that the bracket found is the one that closes
        // the line number.
        const auto close = c.said.find(") ", open);
        EXPECT_EQ(w.warnings,
                  std::vector<std::string>{"world file 'w.wbt', line " +
                                           c.said.substr(open + 7, close - open - 7) + ": " +
                                           c.said.substr(0, open) + c.said.substr(close + 1)})
            << c.what;
    }
}

// A world of many walls of one kind says so once: the first of them, and how many follow.
TEST(NotModelled, ManyOfAKindAreNamedOnceAndAUseIsNoSecond) {
    const auto w = parse_world_file(world("DEF W MyOwnWall { }\nMyOwnWall { }\nPose { children [ "
                                          "USE W ] }\nPointLight { intensty 1 }\nPointLight { "
                                          "intensty 2 }"),
                                    "w.wbt");
    EXPECT_EQ(texts(w),
              (std::vector<std::string>{
                  "MyOwnWall (line 3, and 1 more) is not modelled: robots pass through it",
                  "PointLight.intensty (line 6, and 1 more) is not a field of "
                  "PointLight; did you mean intensity? It is ignored"}));
    // An assertion that ends the test, because the next check indexes the warnings.
    ASSERT_EQ(w.warnings.size(), 2u);
    EXPECT_EQ(w.warnings[0],
              "world file 'w.wbt', line 3: MyOwnWall (and 1 more) is not modelled: robots pass "
              "through it");
}

// What a reader warns of in its own words where it meets it is in the list too, as it is.
TEST(NotModelled, WhatTheReadersWarnOfIsListedWithTheRest) {
    const auto w = parse_world_file(
        world("Solid { boundingObject Mesh { url \"m.obj\" } }\nSolidPipe { rotation 1 0 0 1 }"),
        "w.wbt");
    EXPECT_EQ(texts(w), (std::vector<std::string>{
                            "Solid (line 3) has in its boundingObject a Mesh (line 3), which "
                            "cannot be laid out on the floor in 2D: robots pass through that part",
                            "SolidPipe (line 4) is tilted, which the 2D physics cannot lay out: "
                            "robots pass through it"}));
    // The readers warn of both nodes themselves, so gathering them into the list must not add a
    // second warning for either.
    EXPECT_EQ(w.warnings.size(), 2u) << "each said once";
}

// Views, backgrounds, looks, names and values that change nothing: no word of them.
TEST(NotModelled, WhatChangesNothingInA2DRunPassesInSilence) {
    const auto w = parse_world_file(world(R"(Viewpoint { orientation 0 0 1 0 position 0 -2 2 }
TexturedBackground { texture "noon_cloudy_countryside" }
Background { skyColor [ 0 0 0 ] }
Fog { }
Shape { geometry Sphere { } }
RectangleArena { name "arena" contactMaterial "default" }
Solid {
  translation 0.3 0 0.05 name "red box" model "box" description "a box" locked TRUE
  children [ DEF B Shape { appearance PBRAppearance { baseColor 1 0 0 metalness 0 IBLStrength 2 }
             geometry Box { size 0.1 0.1 0.1 } castShadows FALSE } ]
  boundingObject USE B
  recognitionColors [ 1 0 0 ]
}
SolidBox { translation -0.3 0 0.05 size 0.1 0.1 0.1 enableBoundingObject TRUE }
PointLight { location 0 0 1 castShadows TRUE }
Robot { controller "<none>" supervisor TRUE children [ Camera { } ] }
E-puck { name "two" window "<generic>" turretSlot [ GPS { } ] })"),
                                    "w.wbt");
    // The message after << is evaluated only when the check fails, and then the list has an entry,
    // so front() is not called on an empty vector.
    EXPECT_TRUE(w.notModelled.empty()) << texts(w).front();
    EXPECT_TRUE(w.warnings.empty()) << w.warnings.front();
}

// The worlds shipped with the experiments and the examples say nothing either.
TEST(NotModelled, TheShippedWorldsHoldNothingUnmodelled) {
    // Counts the worlds read, since a loop that found no files would otherwise pass without
    // checking anything.
    int worlds = 0;
    for (const auto* folder : {"worlds", "examples"}) {
        // This form of the iterator throws if the folder does not exist, which fails the test
        // rather than skipping the folder.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(
                 std::filesystem::path(PUCKSIM_SOURCE_DIR) / folder)) {
            if (entry.path().extension() != ".wbt") {
                continue;
            }
            const auto w = load_world_file(entry.path().string());
            EXPECT_TRUE(w.warnings.empty()) << entry.path() << ": " << w.warnings.front();
            ++worlds;
        }
    }
    // A lower bound, so adding a world needs no change here, while removing worlds until fewer
    // than 11 are left does.
    EXPECT_GE(worlds, 11);
}

TEST(NotModelled, StrictRefusesWithTheWholeList) {
    const auto w =
        parse_world_file(world("MyOwnWall { }\nPointLight { intensty 2 radius 1 }"), "w.wbt");
    try {
        refuse_not_modelled(w, "--strict");
        // Reached only if nothing was thrown. FAIL returns from the test, so the checks after the
        // block are then not run.
        FAIL();
    } catch (const InputError& error) {
        // Compares the whole message, including the count of 3, the two spaces before each entry
        // and the lack of a newline at the end. The "--strict" in it is the second argument of the
        // call.
        EXPECT_STREQ(error.what(),
                     "world file 'w.wbt' holds 3 things pucksim does not model, and --strict "
                     "refuses such a world:\n"
                     "  MyOwnWall (line 3) is not modelled: robots pass through it\n"
                     "  PointLight.radius (line 4) is not modelled: light reaches the sensors at "
                     "any distance\n"
                     "  PointLight.intensty (line 4) is not a field of PointLight; did you mean "
                     "intensity? It is ignored");
    }
    // With an empty body the world is only its WorldInfo and E-puck, so the list is empty and
    // there is nothing to refuse.
    EXPECT_NO_THROW(refuse_not_modelled(parse_world_file(world(""), "w.wbt"), "--strict"));
    // Asking which fields a node has reads the world as it is, in silence.
    EXPECT_NO_THROW(fields_read(world("PointLight { intensty 2 }"), "w.wbt"));
}

// Worlds of before R2022a stood y-up: the simulator converts them as it opens them, and
// pucksim does not, so it says what it found and where to convert it.
TEST(OldWorlds, AYUpWorldIsRefusedAsNeedingTheSimulatorsConversion) {
    // The end that all three messages share. It starts with a comma because it is appended to the
    // clause that names the up axis.
    const std::string convert =
        ", as the models of before R2022a stood; open it in the robot simulator R2022a or "
        "later, which converts it, save it, and load the saved file";
    // Used by the two R2019b worlds, where the release alone settles the up axis. The R2021a world
    // is judged by its gravity instead and has that reason in its own text.
    const std::string noFrame =
        ", the up axis of every world of before R2020b (which named no coordinateSystem)";
    const struct {
        const char* what;
        std::string text;
        // A part of the message, not all of it. The column is that of the evidence: column 1 for
        // the arena, which gives no rotation, and column 19 for the robot, where the value of its
        // rotation starts after "E-puck { rotation ".
        std::string said;
    } cases[] = {
        {"a world of R2019b: its arena as the release stood it",
         "#VRML_SIM R2019b utf8\nWorldInfo {\n  info [ \"e-puck2\" ]\n  title \"e-puck2\"\n}\n"
         "Viewpoint { orientation -1 0 0 0.8 position 0 1.2 1 }\nTexturedBackground { }\n"
         "TexturedBackgroundLight { }\nRectangleArena { }\nE-puck {\n  translation 0 0 0\n  "
         "rotation 0 1 0 1.5708\n  version \"2\"\n}\n",
         "line 9, column 1: a world of R2019b, from before R2022a, whose RectangleArena (line 9) "
         "stands y-up: its +y points along 0 1 0" +
             noFrame + convert},
        {"its robot turned about +y", "#VRML_SIM R2019b utf8\nE-puck { rotation 0 1 0 1.5708 }",
         "line 2, column 19: a world of R2019b, from before R2022a, whose E-puck (line 2) stands "
         "y-up: its +y points along 0 1 0" +
             noFrame + convert},
        {"its gravity down -y",
         "#VRML_SIM R2021a utf8\nWorldInfo { gravity 0 -9.81 0 }\nE-puck { }",
         "a world of R2021a, from before R2022a, whose E-puck (line 3) stands y-up: its +y "
         "points along 0 1 0, the world's up axis (its gravity points down -y, and it names no "
         "coordinateSystem)" +
             convert},
    };
    for (const auto& c : cases) {
        const std::string said = error_of(c.text);
        EXPECT_NE(said.find(c.said), std::string::npos) << c.what << "\ngot: " << said;
        // The remedy offered is the conversion of the whole world, so the message must not also
        // propose a rotation for the one node it names.
        EXPECT_EQ(said.find("such as"), std::string::npos) << c.what << ": no rotation to set";
    }
}

}  // namespace
