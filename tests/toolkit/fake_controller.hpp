// A stand-in for the controller API: it logs the calls made and answers with values
// a test sets.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace fake_controller {

extern std::vector<std::string> calls;
extern double time;                    // what wb_robot_get_time answers
extern std::array<double, 3> compass;  // what wb_compass_get_values answers

void reset();

}  // namespace fake_controller
