// Divisive-inhibition vehicle: each light input drives, through a divisive interneuron,
// the motor neuron of its own side, so the robot turns towards the brighter side and
// stops once both motor outputs fall into the dead zone.
#include <cstdio>

#include "conversions.h"
#include "network.h"
#include "network_parameters.h"
#include "plot_log.h"
#include "pucksim/controller.h"
#include "run_cycle.h"
#include "wheels.h"

namespace {

// Every tag is zero until main binds the devices after wb_robot_init; control_step reads them from
// here because run_steps hands it nothing but the log.
LightDevices devices{};
// Neuron states carry over from step to step, starting at 0. As dt equals tau in this block, one
// step takes each u, up to rounding, all the way to its current drive.
Network network;
double timeMs = 0.0;

// Changes the shared network, so it must run just once per control step; a second call would put
// the states out of step with the logged time.
void network_step(float inL, float inR) {
    advance_network(network, divisiveParameters, Wiring::divisive, inL, inR);
}

// The parameter block becomes variables of the script (the footer's caption uses them),
// so the data matrix is AA rather than A.
void write_parameter_header(std::FILE* log, const NetworkParameters& p) {
    // log_printf takes a format, so the doubled percent sign leaves a single one, which makes the
    // line a comment in the script.
    log_printf(log, "%%Parameters ---------\n");
    log_printf(log, "A = %f;\n", static_cast<double>(p.A));
    log_printf(log, "B = %f;\n", static_cast<double>(p.B));
    log_printf(log, "C = %f;\n", static_cast<double>(p.C));
    log_printf(log, "D = %f;\n", static_cast<double>(p.D));
    log_printf(log, "E = %f;\n", static_cast<double>(p.E));
    log_printf(log, "F = %f;\n", static_cast<double>(p.F));
    log_printf(log, "offset = %f;\n", static_cast<double>(p.offset));
    log_printf(log, "tonic = %f;\n", static_cast<double>(p.tonic));
    // The matrix stays open until the footer's first line closes it, so only rows may be written
    // in between.
    log_printf(log, "AA = [\n");
}

// The order of the 13 values is the column order the footer unpacks by number: a column added or
// moved here must be changed there too. u2 and u3 take the interneuron states.
void write_row(std::FILE* log, double time, double inL1, double inR1, double u2, double u3,
               double outL1, double outR1, double outIL, double outIR, double outL2, double outR2,
               double locX, double locY) {
    log_printf(log, "%f , %f , %f , %f , %f, %f, %f , %f , %f , %f , %f , %f , %f\n", time, inL1,
               inR1, u2, u3, outL1, outR1, outIL, outIR, outL2, outR2, locX, locY);
}

void write_footer(std::FILE* log) {
    // Each line passes through printf once, so "%%5.2f" arrives as "%5.2f" for the script's own
    // sprintf. Time is logged in milliseconds and divided by 1000 here.
    static constexpr const char* lines[] = {
        "];\n",
        "time  = AA(:,1)/1000.0;\n",
        "inL1  = AA(:,2);\n",
        "inR1  = AA(:,3);\n",
        "u2    = AA(:,4);\n",
        "u3    = AA(:,5);\n",
        "outL1 = AA(:,6);\n",
        "outR1 = AA(:,7);\n",
        "outIL = AA(:,8);\n",
        "outIR = AA(:,9);\n",
        "outL2 = AA(:,10);\n",
        "outR2 = AA(:,11);\n",
        "locX = AA(:,12);\n",
        "locY = AA(:,13);\n",
        "figure(1);\n",
        "subplot(5,1,1);\n",
        "plot(time,inL1,time,inR1);\n",
        "grid();\n",
        "title('inL1, inR1');\n",
        "legend('inL','inR');\n",
        "subplot(5,1,2);\n",
        "plot(time,outL1,time,outR1);\n",
        "grid();\n",
        "title('outL1, outR1');\n",
        "subplot(5,1,3);\n",
        "plot(time,u2,time,u3);\n",
        "grid();\n",
        "title('u2, u3');\n",
        "subplot(5,1,4);\n",
        "plot(time,outIL,time,outIR);\n",
        "grid();\n",
        "title('outIL, outIR');\n",
        "subplot(5,1,5);\n",
        "plot(time,outL2,time,outR2);\n",
        "grid();\n",
        "title('outL2, outR2');\n",
        "legend('outL2','outR2');\n",
        ("str = sprintf('A = %%5.2f, B = %%5.2f, C = %%5.2f, D = %%5.2f, E = %%5.2f, F = "
         "%%5.2f, \\n offset = %%5.2f, tonic = %%5.2f',A,B,C,D,E,F,offset,tonic);\n"),
        "xlabel(str)\n",
        "figure(2);\n",
        "plot(0,0,'o');\n",
        "hold on;\n",
        "plot(locX,locY);\n",
        "grid();\n",
        "axis([-0.8,0.8,-0.8,0.8]);\n",
        "axis('equal');\n",
        "title('locX - locY');\n",
        "hold off;\n",
    };
    write_lines(log, lines);
}

void control_step(std::FILE* log) {
    const double rawL = wb_light_sensor_get_value(devices.leftLight);
    const double rawR = wb_light_sensor_get_value(devices.rightLight);
    // An invalid GPS tag yields NaN values, which reach only the log; steering does not use the
    // position.
    const double* position = read_vector(wb_gps_get_values, devices.gps);
    const double locX = position[0];
    const double locY = position[1];

    const float inL1 = static_cast<float>(light_input(rawL));
    const float inR1 = static_cast<float>(light_input(rawR));
    // For example, raw 4095 (dark) enters as 500 and ends in a motor output near 58.3, about 7.3
    // rad/s; raw 0 enters as about 999.94 and ends near 5.4, inside the dead zone, so that wheel
    // stops.
    network_step(inL1, inR1);
    const Network& n = network;

    // Each motor neuron drives the wheel on its own side.
    const double leftVelocity = dead_zone_velocity(n.L2.out);
    const double rightVelocity = dead_zone_velocity(n.R2.out);

    std::printf(
        "inL1 = %f, inR1 = %f, outL1 = %f, outR1 = %f, outIL = %f, outIR = %f, outL2 = %f, "
        "outR2 = %f\n",
        static_cast<double>(inL1), static_cast<double>(inR1), static_cast<double>(n.L1.out),
        static_cast<double>(n.R1.out), static_cast<double>(n.IL.out), static_cast<double>(n.IR.out),
        static_cast<double>(n.L2.out), static_cast<double>(n.R2.out));
    // Advanced before the row is written, so the first row reads 32. The increment must match
    // controlStep.
    timeMs += 32.0;
    write_row(log, timeMs, inL1, inR1, n.IL.u, n.IR.u, n.L1.out, n.R1.out, n.IL.out, n.IR.out,
              n.L2.out, n.R2.out, locX, locY);
    set_wheels(devices.leftMotor, devices.rightMotor, leftVelocity, rightVelocity);
}

}  // namespace

int main() {
    // The log is opened and its header written before the first step, since control_step appends
    // rows at once; with a null log the run still goes on.
    std::FILE* log = open_log("Tavrel_Test_5a.m");
    write_parameter_header(log, divisiveParameters);
    wb_robot_init();
    devices = bind_light_devices();
    return run_steps(log, control_step, write_footer);
}
