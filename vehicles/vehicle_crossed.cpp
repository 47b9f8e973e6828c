// Crossed two-layer vehicle: each sensory neuron drives the motor neuron of the opposite
// wheel directly, with no dead zone, so the robot turns towards the brighter side and
// speeds up as the light grows.
#include <cstdio>

#include "conversions.h"
#include "network.h"
#include "network_parameters.h"
#include "plot_log.h"
#include "pucksim/controller.h"
#include "run_cycle.h"
#include "wheels.h"

namespace {

// Each control_step call turns two light readings into two wheel velocities: the readings are
// converted, network_step advances the neurons, and the motor outputs are scaled for the wheels.
// The same values go out as one row of a MATLAB-style script, which write_footer completes with
// the plotting commands. The devices, the neuron states and the time persist between calls, so
// main has to fill devices before run_steps starts calling control_step.
LightDevices devices{};
Network network;
// Simulated milliseconds, counted up by control_step and not read from a clock.
double timeMs = 0.0;

void network_step(float inL, float inR) {
    advance_network(network, twoLayerParameters, Wiring::twoLayer, inL, inR);
}

// u0, u1, u2, u3 are the states of L1, R1, L2, R2.
void write_row(std::FILE* log, double time, double inL1, double inR1, double u0, double u1,
               double outL1, double outR1, double u2, double u3, double outL2, double outR2,
               double locnX, double locnY) {
    // Thirteen columns, which write_footer picks out by position: a column added or moved here
    // needs the same change in its A(:,n) indices. Unlike the interneuron vehicles, u2 and u3 here
    // are motor-layer states.
    log_printf(log, "%f , %f , %f , %f , %f, %f, %f, %f , %f , %f , %f , %f , %f\n", time, inL1,
               inR1, u0, u1, outL1, outR1, u2, u3, outL2, outR2, locnX, locnY);
}

void write_footer(std::FILE* log) {
    // The bracket has to come first, and after the last row, because it closes the matrix that the
    // rows fill.
    static constexpr const char* lines[] = {
        "];\n",
        "time  = A(:,1)/1000.0;\n",
        "inL1  = A(:,2);\n",
        "inR1  = A(:,3);\n",
        "u0    = A(:,4);\n",
        "u1 =    A(:,5);\n",
        "outL1 = A(:,6);\n",
        "outR1 = A(:,7);\n",
        "u2    = A(:,8);\n",
        "u3    = A(:,9);\n",
        "outL2 = A(:,10);\n",
        "outR2 = A(:,11);\n",
        "locnX = A(:,12);\n",
        "locnY = A(:,13);\n",
        "figure(1);\n",
        "subplot(5,1,1);\n",
        "plot(time,inL1,time,inR1);\n",
        "grid();\n",
        "xlabel('time');\n",
        "ylabel('inL inR');\n",
        "subplot(5,1,2);\n",
        "plot(time,u0,time,u1);\n",
        "grid();\n",
        "xlabel('time');\n",
        "ylabel('u[0] u[1]');\n",
        "subplot(5,1,3);\n",
        "plot(time,outL1,time,outR1);\n",
        "grid();\n",
        "xlabel('time');\n",
        "ylabel('outL1 outR1');\n",
        "subplot(5,1,4);\n",
        "plot(time,u2,time,u3);\n",
        "grid();\n",
        "xlabel('time');\n",
        "ylabel('u[2] u[3]');\n",
        "subplot(5,1,5);\n",
        "plot(time,outL2,time,outR2);\n",
        "grid();\n",
        "xlabel('time');\n",
        "ylabel('outL2 outR2');\n",
        "figure(2);\n",
        "plot(locnX,locnY);\n",
        "grid();\n",
        "xlabel('locnX');\n",
        "ylabel('locnY');\n",
    };
    write_lines(log, lines);
}

void control_step(std::FILE* log) {
    const double rawL = wb_light_sensor_get_value(devices.leftLight);
    const double rawR = wb_light_sensor_get_value(devices.rightLight);
    const double* position = read_vector(wb_gps_get_values, devices.gps);
    const double locnX = position[0];
    const double locnY = position[1];

    // Narrowed once here, so the log shows exactly the single-precision input that the network
    // received.
    const float inL1 = static_cast<float>(light_input(rawL));
    const float inR1 = static_cast<float>(light_input(rawR));
    network_step(inL1, inR1);
    const Network& n = network;

    std::printf("inL1 = %f, inR1 = %f, outL2 = %f, outR2 = %f\n", static_cast<double>(inL1),
                static_cast<double>(inR1), static_cast<double>(n.L2.out),
                static_cast<double>(n.R2.out));

    // Crossed, and no dead zone: the robot never stands still.
    const double leftVelocity = wheel_velocity(n.R2.out);
    // With L2.out at 30 and R2.out at 20 the right wheel gets 3.768 rad/s and the left 2.512,
    // which turns the robot left.
    const double rightVelocity = wheel_velocity(n.L2.out);

    // Advanced before the row is written, so the first row holds 32, which the script converts to
    // 0.032 s.
    timeMs += 32.0;
    write_row(log, timeMs, inL1, inR1, n.L1.u, n.R1.u, n.L1.out, n.R1.out, n.L2.u, n.R2.u, n.L2.out,
              n.R2.out, locnX, locnY);
    set_wheels(devices.leftMotor, devices.rightMotor, leftVelocity, rightVelocity);
}

}  // namespace

int main() {
    std::FILE* log = open_log("Tavrel_Test_2.m");
    write_header(log);
    wb_robot_init();
    // Binding has to follow wb_robot_init, which must precede other wb_ calls.
    devices = bind_light_devices();
    return run_steps(log, control_step, write_footer);
}
