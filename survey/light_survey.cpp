// Light survey: drives straight at one fixed speed and records both front light sensors,
// raw and converted, against time and GPS position.
#include <cstdio>

#include "conversions.h"
#include "plot_log.h"
#include "pucksim/controller.h"
#include "run_cycle.h"

namespace {

// A motor output of 20 times the vehicles' wheel scale, evaluated as written:
// 2.5120000000000005 rad/s, not 2.512.
constexpr double wheelSpeed = 20 * (6.28 / 50);
// The time in the log is counted by adding this per step, not read from the simulator, so it is
// right only while it equals the step the run advances by.
constexpr double timeStepMs = 32.0;

LightDevices devices{};
double timeMs = 0.0;
// Held in single precision, as the vehicles hold their network inputs.
float inL1 = 0;
float inR1 = 0;

// The order of the values is the column order of the log's matrix, which write_footer takes apart
// as A(:,1) to A(:,7). A column added or moved here must change there too.
void write_row(std::FILE* log, double time, double LDR_L, double LDR_R, double inL, double inR,
               double locnX, double locnY) {
    log_printf(log, "%f , %f , %f , %f , %f, %f, %f \n", time, LDR_L, LDR_R, inL, inR, locnX,
               locnY);
}

// The first line closes the matrix of rows; the rest turns the log into a plot script. Times are
// divided by 1000, so a row logged at 32 ms is plotted at 0.032 s.
void write_footer(std::FILE* log) {
    static constexpr const char* lines[] = {
        "];\n",
        "time  = A(:,1)/1000.0;\n",
        "LDR_L  = A(:,2);\n",
        "LDR_R  = A(:,3);\n",
        "inL1 = A(:,4);\n",
        "inR1 = A(:,5);\n",
        "locnX = A(:,6);\n",
        "locnY = A(:,7);\n",
        "figure(1);\n",
        "subplot(2,1,1);\n",
        "plot(time,LDR_L,time,LDR_R);\n",
        "grid();\n",
        "xlabel('time');\n",
        "ylabel('LDR_L, LDR_R');\n",
        "subplot(2,1,2);\n",
        "plot(time,inL1,time,inR1);\n",
        "grid();\n",
        "xlabel('time');\n",
        "ylabel('inL1, inR1');\n",
        "figure(2);\n",
        "subplot(2,1,1);\n",
        "plot(locnX,LDR_L);\n",
        "grid();\n",
        "xlabel('locnX');\n",
        "ylabel('LDR_L, LDR_R');\n",
        "subplot(2,1,2);\n",
        "plot(locnX,inL1);\n",
        "grid();\n",
        "xlabel('locnX');\n",
        "ylabel('inL1, inR1');\n",
    };
    write_lines(log, lines);
}

void control_step(std::FILE* log) {
    const double LDR_L = wb_light_sensor_get_value(devices.leftLight);
    const double LDR_R = wb_light_sensor_get_value(devices.rightLight);
    inL1 = static_cast<float>(light_input(LDR_L));
    inR1 = static_cast<float>(light_input(LDR_R));
    const double* position = read_vector(wb_gps_get_values, devices.gps);
    const double locnX = position[0];
    const double locnY = position[1];

    std::printf("locnX = %f, LDR_L = %f, LDR_R = %f, inL1 = %f, inR1 = %f\n", locnX, LDR_L, LDR_R,
                static_cast<double>(inL1), static_cast<double>(inR1));
    // The time advances before the row is written, so the first row carries 32 ms, not 0.
    timeMs = timeMs + timeStepMs;
    write_row(log, timeMs, LDR_L, LDR_R, inL1, inR1, locnX, locnY);
    set_wheels(devices.leftMotor, devices.rightMotor, wheelSpeed, wheelSpeed);
}

}  // namespace

int main() {
    std::FILE* log = open_log("Tavrel_Test_2.m");
    write_header(log);
    // The platform must be initialised before any device is looked up, so the binding follows it.
    // The devices must be bound before run_steps, as control_step reads them from the shared
    // variable.
    wb_robot_init();
    devices = bind_light_devices();
    return run_steps(log, control_step, write_footer);
}
