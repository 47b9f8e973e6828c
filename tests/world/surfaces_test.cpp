// What the world reader says the surfaces look like to an infra-red sensor: each solid's
// appearance, each floor's colour and texture under a point, and the textures that cannot
// be read.
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb/stb_image_write.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "pucksim/input_error.hpp"
#include "pucksim/world.hpp"
#include "run_program.hpp"
#include "world_text.hpp"

namespace {

using namespace pucksim;
using testing_support::TempDir;

// Doubles as the colour expected wherever no appearance gives one, and as the bottom right pixel
// of the quadrants image below.
constexpr Vec3 white{1, 1, 1};

WorldDescription read(const std::string& body, const std::string& fileName = "w.wbt",
                      const std::string& frame = "ENU") {
    // A y-up world needs the robot turned: minus a quarter turn about x carries its own +z onto
    // the world's +y. In ENU z is up already, so the angle is 0.
    const std::string upright = frame == "ENU" ? "0 0 1 0" : "1 0 0 -1.5707963267948966";
    return parse_world_file(
        testing_support::world_text(frame, "E-puck { rotation " + upright + " }\n" + body),
        fileName);
}

// Uses EXPECT rather than ASSERT, so one call reports each channel that differs. The where label
// is what identifies the case, since the tests call this from loops. The 1e-12 tolerance leaves
// room for rounding only.
void expect_surface(const Surface& got, const Surface& want, const std::string& where) {
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(got.color[i], want.color[i], 1e-12) << where << ", colour " << i;
    }
    EXPECT_NEAR(got.roughness, want.roughness, 1e-12) << where;
    EXPECT_NEAR(got.transparency, want.transparency, 1e-12) << where;
}

// Also demands a world without warnings, so a case cannot pass by falling back to white after its
// appearance went unread. Nodes that are meant to warn have to go through read instead.
Surface first_obstacle(const std::string& body) {
    const WorldDescription w = read(body);
    EXPECT_FALSE(w.obstacles.empty()) << body;
    EXPECT_TRUE(w.warnings.empty()) << body << ": " << (w.warnings.empty() ? "" : w.warnings[0]);
    // A failed EXPECT does not leave the function, so an empty list must not reach front(); the
    // default Surface is returned and the failure is already recorded.
    return w.obstacles.empty() ? Surface{} : w.obstacles.front().surface;
}

TEST(Surfaces, ASolidTakesTheAppearanceOfItsShape) {
    // Ends a Solid whose opening brace stands in the case's own text: it adds the bounding object
    // and then the closing brace. The case that ends in USE BODY has a bounding object already and
    // closes itself.
    const std::string box = " boundingObject Box { size 0.1 0.1 0.1 } }";
    const struct {
        std::string what, node;
        // Colour, roughness and transparency, in that order. Two defaults are easily confused: an
        // empty Material gives 0.8 grey, while an empty PBRAppearance, or no appearance at all,
        // gives white.
        Surface surface;
    } cases[] = {
        {"a PBRAppearance's colour, roughness and transparency",
         "Solid { children [ Shape { appearance PBRAppearance { baseColor 1 0.1 0.3 roughness "
         "0.2 transparency 0.5 metalness 0 } geometry Box {} } ]" +
             box,
         {{1, 0.1, 0.3}, 0.2, 0.5}},
        {"a PBRAppearance of defaults",
         "Solid { children [ Shape { appearance PBRAppearance {} } ]" + box,
         {white, 0, 0}},
        {"a Material's colour and transparency; no roughness without PBR",
         "Solid { children [ Shape { appearance Appearance { material Material { diffuseColor "
         "0.2 0.4 0.6 transparency 0.25 } } } ]" +
             box,
         {{0.2, 0.4, 0.6}, 0, 0.25}},
        {"a Material of defaults",
         "Solid { children [ Shape { appearance Appearance { material Material {} } } ]" + box,
         {{0.8, 0.8, 0.8}, 0, 0}},
        {"an Appearance without a material",
         "Solid { children [ Shape { appearance Appearance {} } ]" + box,
         {white, 0, 0}},
        {"a Shape without an appearance", "Solid { children [ Shape {} ]" + box, {white, 0, 0}},
        {"no Shape at all", "Solid {" + box, {white, 0, 0}},
        {"the first Shape, found in a Pose, past a light",
         "Solid { children [ PointLight { location 9 9 9 } Pose { children [ Shape { appearance "
         "PBRAppearance { baseColor 0 1 0 } } ] } Shape { appearance PBRAppearance { baseColor "
         "0 0 1 } } ]" +
             box,
         {{0, 1, 0}, 0, 0}},
        {"the Shape its bounding object is a USE of, not the first",
         "Solid { children [ Shape { appearance PBRAppearance { baseColor 0 1 0 } } DEF BODY "
         "Shape { appearance PBRAppearance { baseColor 0 0 1 } geometry Box { size 0.1 0.1 0.1 "
         "} } ] boundingObject USE BODY }",
         {{0, 0, 1}, 0, 0}},
        {"not the Shape of a Solid inside it, which has its own",
         "Solid { children [ Solid { children [ Shape { appearance PBRAppearance { baseColor 1 "
         "0 0 } } ] } ]" +
             box,
         {white, 0, 0}},
        {"an appearance used again",
         "Solid { children [ Shape { appearance DEF RED PBRAppearance { baseColor 1 0 0 } } ] } "
         "Solid { children [ Shape { appearance USE RED } ]" +
             box,
         {{1, 0, 0}, 0, 0}},
        {"a SolidBox's appearance",
         "SolidBox { appearance PBRAppearance { baseColor 0 1 0 } }",
         {{0, 1, 0}, 0, 0}},
        {"a SolidBox's appearance of NULL", "SolidBox { appearance NULL }", {white, 0, 0}},
        {"a RectangleArena's wallAppearance",
         "RectangleArena { wallAppearance PBRAppearance { baseColor 0 0 1 roughness 1 } }",
         {{0, 0, 1}, 1, 0}},
        {"a Wall's appearance",
         "Wall { appearance Appearance { material Material { diffuseColor 0.5 0.5 0 } } }",
         {{0.5, 0.5, 0}, 0, 0}},
    };
    for (const auto& c : cases) {
        expect_surface(first_obstacle(c.node), c.surface, c.what);
    }
}

// The library's own looks: each that of the appearance its model names as its default,
// a surface that reflects, and, for the objects of painted or natural stuff, a colour.
TEST(Surfaces, LibraryObjectsLookAsTheirDefaultAppearances) {
    // Each pair must yield equal surfaces, whatever the values are, so retuning a library
    // appearance does not break this test. CircleArena can be held against a RectangleArena
    // because only the surfaces are compared, not the shapes.
    const struct {
        std::string defaulted, named;
    } same[] = {
        {"Wall {}", "Wall { appearance Roughcast {} }"},
        {"RectangleArena {}", "RectangleArena { wallAppearance BrushedAluminium {} }"},
        {"CircleArena {}", "RectangleArena { wallAppearance BrushedAluminium {} }"},
    };
    for (const auto& c : same) {
        expect_surface(first_obstacle(c.defaulted), first_obstacle(c.named), c.defaulted);
    }
    // Only bounds are checked for these, not exact looks. The colour bound is strict at 0, so a
    // channel left at zero fails, whereas a roughness of 0 is accepted.
    for (const std::string object :
         {"WoodenBox {}", "CardboardBox {}", "OilBarrel {}", "SolidBox {}", "SolidPipe {}"}) {
        const Surface s = first_obstacle(object);
        for (const double c : s.color) {
            EXPECT_TRUE(c > 0 && c <= 1) << object;
        }
        EXPECT_TRUE(s.roughness >= 0 && s.roughness <= 1) << object;
        EXPECT_EQ(s.transparency, 0) << object;
    }
    // Wood, cardboard and the barrel's paint are red above green above blue.
    for (const std::string object : {"WoodenBox {}", "CardboardBox {}", "OilBarrel {}"}) {
        // Green may equal blue but red must exceed green, so a plain grey or white fallback fails
        // here even though it passes the bounds above.
        const Surface s = first_obstacle(object);
        EXPECT_GT(s.color[0], s.color[1]) << object;
        EXPECT_GE(s.color[1], s.color[2]) << object;
    }
}

TEST(Surfaces, AnAppearanceNotReadHereIsWarnedAboutOnceAndTakenAsWhite) {
    const WorldDescription w = read(
        "SolidBox { appearance GlassyPlastic { } }\n"
        "SolidBox { translation 3 0 1 appearance GlassyPlastic { } }\n");
    ASSERT_EQ(w.obstacles.size(), 2u);
    // Looks at the second box, the one that gets no warning of its own, to show that staying quiet
    // about it does not change its white surface.
    expect_surface(w.obstacles[1].surface, {white, 0, 0}, "unknown appearance");
    ASSERT_EQ(w.warnings.size(), 1u);
    EXPECT_NE(w.warnings[0].find("line 4: an appearance GlassyPlastic"), std::string::npos)
        << w.warnings[0];
}

TEST(Surfaces, ValuesOutsideTheirRangesAreRefusedWithTheirPlace) {
    const struct {
        std::string node, message;
    } cases[] = {
        {"SolidBox { appearance PBRAppearance { baseColor 1.5 0 0 } }",
         "line 4, column 49: PBRAppearance.baseColor 1.5 0 0: expected red, green and blue, each "
         "from 0 to 1"},
        {"SolidBox { appearance PBRAppearance { roughness -0.1 } }",
         "PBRAppearance.roughness: expected a number from 0 to 1"},
        {"SolidBox { appearance PBRAppearance { transparency 2 } }",
         "PBRAppearance.transparency 2: expected a number from 0 to 1"},
        {"Wall { appearance Appearance { material Material { diffuseColor 0 0 } } }",
         "Material.diffuseColor: expected 3 numbers, found 2 numbers"},
        {"RectangleArena { floorTileSize 0 1 }",
         "RectangleArena.floorTileSize 0 1: expected two sizes greater than 0"},
        {"Floor { tileSize 1 }", "Floor.tileSize: expected 2 numbers, found 1 number"},
        {"SolidBox { appearance 3 }", "SolidBox.appearance: expected an appearance node or NULL"},
        {"Floor { appearance PBRAppearance { baseColorMap ImageTexture { url [ 3 ] } } }",
         "ImageTexture.url: expected file names in quotes"},
    };
    for (const auto& c : cases) {
        // Stays in place when read returns normally; no expected message occurs in it, so a value
        // wrongly accepted fails the search below and the output says why.
        std::string error = "(no error)";
        try {
            read(c.node);
        } catch (const InputError& e) {
            // Copied into a string because the exception, and the text what() points to, are gone
            // once the handler ends.
            error = e.what();
        }
        EXPECT_NE(error.find(c.message), std::string::npos) << c.node << "\n" << error;
    }
}

TEST(Surfaces, TheFieldsOfAppearancesAreAmongThoseReadSoThatARunMaySetThem) {
    // Mentions each type but few of its fields: floorTileSize, baseColor and center, among others,
    // are expected below without being written here. The list therefore has to hold what the
    // reader looks for, not just what the text contains.
    const std::string text = testing_support::world_text(
        "ENU",
        "E-puck {}\nRectangleArena { floorAppearance PBRAppearance { textureTransform "
        "TextureTransform {} } }\nFloor { appearance Appearance { material Material {} } }\n");
    // This local hides the helper function read for the rest of the test.
    const std::vector<FieldsRead> read = fields_read(text, "w.wbt");
    // A type that is not listed gives an empty list instead of a dereferenced end iterator, so
    // each of its expected names then fails with its own message.
    const auto names_of = [&](const std::string& type) {
        const auto found = std::find_if(read.begin(), read.end(),
                                        [&](const FieldsRead& f) { return f.type == type; });
        return found != read.end() ? found->names : std::vector<std::string>{};
    };
    const struct {
        std::string type;
        std::vector<std::string> some;
    } cases[] = {
        {"RectangleArena", {"floorAppearance", "floorTileSize", "wallAppearance"}},
        {"Floor", {"appearance", "tileSize"}},
        {"PBRAppearance", {"baseColor", "baseColorMap", "roughness", "transparency"}},
        {"TextureTransform", {"center", "rotation", "scale", "translation"}},
        {"Appearance", {"material", "texture", "textureTransform"}},
        {"Material", {"diffuseColor", "transparency"}},
    };
    for (const auto& c : cases) {
        const std::vector<std::string> names = names_of(c.type);
        // Checks that the names are included, not that the lists are equal: further fields may be
        // read without touching this test, and their order does not matter.
        for (const std::string& name : c.some) {
            EXPECT_NE(std::find(names.begin(), names.end(), name), names.end())
                << c.type << "." << name;
        }
    }
}

// A folder of the test's own world files and images.
class Textures : public testing::Test {
  protected:
    // A 2 x 2 image, rows from the top: red green / blue white.
    static constexpr unsigned char quadrants[] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};

    // Runs before each test of the fixture. The image writers open files but do not create
    // folders, so writing to textures/ would fail without this.
    void SetUp() override { std::filesystem::create_directories(folder.path() / "textures"); }

    // Rows are packed, three bytes a pixel with no padding, hence the stride of 3 * width. A
    // failed ASSERT leaves only this helper; the test that called it carries on.
    void write_png(const std::string& name, int width, int height, const unsigned char* rgb) {
        ASSERT_NE(stbi_write_png((folder / name).c_str(), width, height, 3, rgb, 3 * width), 0);
    }

    // The world text is never written to disk. Its file name still matters: it places the world in
    // the test's folder, and relative texture names such as textures/floor.png are found from
    // there.
    WorldDescription world(const std::string& body, const std::string& frame = "ENU") {
        return read(body, (folder / "w.wbt").string(), frame);
    }

    // The first argument goes among the arena's own fields, the second inside its PBRAppearance
    // after the image. The closing newline lets several floors be joined into one world. The image
    // itself must be written by the test beforehand.
    static std::string textured_floor(const std::string& fields, const std::string& appearance) {
        return "RectangleArena { " + fields +
               " floorAppearance PBRAppearance { baseColorMap ImageTexture { url [ "
               "\"textures/floor.png\" ] } " +
               appearance + " } }\n";
    }

    // googletest builds a new fixture object for each test, so the floor.png that one test fills
    // with an image and another with plain text are separate files.
    TempDir folder;
};

constexpr Vec3 red{1, 0, 0};
constexpr Vec3 green{0, 1, 0};
constexpr Vec3 blue{0, 0, 1};

// A point takes the colour of a single pixel with no blending between neighbours: 0.001 to either
// side of the middle, the colour is still pure red or pure green to within 1e-12.
TEST_F(Textures, AFloorShowsItsTexturesPixelUnderEachPoint) {
    write_png("textures/floor.png", 2, 2, quadrants);
    // std::to_string keeps six decimals, so the angles written into the worlds are off by less
    // than 1e-6 radians. The turned cases sample the middle of a quadrant, where that cannot
    // change the pixel.
    const double quarter = std::numbers::pi / 2;
    // One image over a floor from -0.5 to 0.5 each way, so a point's texture coordinates are its
    // position plus 0.5: (-0.25, 0.25) becomes (0.25, 0.75), the top left quadrant, red.
    const std::string oneCopy = "floorSize 1 1 floorTileSize 1 1";
    // Coordinates outside 0 to 1 wrap. A quarter turn takes (0.25, 0.25) to (-0.25, 0.25), which
    // wraps to (0.75, 0.25), white. Scaling by 2 takes (0.3, 0.05) to (0.6, 0.1), also white,
    // where the unscaled point is blue. The half turn alone would end on green, so red shows that
    // the centre counts. With tiles of 0.5, x from -0.5 to -0.25 is a left half and -0.25 to 0 a
    // right half.
    const struct {
        std::string what, frame, node;
        // Where the point stands in the world's horizontal plane, not on the floor. For the moved
        // arena, (0.75, 0.25) less its translation is (-0.25, 0.25), and undoing the quarter turn
        // gives (0.25, 0.25), green. In the y-up case the floor's own +y lies along the world's
        // -z, so v counts towards -z.
        double u, v;
        Vec3 color;
    } cases[] = {
        // The image unflipped seen from above, its top along +y.
        {"top left", "ENU", textured_floor(oneCopy, ""), -0.25, 0.25, red},
        {"top right", "ENU", textured_floor(oneCopy, ""), 0.25, 0.25, green},
        {"bottom left", "ENU", textured_floor(oneCopy, ""), -0.25, -0.25, blue},
        {"bottom right", "ENU", textured_floor(oneCopy, ""), 0.25, -0.25, white},
        {"just left of the edge", "ENU", textured_floor(oneCopy, ""), -0.001, 0.4, red},
        {"just right of the edge", "ENU", textured_floor(oneCopy, ""), 0.001, 0.4, green},
        // Two copies a side: the image starts over at the floor's middle.
        {"first tile's left", "ENU", textured_floor("floorSize 1 1 floorTileSize 0.5 0.5", ""),
         -0.3, -0.3, blue},
        {"first tile's right", "ENU", textured_floor("floorSize 1 1 floorTileSize 0.5 0.5", ""),
         -0.2, -0.3, white},
        {"second tile's left", "ENU", textured_floor("floorSize 1 1 floorTileSize 0.5 0.5", ""),
         0.1, -0.3, blue},
        {"a tile's top, the default tiles", "ENU", textured_floor("", ""), 0.1, 0.4, red},
        // The arena's pose carries its floor: turned a quarter, its +x along world +y.
        {"turned and moved", "ENU",
         textured_floor(
             "translation 1 0 0 rotation 0 0 1 " + std::to_string(quarter) + " " + oneCopy, ""),
         0.75, 0.25, green},
        {"a y-up world", "NUE", textured_floor("rotation 1 0 0 -1.5707963267948966 " + oneCopy, ""),
         0.25, 0.25, green},
        // The texture's coordinates moved, turned and scaled.
        {"translated by half", "ENU",
         textured_floor(oneCopy, "textureTransform TextureTransform { translation 0.5 0 }"), -0.25,
         0.25, green},
        {"turned a quarter", "ENU",
         textured_floor(oneCopy, "textureTransform TextureTransform { rotation " +
                                     std::to_string(quarter) + " }"),
         -0.25, -0.25, white},
        {"turned about its centre", "ENU",
         textured_floor(oneCopy, "textureTransform TextureTransform { rotation " +
                                     std::to_string(2 * quarter) + " center 0.25 0 }"),
         -0.25, -0.25, red},
        {"scaled twice", "ENU",
         textured_floor(oneCopy, "textureTransform TextureTransform { scale 2 2 }"), -0.2, -0.45,
         white},
        // A colour times the pixel.
        {"tinted",
         "ENU",
         textured_floor(oneCopy, "baseColor 0.5 0.5 0.5"),
         0.25,
         -0.25,
         {0.5, 0.5, 0.5}},
        {"a Floor's Appearance", "ENU",
         "Floor { size 2 2 tileSize 2 2 appearance Appearance { texture ImageTexture { url "
         "\"textures/floor.png\" } } }\n",
         0.5, 0.5, green},
    };
    for (const auto& c : cases) {
        const WorldDescription w = world(c.node, c.frame);
        // The text after << is evaluated only when the check fails, so front() is not called on an
        // empty list. The same holds for the other warnings checks written this way.
        EXPECT_TRUE(w.warnings.empty()) << c.what << ": " << w.warnings.front();
        const std::optional<Surface> s = floor_surface_at(w, {c.u, c.v});
        ASSERT_TRUE(s.has_value()) << c.what;
        expect_surface(*s, {c.color, 0, 0}, c.what);
    }
}

TEST_F(Textures, TheFloorOnTopIsTheLastInFileOrderAndNoneIsOffEveryFloor) {
    // Reaches 2 each way from the origin and covers the arena completely, so swapping the order of
    // the two strings is enough to hide the arena.
    const std::string wide = "Floor { size 4 4 appearance PBRAppearance { baseColor 0 0 1 } }\n";
    const std::string arena =
        "RectangleArena { floorAppearance PBRAppearance { baseColor 1 0 0 roughness 0.2 "
        "transparency 0.1 } }\n";
    const WorldDescription arenaOnTop = world(wide + arena);
    // 0.4 lies on the arena, 0.6 is past its edge but still on the wide floor, and 2.1 is past
    // both. The arena's roughness and transparency come with its colour; nothing of the floor
    // below is mixed in.
    expect_surface(*floor_surface_at(arenaOnTop, {0.4, -0.4}), {red, 0.2, 0.1}, "on the arena");
    expect_surface(*floor_surface_at(arenaOnTop, {0.6, 0}), {blue, 0, 0}, "beside the arena");
    EXPECT_FALSE(floor_surface_at(arenaOnTop, {2.1, 0}).has_value());
    // A coordinate that is not a number counts as off every floor rather than landing on one.
    EXPECT_FALSE(floor_surface_at(arenaOnTop, {NAN, 0}).has_value());
    const WorldDescription floorOnTop = world(arena + wide);
    expect_surface(*floor_surface_at(floorOnTop, {0.4, -0.4}), {blue, 0, 0}, "floor on top");
    // A round floor holds none of the square around it.
    const WorldDescription round = world("CircleArena { radius 1 }\n");
    // (0.7, 0.7) is about 0.990 from the centre, within the radius of 1. (0.71, 0.71) is about
    // 1.004 away, outside the circle though inside its square.
    EXPECT_TRUE(floor_surface_at(round, {0.7, 0.7}).has_value());
    EXPECT_FALSE(floor_surface_at(round, {0.71, 0.71}).has_value());
    // A floor without an appearance is white.
    expect_surface(*floor_surface_at(world("Floor { appearance NULL }\n"), {0, 0}), {white, 0, 0},
                   "NULL");
    // The default floor is the parquetry the arena's model names.
    expect_surface(
        *floor_surface_at(world("RectangleArena {}\n"), {0, 0}),
        *floor_surface_at(world("RectangleArena { floorAppearance Parquetry {} }\n"), {0, 0}),
        "default floor");
}

TEST_F(Textures, ASolidTakesItsTexturesMeanColourTimesItsOwn) {
    // The mean of the two pixels is (0.5, 0, 0.5), taken on the stored values without any gamma
    // conversion. Times the baseColor 0.5 1 1 it gives the expected (0.25, 0, 0.5).
    const unsigned char redBlue[] = {255, 0, 0, 0, 0, 255};
    write_png("textures/box.png", 2, 1, redBlue);
    const WorldDescription w = world(
        "SolidBox { appearance PBRAppearance { baseColor 0.5 1 1 baseColorMap ImageTexture { "
        "url \"textures/box.png\" } } }\n");
    ASSERT_EQ(w.obstacles.size(), 1u);
    expect_surface(w.obstacles[0].surface, {{0.25, 0, 0.5}, 0, 0}, "textured box");
}

TEST_F(Textures, AJpegIsDecodedToo) {
    std::vector<unsigned char> orange;
    // 64 equal pixels fill the 8 x 8 image, so the point sampled below does not matter.
    for (int i = 0; i < 64; ++i) {
        orange.insert(orange.end(), {200, 100, 20});
    }
    ASSERT_NE(stbi_write_jpg((folder / "textures/floor.jpg").c_str(), 8, 8, 3, orange.data(), 95),
              0);
    const WorldDescription w = world(
        "Floor { appearance PBRAppearance { baseColorMap ImageTexture { url "
        "\"textures/floor.jpg\" } } }\n");
    ASSERT_TRUE(w.warnings.empty()) << w.warnings.front();
    const Surface s = *floor_surface_at(w, {0.1, 0.1});
    // JPEG is lossy, so the colour may differ by 0.02, about five steps of 255, instead of the
    // exact match asked of PNG images.
    EXPECT_NEAR(s.color[0], 200 / 255.0, 0.02);
    EXPECT_NEAR(s.color[1], 100 / 255.0, 0.02);
    EXPECT_NEAR(s.color[2], 20 / 255.0, 0.02);
}

TEST_F(Textures, TheImageIsSharedByTheCopiesOfAWorld) {
    write_png("textures/floor.png", 2, 2, quadrants);
    const WorldDescription w =
        world(textured_floor("", "") + textured_floor("translation 3 0 0", ""));
    ASSERT_EQ(w.grounds.size(), 2u);
    // Needed before the comparison: two null textures would be equal too, and the sharing check
    // would pass with nothing decoded.
    ASSERT_NE(w.grounds[0].texture, nullptr);
    EXPECT_EQ(w.grounds[1].texture, w.grounds[0].texture);  // decoded once
    const WorldDescription copy = w;
    // Compares pointers, not pixels: copying a description must leave both copies referring to the
    // same image.
    EXPECT_EQ(copy.grounds[0].texture, w.grounds[0].texture);
}

// A texture that cannot be read is one warning, naming the file and the line, and the floor
// has its appearance's colour.
TEST_F(Textures, ATextureThatCannotBeReadIsWarnedAboutOnceAndTheRunGoesOn) {
    testing_support::write_file(folder / "textures/floor.png", "not an image");
    // Grey pixels for an image one pixel wider than the limit. It is a valid PNG, so only its size
    // can be the reason for refusing it.
    std::vector<unsigned char> wide(3 * 4097, 128);
    write_png("textures/wide.png", 4097, 1, wide.data());
    // A folder whose name ends like an image's, which exists and so has to be told apart from a
    // missing file.
    std::filesystem::create_directories(folder / "textures/folder.png");
    const struct {
        std::string url, why;
    } cases[] = {
        {"textures/missing.png", "cannot be read: No such file or directory"},
        {"textures/floor.png", "is not a PNG or JPEG image that can be decoded"},
        {"textures/wide.png", "is 4097 x 1 pixels, beyond the limit of 4096 x 4096"},
        {"textures/folder.png", "is not a regular file"},
        {"https://example.org/textures/floor.png", "is not a file of this machine"},
    };
    for (const auto& c : cases) {
        const std::string arena =
            "RectangleArena { floorAppearance PBRAppearance { baseColor 0 1 0 baseColorMap "
            "ImageTexture {\n url [ \"" +
            c.url + "\" ] } } }\n";
        // Two identical arenas ask for the same unreadable file, and one warning has to serve
        // both.
        const WorldDescription w = world(arena + arena);
        ASSERT_EQ(w.warnings.size(), 1u) << c.url;
        const std::string& warning = w.warnings[0];
        EXPECT_NE(warning.find("w.wbt', line 5: the texture '" + c.url + "'"), std::string::npos)
            << warning;
        EXPECT_NE(warning.find(c.why), std::string::npos) << warning;
        // The second arena, which gets no warning, must be left without a texture as well. It is
        // also the floor on top, so the green below is its own baseColor, unmultiplied by any
        // pixel.
        EXPECT_EQ(w.grounds.at(1).texture, nullptr);
        expect_surface(*floor_surface_at(w, {0.2, 0.2}), {green, 0, 0}, c.url);
    }
}

}  // namespace
