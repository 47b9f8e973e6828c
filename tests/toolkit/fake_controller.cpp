/*
 * Implements the wb_* C functions over a few global variables, so that code written against them
 * runs without a simulator. Calls that start, step, look up, enable, command or clean up append
 * one line of text to calls, in the order they arrive; the value getters log nothing and answer
 * from the globals or with zeros. The globals outlive a single test, so a test calls reset() first
 * and sets its answers after it.
 */
#include "fake_controller.hpp"

#include <cstdio>

#include "pucksim/controller.h"

namespace fake_controller {

std::vector<std::string> calls;
double time = 0.0;
std::array<double, 3> compass{0.0, 0.0, 1.0};
bool noValues = false;
int stepsLeft = 0;

void reset() {
    calls.clear();
    time = 0.0;
    compass = {0.0, 0.0, 1.0};
    noValues = false;
    stepsLeft = 0;
}

}  // namespace fake_controller

namespace {

// Tags are handed out by name so that a test can read the call log.
const char* const names[] = {"left wheel motor",  "right wheel motor", "ls0", "ls7", "gps", "comp1",
                             "left wheel sensor", "right wheel sensor"};

// Tags count from one: 1 gives "left wheel motor" and 8 gives "right wheel sensor". Tag 0 or a tag
// past the table is logged as its number.
std::string name_of(WbDeviceTag tag) {
    return tag >= 1 && tag <= std::size(names) ? names[tag - 1] : std::to_string(tag);
}

void log_call(const std::string& text) {
    fake_controller::calls.push_back(text);
}

std::string number(double value) {
    char text[32];
    // %g keeps the log short and exact to match: 0.0 becomes "0", infinity "inf" and -2.5 stays
    // "-2.5".
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

}  // namespace

extern "C" {

int wb_robot_init(void) {
    log_call("init");
    return 1;
}
int wb_robot_step(int duration) {
    log_call("step " + std::to_string(duration));
    // The step is logged before this test, so the call that ends the run shows up too. With
    // stepsLeft at 2, two calls return 0 and the third returns -1; the counter then stays at 0.
    if (fake_controller::stepsLeft == 0) {
        return -1;
    }
    --fake_controller::stepsLeft;
    return 0;
}
void wb_robot_cleanup(void) {
    log_call("cleanup");
}
double wb_robot_get_time(void) {
    return fake_controller::time;
}

WbDeviceTag wb_robot_get_device(const char* name) {
    log_call(std::string("get_device ") + name);
    for (std::size_t i = 0; i < std::size(names); ++i) {
        if (std::string(names[i]) == name) {
            return static_cast<WbDeviceTag>(i + 1);
        }
    }
    return 0;
}

void wb_motor_set_position(WbDeviceTag tag, double position) {
    log_call("set_position " + name_of(tag) + " " + number(position));
}

void wb_motor_set_velocity(WbDeviceTag tag, double velocity) {
    log_call("set_velocity " + name_of(tag) + " " + number(velocity));
}

void wb_light_sensor_enable(WbDeviceTag tag, int period) {
    log_call("light_sensor_enable " + name_of(tag) + " " + std::to_string(period));
}
double wb_light_sensor_get_value(WbDeviceTag) {
    return 0.0;
}

void wb_gps_enable(WbDeviceTag tag, int period) {
    log_call("gps_enable " + name_of(tag) + " " + std::to_string(period));
}
const double* wb_gps_get_values(WbDeviceTag) {
    // Static, because the caller keeps the pointer after the return.
    static const double zero[3] = {0, 0, 0};
    return fake_controller::noValues ? nullptr : zero;
}

void wb_compass_enable(WbDeviceTag tag, int period) {
    log_call("compass_enable " + name_of(tag) + " " + std::to_string(period));
}
const double* wb_compass_get_values(WbDeviceTag) {
    return fake_controller::noValues ? nullptr : fake_controller::compass.data();
}

void wb_position_sensor_enable(WbDeviceTag tag, int period) {
    log_call("position_sensor_enable " + name_of(tag) + " " + std::to_string(period));
}
double wb_position_sensor_get_value(WbDeviceTag) {
    return 0.0;
}

}  // extern "C"
