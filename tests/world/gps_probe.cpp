// A controller made for testing the GPS: after one step, prints the coordinate system of
// its GPS "gps" (0 local, 1 WGS84) and its values, then each argument (decimal degrees) as
// degrees, minutes and seconds.
//
//   gps_probe [DEGREES...]
#include <cstdio>
#include <cstdlib>

#include "webots/gps.h"
#include "webots/robot.h"

int main(int argc, char** argv) {
    wb_robot_init();
    const WbDeviceTag gps = wb_robot_get_device("gps");
    wb_gps_enable(gps, 32);
    wb_robot_step(32);
    const double* values = wb_gps_get_values(gps);
    std::printf("%d %.17g %.17g %.17g\n", static_cast<int>(wb_gps_get_coordinate_system(gps)),
                values[0], values[1], values[2]);
    for (int i = 1; i < argc; ++i) {
        const char* text = wb_gps_convert_to_degrees_minutes_seconds(std::atof(argv[i]));
        std::printf("%s\n", text);
        std::free(const_cast<char*>(text));
    }
    wb_robot_cleanup();
    return 0;
}
