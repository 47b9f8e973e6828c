// What every controller's record starts with: wb_robot_init, then the toolkit's binding
// of the two wheels, held at rest in velocity control.
#pragma once

#include <string>

namespace testing_support {

inline const std::string recordedWheelBinding =
    "wb_robot_init -> 1\n"
    "wb_robot_get_device \"left wheel motor\" -> \"left wheel motor\"\n"
    "wb_robot_get_device \"right wheel motor\" -> \"right wheel motor\"\n"
    "wb_motor_set_position \"left wheel motor\" inf\n"
    "wb_motor_set_position \"right wheel motor\" inf\n"
    "wb_motor_set_velocity \"left wheel motor\" 0\n"
    "wb_motor_set_velocity \"right wheel motor\" 0\n";

}  // namespace testing_support
