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
// GPS and compass answer with a null pointer, as the full simulator does for an invalid tag.
extern bool noValues;
// How many more wb_robot_step calls return 0; after them the run ends (-1).
extern int stepsLeft;

void reset();

}  // namespace fake_controller
