/*
 * Checks the device binding, the vector reading, the wheel commands and the two run loops against
 * the call log of the fake controller. A test resets the fake, runs one function and compares the
 * whole log, so a missing, extra or misplaced call fails it. For the loops, the callbacks push
 * their own words into the same log, which shows their order relative to the steps and the wheel
 * commands. The loops end when the fake's stepsLeft is used up.
 */
#include "run_cycle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "fake_controller.hpp"

namespace {

using Calls = std::vector<std::string>;

// The log expected from binding the wheels: both lookups come first, then both positions, then
// both velocities. An infinite target position switches a motor to velocity control, and the zero
// velocity keeps it from moving off at once.
const Calls wheelBinding = {
    "get_device left wheel motor",       "get_device right wheel motor",
    "set_position left wheel motor inf", "set_position right wheel motor inf",
    "set_velocity left wheel motor 0",   "set_velocity right wheel motor 0",
};

// Works on a copy, so wheelBinding stays the same for the next case.
Calls after_wheels(const Calls& sensors) {
    Calls calls = wheelBinding;
    calls.insert(calls.end(), sensors.begin(), sensors.end());
    return calls;
}

TEST(BindWheels, BindsLeftThenRightIntoVelocityControlAtRest) {
    fake_controller::reset();
    WbDeviceTag left = 0;
    WbDeviceTag right = 0;
    bind_wheels(left, right);
    EXPECT_EQ(fake_controller::calls, wheelBinding);
    EXPECT_NE(left, right);
}

using Tags = std::vector<std::pair<WbDeviceTag, std::string>>;

// Pairs each bound tag with the device name it should stand for. Note the sides: ls0 is the right
// light sensor and ls7 the left one.
Tags light_tags() {
    const LightDevices d = bind_light_devices();
    return {{d.leftMotor, "left wheel motor"},
            {d.rightMotor, "right wheel motor"},
            {d.rightLight, "ls0"},
            {d.leftLight, "ls7"},
            {d.gps, "gps"}};
}

Tags arc_tags() {
    const ArcDevices d = bind_arc_devices();
    return {{d.leftMotor, "left wheel motor"},
            {d.rightMotor, "right wheel motor"},
            {d.gps, "gps"},
            {d.compass, "comp1"},
            {d.leftSensor, "left wheel sensor"},
            {d.rightSensor, "right wheel sensor"}};
}

// Each tag is the one its name looks up: a swapped pair would steer the wrong way round.
TEST(BindDevices, EachGroupBindsTheWheelsThenItsSensorsInOrderEachUnderItsOwnName) {
    // The two groups return different structs, so each case reaches its binding through a function
    // that flattens the struct into the common Tags list.
    const struct {
        const char* group;
        Tags (*bind)();
        Calls sensors;
    } cases[] = {
        {"light",
         light_tags,
         {"get_device ls0", "light_sensor_enable ls0 32", "get_device ls7",
          "light_sensor_enable ls7 32", "get_device gps", "gps_enable gps 32"}},
        {"arc",
         arc_tags,
         {"get_device gps", "gps_enable gps 32", "get_device comp1", "compass_enable comp1 32",
          "get_device left wheel sensor", "position_sensor_enable left wheel sensor 32",
          "get_device right wheel sensor", "position_sensor_enable right wheel sensor 32"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.group);
        fake_controller::reset();
        const Tags tags = c.bind();
        // Compare the log before the loop below: wb_robot_get_device logs its lookups as well and
        // would add lines to it.
        EXPECT_EQ(fake_controller::calls, after_wheels(c.sensors));
        for (const auto& [tag, name] : tags) {
            // The fake gives the same name the same tag each time, so a fresh lookup tells which
            // tag the binding should have stored.
            EXPECT_EQ(tag, wb_robot_get_device(name.c_str())) << name;
        }
    }
}

// Calls the single-sensor functions directly, without the wheels. The 32 in the expected lines is
// the sampling period in milliseconds that each enable call receives.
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
    // The GPS and compass getters share one signature, so the same checks run on both.
    for (const auto get : {wb_gps_get_values, wb_compass_get_values}) {
        fake_controller::reset();
        // This compares addresses, not numbers: read_vector has to hand back the getter's own
        // pointer, not a copy of the values.
        EXPECT_EQ(read_vector(get, 5), get(5));
        fake_controller::noValues = true;
        // With noValues set the getter returns null, yet the caller must still get three readable
        // elements.
        const double* values = read_vector(get, 0);
        ASSERT_NE(values, nullptr);
        for (int i = 0; i < 3; ++i) {
            EXPECT_TRUE(std::isnan(values[i])) << i;
        }
    }
    // The last pass leaves noValues set, which would make later tests read null pointers if it
    // were not cleared here.
    fake_controller::reset();
}

TEST(SetWheels, SetsLeftThenRight) {
    fake_controller::reset();
    // In the fake's table, tags 1 and 2 are the left and right wheel motors. Unequal speeds of
    // opposite sign would reveal swapped arguments.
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
    // Starts in the finishing phase, so the first of the three calls writes the footer, nulls log
    // and moves phase to done. The wheels are commanded in all three, that first one included,
    // which gives six velocity calls.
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

// The loops' calls in order, a wheel pair at rest shown as "rest".
std::string call_sequence() {
    std::string text;
    for (const auto& call : fake_controller::calls) {
        text += (text.empty() ? "" : ", ") + call;
    }
    const std::string pair = "set_velocity left wheel motor 0, set_velocity right wheel motor 0";
    // Searches from the start again after each replacement. This ends because "rest" does not
    // contain the pair; a lone or nonzero wheel command stays visible in the text.
    for (auto at = text.find(pair); at != std::string::npos; at = text.find(pair)) {
        text.replace(at, pair.size(), "rest");
    }
    return text;
}

void footer_call(std::FILE*) {
    fake_controller::calls.push_back("footer");
}

void control_call(std::FILE* log) {
    // Records whether the log is still open when the control step runs, so a loop that closed it
    // too early would show up as "control without log".
    fake_controller::calls.push_back(log != nullptr ? "control" : "control without log");
}

// The step that returns -1 ends the loop without a control call. With two steps left the log holds
// three step calls: control follows the first two, and the third leads to the footer and then
// cleanup.
TEST(RunSteps, CallsTheControlStepAfterEveryStepThenFinishesOnce) {
    const struct {
        int steps;
        const char* calls;
    } cases[] = {
        {0, "step 32, footer, cleanup"},
        {2, "step 32, control, step 32, control, step 32, footer, cleanup"},
    };
    for (const auto& c : cases) {
        fake_controller::reset();
        fake_controller::stepsLeft = c.steps;
        EXPECT_EQ(run_steps(std::tmpfile(), control_call, footer_call), 0);
        EXPECT_EQ(call_sequence(), c.calls) << c.steps;
    }
}

// Set for each case together with running, since both keep their values from the case before.
int stopAt = 0;  // the running step whose stop condition holds; 0: none
int running = 0;

bool running_call(std::FILE* log) {
    ++running;
    fake_controller::calls.push_back(log != nullptr ? "run" : "run without log");
    // running is raised before the comparison, so the first call counts as 1 and a stopAt of 0
    // never matches.
    return running == stopAt;
}

// However the run ends, the footer is written once: in the step after the stop, or at the
// end when the run ends before that step.
TEST(RunPhases, RunsUntilTheStopFinishesInTheNextStepThenOnlyRests) {
    // In the case {4, 2} the second run call asks to stop, the third step writes the footer and
    // rests, the fourth only rests, and the fifth returns -1, leaving just cleanup. In {2, 2} the
    // steps run out right after the stop, so the footer comes from the end of the run and the
    // wheels get no rest command. {2, 0} never stops and ends the same way.
    const struct {
        int steps, stopAt;
        const char* calls;
    } cases[] = {
        {4, 2,
         "step 32, run, step 32, run, step 32, footer, rest, step 32, rest, step 32, cleanup"},
        {2, 2, "step 32, run, step 32, run, step 32, footer, cleanup"},
        {3, 2, "step 32, run, step 32, run, step 32, footer, rest, step 32, cleanup"},
        {2, 0, "step 32, run, step 32, run, step 32, footer, cleanup"},
        {0, 1, "step 32, footer, cleanup"},
        {3, 1, "step 32, run, step 32, footer, rest, step 32, rest, step 32, cleanup"},
    };
    for (const auto& c : cases) {
        fake_controller::reset();
        fake_controller::stepsLeft = c.steps;
        stopAt = c.stopAt;
        running = 0;
        EXPECT_EQ(run_phases(std::tmpfile(), running_call, footer_call, 1, 2), 0);
        EXPECT_EQ(call_sequence(), c.calls) << c.steps << " steps, stop at " << c.stopAt;
    }
}

// A log that could not be opened: the steps and the wheels go on, and no footer is written.
TEST(RunPhases, WithoutALogStillRunsAndRests) {
    fake_controller::reset();
    fake_controller::stepsLeft = 3;
    stopAt = 1;
    running = 0;
    // The stop comes in the first step. The second is the finishing step: it has no log to close
    // but still has to rest the wheels, as the third does.
    run_phases(nullptr, running_call, footer_call, 1, 2);
    EXPECT_EQ(call_sequence(),
              "step 32, run without log, step 32, rest, step 32, rest, step 32, cleanup");
}

}  // namespace
