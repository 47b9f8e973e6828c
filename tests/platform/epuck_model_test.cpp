// The e-puck's light sensors: the axis each rotation turns the sensor's +x onto, against
// the axes and headings tabled for the simulator's model.
#include <gtest/gtest.h>

#include <cmath>

#include "pucksim/epuck.hpp"

namespace {

TEST(EpuckModel, EachLightSensorLooksAlongItsTabledAxis) {
    const struct {
        double x, y;     // axis in the robot's frame, four decimals
        double degrees;  // heading from the robot's forward axis
    } table[] = {
        {0.9551, -0.2963, -17.2},   {0.6961, -0.7179, -45.9}, {0, -1, -90},
        {-0.8787, -0.4773, -151.5}, {-0.8764, 0.4815, 151.2}, {0, 1, 90},
        {0.6973, 0.7168, 45.8},     {0.9556, 0.2948, 17.1},
    };
    for (std::size_t i = 0; i < std::size(table); ++i) {
        const auto& sensor = pucksim::epuck::lightSensors[i];
        const auto axis = pucksim::epuck::sensor_axis(sensor);
        EXPECT_EQ(sensor.name, "ls" + std::to_string(i));
        EXPECT_NEAR(axis[0], table[i].x, 1e-4) << sensor.name;
        EXPECT_NEAR(axis[1], table[i].y, 1e-4) << sensor.name;
        EXPECT_NEAR(axis[2], 0.0, 1e-4) << sensor.name << ": level";
        EXPECT_NEAR(std::hypot(axis[0], axis[1], axis[2]), 1.0, 1e-12) << sensor.name;
        EXPECT_NEAR(std::atan2(axis[1], axis[0]) * 180 / 3.141592653589793, table[i].degrees, 0.05)
            << sensor.name;
        // Outwards: the axis points away from the body's centre.
        EXPECT_GT(axis[0] * sensor.translation[0] + axis[1] * sensor.translation[1], 0.0)
            << sensor.name;
    }
}

}  // namespace
