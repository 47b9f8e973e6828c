// The camera's frames of small worlds against what their geometry says: where a wall, a box,
// the floor, the sky and another robot must appear in a 52 x 39 image of a 0.84 rad view
// from 2.8 cm above the floor, 3 cm ahead of the robot's centre.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "camera_view.hpp"
#include "pucksim/input_error.hpp"
#include "pucksim/world.hpp"
#include "run_program.hpp"
#include "settings.hpp"
#include "world_backend.hpp"

namespace {

using namespace pucksim;

using Rgb = std::array<int, 3>;

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> bgra;

    Rgb at(int x, int y) const {
        const unsigned char* p =
            &bgra[4 * (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                       static_cast<std::size_t>(x))];
        return {p[2], p[1], p[0]};
    }
};

// Lit straight down, so that a floor shows its own colour, and from behind the robot along
// +x, so that a face turned towards the robot does too.
const std::string lights =
    "DirectionalLight { direction 0 0 -1 intensity 0.5 }\n"
    "DirectionalLight { direction 1 0 0 intensity 0.5 }\n";

// An arena far larger than what the tests look at, of a grey floor, under a blue sky.
std::string world(const std::string& nodes, const std::string& robotFields = "") {
    return "#VRML_SIM R2023b utf8\nWorldInfo { basicTimeStep 32 }\n"
           "Background { skyColor [ 0 0 1 ] }\n" +
           lights +
           "RectangleArena { floorSize 100 100 floorAppearance PBRAppearance { baseColor 0.5 "
           "0.5 0.5 metalness 0 } }\n" +
           nodes + "E-puck { controller \"c\" " + robotFields + " }\n";
}

// A box of a colour, its centre at (x, y), sides sx, sy and height h on the floor.
std::string box(double x, double y, double sx, double sy, double h, const std::string& color) {
    const std::string size =
        std::to_string(sx) + " " + std::to_string(sy) + " " + std::to_string(h);
    return "Solid { translation " + std::to_string(x) + " " + std::to_string(y) + " " +
           std::to_string(h / 2) + " children [ Shape { appearance PBRAppearance { baseColor " +
           color + " metalness 0 } geometry Box { size " + size +
           " } } ] boundingObject Box { size " + size + " } }\n";
}

// The first frame of the robot's camera, enabled at the basic step.
Picture frame(const std::string& text) {
    WorldDescription parsed = parse_world_file(text, "camera.wbt");
    Settings settings;
    settings.controllerName = "c";
    auto backend = make_world_backend(std::move(parsed), settings);
    DeviceRegistry& robot = backend->robot();
    Device& camera = *robot.get(robot.find("camera"));
    camera.samplingPeriodMs = 32;
    backend->step(32);
    // Where PUCKSIM_CAMERA_PICTURES names a folder, each frame is kept there as a picture.
    if (const char* folder = std::getenv("PUCKSIM_CAMERA_PICTURES")) {
        static int count = 0;
        std::ofstream out(std::string(folder) + "/frame" + std::to_string(++count) + ".ppm");
        out << "P6\n" << camera.width << " " << camera.height << "\n255\n";
        for (std::size_t i = 0; i < camera.image.size(); i += 4) {
            out << camera.image[i + 2] << camera.image[i + 1] << camera.image[i];
        }
    }
    return {camera.width, camera.height, camera.image};
}

// The column whose centre looks at a point `ahead` metres in front of the camera and `left`
// of its axis.
double column_of(double ahead, double left) {
    const double focal = 26.0 / std::tan(0.42);
    return 26.0 - 0.5 - focal * left / ahead;
}

bool is(const Rgb& pixel, const Rgb& expected, int tolerance = 1) {
    for (std::size_t c = 0; c < 3; ++c) {
        if (std::abs(pixel[c] - expected[c]) > tolerance) {
            return false;
        }
    }
    return true;
}

constexpr Rgb sky{0, 0, 255};
// The floor, grey of 0.5, lit by the light from above alone.
constexpr Rgb floorGrey{64, 64, 64};
// A robot's body, white plastic of 0.9, lit square on by the light behind the camera.
constexpr Rgb robotBody{115, 115, 115};

TEST(Camera, AWallFillingTheViewShowsItsColourInEveryPixel) {
    const Picture p = frame(world(box(0.03 + 0.05 + 0.01, 0, 0.02, 2, 0.5, "1 0 0")));
    ASSERT_EQ(p.width, 52);
    ASSERT_EQ(p.height, 39);
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            // Lit square on by the light behind, and seen from the front only.
            ASSERT_TRUE(is(p.at(x, y), {128, 0, 0})) << x << "," << y;
        }
    }
}

// Of 39 rows, the 20th (19) looks level, at the arena's wall 50 m away; those above it see
// the sky and those below the floor.
TEST(Camera, TheFloorIsBelowTheHorizonAndTheSkyAbove) {
    const Picture p = frame(world(""));
    for (int x = 0; x < p.width; ++x) {
        for (int y = 0; y < p.height; ++y) {
            if (y != 19) {
                ASSERT_TRUE(is(p.at(x, y), y < 19 ? sky : floorGrey)) << x << "," << y;
            }
        }
    }
}

// Columns are counted from the left: a point `left` of the axis at `ahead` is seen in the
// column column_of(ahead, left). Row 18 looks just above the horizon, where a box of 5 cm
// stands against the sky.
TEST(Camera, WhatStandsBeforeItAppearsWhereItsGeometryPutsIt) {
    const struct {
        std::string what;
        std::string nodes;
        double ahead;  // of the camera, to the box's near face
        double far;    // to its far face
        double left;   // its centre's offset from the camera's axis
        double halfWidth;
        Rgb color;  // of the near face, lit square on from behind the robot
    } cases[] = {
        {"a red box left of centre",
         box(0.33, 0.1, 0.04, 0.04, 0.05, "1 0 0"),
         0.28,
         0.32,
         0.1,
         0.02,
         {128, 0, 0}},
        {"a red box right of centre",
         box(0.33, -0.06, 0.04, 0.04, 0.05, "1 0 0"),
         0.28,
         0.32,
         -0.06,
         0.02,
         {128, 0, 0}},
        {"a green box straight ahead",
         box(0.5, 0, 0.1, 0.1, 0.05, "0 1 0"),
         0.42,
         0.52,
         0,
         0.05,
         {0, 128, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Picture p = frame(world(c.nodes));
        const double leftEdge = column_of(c.ahead, c.left + c.halfWidth);
        const double rightEdge = column_of(c.ahead, c.left - c.halfWidth);
        // A side face turned towards the axis shows beside the near face.
        const double outerLeft = std::min(leftEdge, column_of(c.far, c.left + c.halfWidth));
        const double outerRight = std::max(rightEdge, column_of(c.far, c.left - c.halfWidth));
        int seen = 0;
        for (int x = 0; x < p.width; ++x) {
            const Rgb pixel = p.at(x, 18);
            if (x > leftEdge + 0.5 && x < rightEdge - 0.5) {
                EXPECT_TRUE(is(pixel, c.color)) << "column " << x;
                ++seen;
            } else if (x < outerLeft - 0.5 || x > outerRight + 0.5) {
                EXPECT_TRUE(is(pixel, sky)) << "column " << x;
            }
        }
        EXPECT_GT(seen, 2);
    }
}

// Another robot is its body's cylinder, white plastic, 3.7 cm round and 4.5 cm tall.
TEST(Camera, AnotherRobotIsSeenAsItsBody) {
    const Picture p = frame(world("E-puck { name \"parked\" translation 0.3 0 0 }\n"));
    // Seen from the camera 0.27 m off, the cylinder spans asin(0.037 / 0.27) each side.
    const double half = std::tan(std::asin(0.037 / 0.27));
    const double focal = 26.0 / std::tan(0.42);
    for (int x = 0; x < p.width; ++x) {
        const double offset = std::abs(x + 0.5 - 26.0) / focal;
        if (offset < 0.02) {
            EXPECT_TRUE(is(p.at(x, 18), robotBody, 2)) << "column " << x;
        } else if (offset > half + 0.5 / focal) {
            EXPECT_TRUE(is(p.at(x, 18), sky)) << "column " << x;
        }
    }
    // Its top, 4.75 cm up, is above the camera: the rows above the horizon that see it are
    // those within atan(0.0195 / 0.233) of it at its near side.
    EXPECT_TRUE(is(p.at(26, 17), robotBody, 2));
    EXPECT_TRUE(is(p.at(26, 0), sky));
}

// The sky is Background's first skyColor, or one pale blue grey behind a TexturedBackground;
// a skyColor that is not colours is refused with its line.
TEST(Camera, TheSkyIsTheBackgroundsColour) {
    const auto sky_of = [](const std::string& background) {
        std::string text = world("");
        text.replace(text.find("Background { skyColor [ 0 0 1 ] }"), 34, background);
        return frame(text).at(0, 0);
    };
    EXPECT_EQ(sky_of("Background { skyColor [ 1 0.5 0, 0 0 1 ] }"), (Rgb{255, 128, 0}));
    EXPECT_EQ(sky_of("TexturedBackground { texture \"noon_park_empty\" }"), (Rgb{158, 184, 217}));
    EXPECT_EQ(sky_of("Background { }"), (Rgb{0, 0, 0}));
    const struct {
        std::string background;
        std::string message;
    } refused[] = {
        {"Background { skyColor [ 0 0 ] }",
         "Background.skyColor: expected colours of 3 numbers each, found 2 numbers"},
        {"Background { skyColor [ 1 2 0 ] }",
         "Background.skyColor 1 2 0: expected red, green and blue, each from 0 to 1"},
        {"Background { skyColor \"blue\" }",
         "Background.skyColor: expected colours of 3 numbers each"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.background);
        try {
            parse_world_file("#VRML_SIM R2023b utf8\n" + c.background + "\nE-puck { }\n", "w.wbt");
            ADD_FAILURE() << "taken";
        } catch (const InputError& error) {
            EXPECT_NE(std::string(error.what()).find("line 2"), std::string::npos) << error.what();
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        }
    }
}

// A camera tilted out of the level is drawn a ray a pixel: barely tilted, it sees what the
// level one's columns see; tilted down by 0.2 rad, its horizon rises by focal tan 0.2 rows.
TEST(Camera, ATiltedCameraSeesAsTheLevelOneDoes) {
    const std::string scene = box(0.33, 0.1, 0.04, 0.04, 0.05, "1 0 0") +
                              "E-puck { name \"parked\" translation 0.3 -0.1 0 }\n";
    const Picture level = frame(world(scene));
    const Picture barely = frame(world(scene, "camera_rotation 0 1 0 1e-9"));
    int differing = 0;
    for (int y = 0; y < level.height; ++y) {
        for (int x = 0; x < level.width; ++x) {
            differing += !is(barely.at(x, y), level.at(x, y));
        }
    }
    // Only where a pixel's centre falls on an edge may the two round apart.
    EXPECT_LE(differing, 3);

    const Picture down = frame(world("", "camera_rotation 0 1 0 0.2"));
    const double focal = 26.0 / std::tan(0.42);
    const double horizon = 19.5 - focal * std::tan(0.2);  // 7.7: rows 0-7 above it
    for (int x = 0; x < down.width; ++x) {
        EXPECT_TRUE(is(down.at(x, 6), sky)) << "column " << x;
        EXPECT_TRUE(is(down.at(x, static_cast<int>(horizon) + 2), floorGrey)) << "column " << x;
    }
}

// What the camera cannot see leaves the frame of the empty world.
TEST(Camera, WhatIsOutOfSightLeavesTheFrameAsWithoutIt) {
    const Picture empty = frame(world(""));
    const struct {
        std::string what;
        std::string nodes;
    } cases[] = {
        {"a box behind the robot", box(-0.3, 0, 0.1, 0.1, 0.1, "1 0 0")},
        {"a box beside it, beyond half the field of view", box(0, 0.3, 0.1, 0.1, 0.1, "1 0 0")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(frame(world(c.nodes)).bgra, empty.bgra);
    }
}

// A box that is lower than the camera shows its top below the horizon, as a face lit from
// above; a box taller than the camera shows none.
TEST(Camera, ALowBoxShowsItsTopLitFromAbove) {
    const Picture low = frame(world(box(0.2, 0, 0.1, 0.3, 0.01, "1 0 0")));
    // Just below the horizon the rays pass over the box to the floor beyond; lower down they
    // meet its top, lit from above at 0.5, before its front.
    EXPECT_TRUE(is(low.at(26, 20), floorGrey));
    const double focal = 26.0 / std::tan(0.42);
    // The ray through the centre of row y falls (y + 0.5 - 19.5) / focal per metre.
    const int onTop = static_cast<int>(std::ceil(19.0 + focal * (0.028 - 0.01) / (0.25 - 0.03)));
    EXPECT_TRUE(is(low.at(26, onTop), {128, 0, 0}));
}

TEST(Camera, NoiseSpreadsEachChannelByItsShareOf255) {
    const std::string wall = box(0.09, 0, 0.02, 2, 0.5, "1 1 1");
    const Picture p = frame(world(wall, "camera_noise 0.05"));
    double sum = 0;
    double squares = 0;
    int n = 0;
    for (std::size_t i = 0; i < p.bgra.size(); ++i) {
        if (i % 4 != 3) {
            sum += p.bgra[i];
            squares += static_cast<double>(p.bgra[i]) * p.bgra[i];
            ++n;
        }
    }
    const double mean = sum / n;
    const double sigma = std::sqrt(squares / n - mean * mean);
    EXPECT_NEAR(mean, 128, 1.5);
    EXPECT_NEAR(sigma, 0.05 * 255, 0.05 * 255 * 0.1);
}

TEST(Camera, ItsFieldsSetTheImagesSidesAndView) {
    const Picture p = frame(world(box(0.33, 0.1, 0.04, 0.04, 0.05, "1 0 0"),
                                  "camera_width 104 camera_height 78 camera_rotation 0 0 1 0.3"));
    ASSERT_EQ(p.width, 104);
    ASSERT_EQ(p.height, 78);
    // Turned 0.3 rad to the left, the box 0.35 rad left of the robot's axis is 0.05 rad left
    // of the camera's: just left of the centre column.
    const double focal = 52.0 / std::tan(0.42);
    const double angle = std::atan2(0.1, 0.3) - 0.3;
    const int x = static_cast<int>(std::lround(52.0 - 0.5 - focal * std::tan(angle)));
    EXPECT_TRUE(is(p.at(x, 39), {128, 0, 0}, 3)) << "column " << x;
    EXPECT_TRUE(is(p.at(0, 39), floorGrey)) << "column 0";
}

// The camera through the C API: a frame after each sampling period, kept between them; none
// before the first, while disabled or never enabled; its fields, and a field of view held to
// the zoom's range.
TEST(CameraCalls, AFrameComesEachSamplingPeriodAndIsRecordedAsItsDigest) {
    const std::string wall = box(0.09, 0, 0.02, 2, 0.5, "1 0 0");
    // The wall, red lit at half, fills the view: 128 0 0 a pixel, gray 42, alpha 255.
    const std::string frame = "frame 128 0 0 42 776724";
    const std::string fields =
        "size 52 39 fov 0.84 near 0.0055 zoom 0.5 1.5 period %\nfov 1.5\ndisabled none\n";
    const struct {
        std::string what;
        std::string period;
        std::string out;
    } cases[] = {
        {"every step", "32", "1 " + frame + "\n2 " + frame + "\n3 " + frame + "\n"},
        {"every other step", "64", "1 none\n2 " + frame + "\n3 " + frame + "\n"},
        {"never enabled", "0", "1 none\n2 none\n3 none\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testing_support::TempDir dir;
        testing_support::write_file(dir / "w.wbt", world(wall));
        const auto result =
            testing_support::run_program({testing_support::bin_dir() / "camera_probe",
                                          {c.period, "3"},
                                          dir.path(),
                                          {{"PUCKSIM_WORLD", (dir / "w.wbt").string()},
                                           {"PUCKSIM_RECORD", (dir / "record.txt").string()},
                                           {"PUCKSIM_FRAMES", (dir / "frames.csv").string()}}});
        ASSERT_EQ(result.exitStatus, 0) << result.err;
        std::string expected = c.out + fields;
        expected.replace(expected.find('%'), 1, c.period);
        EXPECT_EQ(result.out, expected);
        EXPECT_NE(
            result.err.find("wb_camera_set_fov(): 'camera': 2.000000 rad is beyond its zoom's "
                            "range of 0.5 to 1.5 rad; held to it"),
            std::string::npos)
            << result.err;
        const std::string record = testing_support::read_file(dir / "record.txt");
        const std::vector<std::string> frames =
            testing_support::split_lines(testing_support::read_file(dir / "frames.csv"));
        if (c.period == "0") {
            EXPECT_NE(record.find("wb_camera_get_image \"camera\" -> NULL"), std::string::npos);
            EXPECT_EQ(frames, std::vector<std::string>{"t,width,height,fov,rgb"});
            continue;
        }
        // One frame drawn, as nothing moves: its row, and its digest at each reading.
        ASSERT_EQ(frames.size(), 2u);
        EXPECT_TRUE(frames[1].starts_with(c.period == "32" ? "0.032,52,39,0.84,gAAA"
                                                           : "0.064,52,39,0.84,gAAA"))
            << frames[1].substr(0, 40);
        const std::string line = "wb_camera_get_image \"camera\" -> frame:";
        const auto at = record.find(line);
        ASSERT_NE(at, std::string::npos) << record;
        EXPECT_EQ(record.find('\n', at) - at, line.size() + 16);
    }
}

// A frames file a replay cannot show is refused with its file, line and what was expected.
TEST(CameraFrames, AFramesFileThatIsNotOneIsRefusedWithItsLine) {
    const std::string header = "t,width,height,fov,rgb\n";
    const std::string grey = "0.032,1,2,0.84,gICAgICA\n";  // two pixels of 128
    const struct {
        std::string what;
        std::string text;
        std::string message;
    } cases[] = {
        {"no header", grey, "line 1: expected the header t,width,height,fov,rgb"},
        {"an empty file", "",
         "line 0: expected the header t,width,height,fov,rgb, found an empty "
         "file"},
        {"a side that is no number", header + "0.032,one,2,0.84,gICAgICA\n",
         "line 2: expected a time, the sides and the field of view of a frame"},
        {"too few pixels", header + "0.032,2,2,0.84,gICAgICA\n",
         "line 2: expected the frame's pixels, 2 x 2 red, green and blue bytes in base64"},
        {"pixels not in base64", header + "0.032,1,2,0.84,gICA*ICA\n",
         "line 2: expected the frame's pixels, 1 x 2 red, green and blue bytes in base64"},
        {"a time before the last", header + grey + "0.016,1,2,0.84,gICAgICA\n",
         "line 3: the time 0.016 s comes before the row above's"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testing_support::TempDir dir;
        testing_support::write_file(dir / "frames.csv", c.text);
        const std::string path = (dir / "frames.csv").string();
        try {
            read_frames_file(path);
            ADD_FAILURE() << "taken";
        } catch (const InputError& error) {
            EXPECT_EQ(std::string(error.what()), "frames file '" + path + "', " + c.message);
        }
    }
    testing_support::TempDir dir;
    testing_support::write_file(dir / "frames.csv", header + grey);
    const auto frames = read_frames_file((dir / "frames.csv").string());
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].timeMs, 32);
    EXPECT_EQ(frames[0].bgra, (std::vector<unsigned char>{128, 128, 128, 255, 128, 128, 128, 255}));
}

}  // namespace
