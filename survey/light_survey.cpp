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
constexpr double timeStepMs = 32.0;

WbDeviceTag leftMotor = 0;
WbDeviceTag rightMotor = 0;
WbDeviceTag rightLight = 0;  // "ls0"
WbDeviceTag leftLight = 0;   // "ls7"
WbDeviceTag gps = 0;

std::FILE* plotLog = nullptr;
double timeMs = 0.0;
// Held in single precision, as the vehicles hold their network inputs.
float inL1 = 0;
float inR1 = 0;

void bind_devices() {
    bind_wheels(leftMotor, rightMotor);
    rightLight = bind_light_sensor("ls0");
    leftLight = bind_light_sensor("ls7");
    gps = bind_gps("gps");
}

void write_row(std::FILE* log, double time, double LDR_L, double LDR_R, double inL, double inR,
               double locnX, double locnY) {
    log_printf(log, "%f , %f , %f , %f , %f, %f, %f \n", time, LDR_L, LDR_R, inL, inR, locnX,
               locnY);
}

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

void control_step() {
    const double LDR_L = wb_light_sensor_get_value(leftLight);
    const double LDR_R = wb_light_sensor_get_value(rightLight);
    inL1 = static_cast<float>(light_input(LDR_L));
    inR1 = static_cast<float>(light_input(LDR_R));
    const double* position = read_vector(wb_gps_get_values, gps);
    const double locnX = position[0];
    const double locnY = position[1];

    std::printf("locnX = %f, LDR_L = %f, LDR_R = %f, inL1 = %f, inR1 = %f\n", locnX, LDR_L, LDR_R,
                static_cast<double>(inL1), static_cast<double>(inR1));
    timeMs = timeMs + timeStepMs;
    write_row(plotLog, timeMs, LDR_L, LDR_R, inL1, inR1, locnX, locnY);
    set_wheels(leftMotor, rightMotor, wheelSpeed, wheelSpeed);
}

}  // namespace

int main() {
    plotLog = open_log("Tavrel_Test_2.m");
    write_header(plotLog);
    wb_robot_init();
    bind_devices();
    while (wb_robot_step(controlStep) != -1) {
        control_step();
    }
    finish_log(plotLog, write_footer);
    wb_robot_cleanup();
    return log_exit_status();
}
