#include "run_cycle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "fake_controller.hpp"

namespace {

using Calls = std::vector<std::string>;

TEST(BindWheels, BindsLeftThenRightIntoVelocityControlAtRest) {
    fake_controller::reset();
    WbDeviceTag left = 0;
    WbDeviceTag right = 0;
    bind_wheels(left, right);
    EXPECT_EQ(fake_controller::calls, (Calls{
                                          "get_device left wheel motor",
                                          "get_device right wheel motor",
                                          "set_position left wheel motor inf",
                                          "set_position right wheel motor inf",
                                          "set_velocity left wheel motor 0",
                                          "set_velocity right wheel motor 0",
                                      }));
    EXPECT_NE(left, right);
}

TEST(BindSensors, EachSensorIsEnabledWithTheControlStepRightAfterItsLookup) {
    fake_controller::reset();
    bind_light_sensor("ls0");
    bind_gps("gps");
    bind_compass("comp1");
    bind_position_sensor("left wheel sensor");
    EXPECT_EQ(fake_controller::calls, (Calls{
                                          "get_device ls0",
                                          "light_sensor_enable ls0 32",
                                          "get_device gps",
                                          "gps_enable gps 32",
                                          "get_device comp1",
                                          "compass_enable comp1 32",
                                          "get_device left wheel sensor",
                                          "position_sensor_enable left wheel sensor 32",
                                      }));
}

// The library's own values where it gives them; NaN, not a crash, where it gives none.
TEST(ReadVector, PassesTheValuesOnOrGivesNaNForANullPointer) {
    for (const auto get : {wb_gps_get_values, wb_compass_get_values}) {
        fake_controller::reset();
        EXPECT_EQ(read_vector(get, 5), get(5));
        fake_controller::noValues = true;
        const double* values = read_vector(get, 0);
        ASSERT_NE(values, nullptr);
        for (int i = 0; i < 3; ++i) {
            EXPECT_TRUE(std::isnan(values[i])) << i;
        }
    }
    fake_controller::reset();
}

TEST(SetWheels, SetsLeftThenRight) {
    fake_controller::reset();
    set_wheels(1, 2, 1.5, -2.5);
    EXPECT_EQ(fake_controller::calls, (Calls{
                                          "set_velocity left wheel motor 1.5",
                                          "set_velocity right wheel motor -2.5",
                                      }));
}

int footers = 0;
void count_footer(std::FILE*) {
    ++footers;
}

TEST(RestStep, FinishesTheLogOnceThenOnlyHoldsTheWheels) {
    fake_controller::reset();
    footers = 0;
    std::FILE* log = std::tmpfile();
    Phase phase = Phase::finishing;
    for (int step = 0; step < 3; ++step) {
        rest_step(phase, log, count_footer, 1, 2);
    }
    EXPECT_EQ(footers, 1);
    EXPECT_EQ(log, nullptr);
    EXPECT_EQ(phase, Phase::done);
    EXPECT_EQ(fake_controller::calls, (Calls{
                                          "set_velocity left wheel motor 0",
                                          "set_velocity right wheel motor 0",
                                          "set_velocity left wheel motor 0",
                                          "set_velocity right wheel motor 0",
                                          "set_velocity left wheel motor 0",
                                          "set_velocity right wheel motor 0",
                                      }));
}

}  // namespace
