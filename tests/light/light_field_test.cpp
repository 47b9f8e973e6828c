// The light field against the sensors and against values worked out by hand: a sensor
// looking straight at the one light of a world gets what the field gives there and reads
// it through the e-puck's response; each kind of light gives what the irradiance formula
// gives a sensor facing it.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "epuck_response.hpp"
#include "light_model.hpp"
#include "pucksim/epuck.hpp"
#include "pucksim/light_field.hpp"
#include "pucksim/world.hpp"
#include "settings.hpp"
#include "world_backend.hpp"
#include "world_text.hpp"

namespace {

using namespace pucksim;

WorldDescription read(const std::string& frame, const std::string& nodes) {
    return parse_world_file(testing_support::world_text(frame, nodes), "w.wbt");
}

std::string text(double v) {
    char out[32];
    std::snprintf(out, sizeof out, "%.17g", v);
    return out;
}

// The light 0.15 m straight ahead of sensor `index` of a robot standing at (0.1, 0.2)
// facing `heading` in an ENU world, with attenuation 0 0 1 and an intensity that gives
// 1.5 there, half way down the sensors' lookup.
TEST(LightField, ASensorLookingAtTheLightGetsAndReadsWhatTheFieldGives) {
    const struct {
        std::size_t index;
        double heading;
    } cases[] = {{0, 0.0}, {7, 0.6}, {3, -2.0}, {5, 3.0}};
    for (const auto& c : cases) {
        const auto& sensor = epuck::lightSensors[c.index];
        const auto axis = epuck::sensor_axis(sensor);
        const double co = std::cos(c.heading);
        const double si = std::sin(c.heading);
        const Vec3 at{0.1 + co * sensor.translation[0] - si * sensor.translation[1],
                      0.2 + si * sensor.translation[0] + co * sensor.translation[1],
                      epuck::lightSensorHeight};
        const double distance = 0.15;
        const Vec3 lamp{at[0] + distance * (co * axis[0] - si * axis[1]),
                        at[1] + distance * (si * axis[0] + co * axis[1]), at[2]};
        const double intensity = 1.5 * distance * distance;
        const WorldDescription world = read(
            "ENU", "E-puck { translation 0.1 0.2 0 rotation 0 0 1 " + text(c.heading) +
                       " }\nPointLight { location " + text(lamp[0]) + " " + text(lamp[1]) + " " +
                       text(lamp[2]) + " attenuation 0 0 1 intensity " + text(intensity) + " }\n");
        const std::string what = "ls" + std::to_string(c.index);

        const double field = LightField(world).facing_each(at);
        EXPECT_NEAR(field, 1.5, 1e-9) << what;
        const LightModel model(world, 0.0, 1);
        // The model's rotations are written to six places: its axes point at the light to
        // about 1e-11 of a cosine.
        EXPECT_NEAR(model.irradiance({0.1, 0.2, co, si}, c.index), field, 1e-9) << what;

        // The simulated robot's own reading: the response to it, within its noise of 1 %.
        Settings settings;
        settings.seed = 7;
        const auto backend = make_world_backend(world, settings);
        Device& device = *backend->robot().get(backend->robot().find(sensor.name));
        device.samplingPeriodMs = 32;
        ASSERT_EQ(backend->step(32), 32);
        EXPECT_NEAR(device.reading[0], epuck::light_response(field),
                    5 * epuck::lightNoise * epuck::light_response(field))
            << what;
    }
}

TEST(LightField, GivesEachKindOfLightWhatASensorFacingItGets) {
    const double h = epuck::lightSensorHeight;
    const std::string lit =
        "PointLight { location 0.3 0.4 " + text(h) + " intensity 0.5 attenuation 0 0 1 }\n";
    const std::string spot =
        "SpotLight { location 0 0 1 direction 0 0 -1 beamWidth 0.3 cutOffAngle 0.6 "
        "intensity 1 attenuation 0 0 1 }\n";
    const std::string sun =
        "DirectionalLight { direction 1 -1 -1 intensity 0.7 "
        "ambientIntensity 0.1 }\n";
    const struct {
        std::string what;
        std::string frame;
        std::string lights;
        Vec3 at;
        double expected;
    } cases[] = {
        {"a point light 0.5 m away, 1/d^2", "ENU", lit, {0, 0, h}, 0.5 / 0.25},
        {"overhead, its direct part whole",
         "ENU",
         "PointLight { location 0 0 " + text(h + 0.5) + " intensity 0.5 attenuation 0 0 1 }\n",
         {0, 0, h},
         2.0},
        {"attenuation 1 + 2 d",
         "ENU",
         "PointLight { location 0.3 0.4 0 intensity 3 attenuation 1 2 0 }\n",
         {0, 0, 0},
         3.0 / 2.0},
        {"ambient and direct, unattenuated",
         "ENU",
         "PointLight { location 5 5 5 ambientIntensity 0.2 intensity 0.6 }\n",
         {0, 0, 0},
         0.8},
        {"a red light counts one third",
         "ENU",
         "PointLight { location 0.3 0.4 0 intensity 0.9 attenuation 0 0 1 color 1 0 0 }\n",
         {0, 0, 0},
         0.9 / 3 / 0.25},
        {"a spot light's beam", "ENU", spot, {0, 0, 0}, 1.0},
        {"half way from beam to cut-off",
         "ENU",
         spot,
         {std::tan(0.45), 0, 0},
         0.5 * std::cos(0.45) * std::cos(0.45)},
        {"outside the cut-off", "ENU", spot, {std::tan(0.7), 0, 0}, 0.0},
        {"a directional light, never attenuated", "ENU", sun, {3, -2, 0}, 0.8},
        {"lights add up", "ENU", lit + sun, {0, 0, h}, 2.8},
        {"a light that is off",
         "ENU",
         "PointLight { location 0.3 0.4 0 intensity 0.5 attenuation 0 0 1 on FALSE }\n",
         {0, 0, 0},
         0.0},
        {"a y-up world",
         "NUE",
         "PointLight { location 0.3 " + text(h) + " -0.4 intensity 0.5 attenuation 0 0 1 }\n",
         {0, h, 0},
         2.0},
    };
    for (const auto& c : cases) {
        const std::string upright = c.frame == "ENU" ? "0 0 1 0" : "1 0 0 -1.5707963267948966";
        const WorldDescription world =
            read(c.frame, "E-puck { rotation " + upright + " }\n" + c.lights);
        EXPECT_NEAR(LightField(world).facing_each(c.at), c.expected, 1e-12) << c.what;
    }
}

}  // namespace
