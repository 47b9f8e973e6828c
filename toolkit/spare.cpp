/*
 * Helpers that keep no state between calls, except the timer: its start mark and restart flag are
 * globals, so it can time one interval at a time.
 */
#include "spare.h"

#include <cmath>
#include <numbers>

#include "run_cycle.h"

bool timerRestart = true;
double timerMark = 0.0;
bool timerElapsed = false;

void interval_timer(double interval) {
    if (timerRestart) {
        timerMark = wb_robot_get_time();
        timerRestart = false;
    }
    const double now = wb_robot_get_time();
    timerElapsed = false;
    if (now - timerMark > interval) {
        timerElapsed = true;
        timerMark = now;
        // Called every 0.032 s with interval 0.1, a mark at 0.032 raises the flag at 0.160, and
        // the next interval counts from 0.192.
        timerRestart = true;
    }
}

const LookupTable distanceTable = {{
    {67.19, 0.07},
    {104.09, 0.06},
    {120, 0.05},
    {158.03, 0.04},
    {234.93, 0.03},
    {383.84, 0.02},
    {601.46, 0.015},
    {1465.63, 0.01},
    {2133.33, 0.005},
    {4095, 0},
}};

double table_lookup(const LookupTable& table, double reading) {
    for (std::size_t i = 0; i + 1 < table.size(); ++i) {
        const TablePair& low = table[i];
        const TablePair& high = table[i + 1];
        if (low.reading <= reading && reading <= high.reading) {
            if (low.reading == high.reading) {
                return low.value;
            }
            const double offset = reading - low.reading;
            const double rise = high.value - low.value;
            // Halfway between 104.09 and 120, a reading of 112.045 gives 0.055.
            return offset * rise / (high.reading - low.reading) + low.value;
        }
    }
    return -1.0;
}

double compass_bearing(WbDeviceTag compass) {
    const double* v = read_vector(wb_compass_get_values, compass);
    const double angle = std::atan2(v[0], v[2]);
    double bearing = angle * 180 / std::numbers::pi - 180;
    // The bearing lies between -360 and 0 here, so one turn is enough: an angle of 90 gives -90,
    // then 270.
    if (bearing < 0) {
        bearing = bearing + 360;
    }
    return bearing;
}
