// The light over the floor in the pages' data: the scene's grid covers the floor at the
// light sensors' height in the picture's axes and holds, cell by cell, what the platform's
// light field gives there; the bytes the page draws read back to it within half a shade.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "base64_text.hpp"
#include "draw/scene.hpp"
#include "page/scene_json.hpp"
#include "pucksim/epuck.hpp"
#include "pucksim/light_field.hpp"
#include "pucksim/world.hpp"
#include "world_text.hpp"

namespace {

using namespace runner;
using testing_support::from_base64;

// A floor 2 m across and 1 m up in the picture, from -0.5 to 1.5 and -0.2 to 0.8, with a
// light at (0.45, 0.15) across and up; the robot stands 0.1 m high.
const struct {
    std::string frame;
    std::string nodes;
} worlds[] = {
    {"ENU",
     "RectangleArena { translation 0.5 0.3 0 floorSize 2 1 }\n"
     "PointLight { location 0.45 0.15 0.03 intensity 0.22 attenuation 0.1 0 1 }\n"
     "E-puck { translation 0 0 0.1 }\n"},
    // Seen from above with z across and x up.
    {"NUE",
     "RectangleArena { rotation 1 0 0 -1.5707963267948966 translation 0.3 0 0.5 "
     "floorSize 1 2 }\n"
     "PointLight { location 0.15 0.03 0.45 intensity 0.22 attenuation 0.1 0 1 }\n"
     "E-puck { rotation 1 0 0 -1.5707963267948966 translation 0 0.1 0 }\n"},
};

TEST(LightGrid, HoldsTheLightFieldAtTheSensorsHeightOverTheFloor) {
    for (const auto& w : worlds) {
        const auto world =
            pucksim::parse_world_file(testing_support::world_text(w.frame, w.nodes), "w.wbt");
        const Scene scene = scene_of(world, &world.robots.front());
        const LightGrid& grid = scene.light;
        ASSERT_EQ(grid.columns, 100) << w.frame;
        ASSERT_EQ(grid.rows, 50) << w.frame;
        EXPECT_NEAR(grid.low.across, -0.5, 1e-12) << w.frame;
        EXPECT_NEAR(grid.low.up, -0.2, 1e-12) << w.frame;
        EXPECT_NEAR(grid.high.across, 1.5, 1e-12) << w.frame;
        EXPECT_NEAR(grid.high.up, 0.8, 1e-12) << w.frame;
        EXPECT_DOUBLE_EQ(grid.height, 0.1 + pucksim::epuck::lightSensorHeight);

        const pucksim::LightField field(world);
        const struct {
            int column, row;
            double across, up;  // the cell's centre, worked out by hand
        } cells[] = {{0, 0, -0.49, 0.79},
                     {99, 49, 1.49, -0.19},
                     {47, 32, 0.45, 0.15},
                     {12, 40, -0.25, -0.01}};
        for (const auto& c : cells) {
            const Point centre = grid.centre(c.column, c.row);
            EXPECT_NEAR(centre.across, c.across, 1e-12);
            EXPECT_NEAR(centre.up, c.up, 1e-12);
            // The world's point there: ENU (x, y, z) = (across, up, height); NUE (x, y, z) =
            // (up, height, across).
            const double h = grid.height;
            const pucksim::Vec3 at = w.frame == "ENU" ? pucksim::Vec3{c.across, c.up, h}
                                                      : pucksim::Vec3{c.up, h, c.across};
            const double expected = field.facing_each(at);
            EXPECT_NEAR(grid.values.at(static_cast<std::size_t>(c.row * grid.columns + c.column)),
                        expected, 1e-12)
                << w.frame << " cell " << c.column << ", " << c.row;
        }
    }
}

TEST(LightGrid, ItsBytesReadBackWithinHalfAShadeAndAreBrightestAtTheLight) {
    for (const auto& w : worlds) {
        const auto world =
            pucksim::parse_world_file(testing_support::world_text(w.frame, w.nodes), "w.wbt");
        const LightGrid grid = scene_of(world, &world.robots.front()).light;
        const auto made = light_field_json(grid);
        ASSERT_TRUE(made.is_object()) << w.frame;
        const auto codes = from_base64(made["codes"]);
        ASSERT_EQ(codes.size(), grid.values.size());
        const double least = made["least"];
        const double most = made["most"];
        const double shade = std::log(most / least) / 254;
        std::size_t brightest = 0;
        for (std::size_t i = 0; i < codes.size(); ++i) {
            ASSERT_GE(codes[i], 1);
            const double read = least * std::exp((codes[i] - 1) * shade);
            EXPECT_LE(std::abs(std::log(read / grid.values[i])), shade / 2 + 1e-12) << i;
            brightest = grid.values[i] > grid.values[brightest] ? i : brightest;
        }
        // The cell that holds the light, column 47 of row 32, and those round it take the
        // brightest shade; none farther.
        EXPECT_EQ(brightest, 32 * 100 + 47) << w.frame;
        EXPECT_EQ(codes[brightest], 255);
        for (std::size_t i = 0; i < codes.size(); ++i) {
            const int column = static_cast<int>(i % 100);
            const int row = static_cast<int>(i / 100);
            if (codes[i] == 255) {
                EXPECT_LE(std::hypot(column - 47, row - 32), 2.0) << w.frame;
            }
        }
    }
}

TEST(LightGrid, AWorldWithoutALightOnHasNone) {
    for (const std::string lights :
         {"", "PointLight { location 0 0 1 on FALSE }\nSpotLight { on FALSE }\n"}) {
        const auto world = pucksim::parse_world_file(
            testing_support::world_text("ENU", "RectangleArena { }\nE-puck { }\n" + lights),
            "w.wbt");
        const Scene scene = scene_of(world, nullptr);
        EXPECT_TRUE(scene.light.values.empty());
        EXPECT_TRUE(light_field_json(scene.light).is_null());
    }
}

}  // namespace
