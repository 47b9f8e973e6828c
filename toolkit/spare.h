// Ready for controllers that need them: an interval timer on simulated time, a
// calibration-table lookup with the proximity sensors' distance table, and the bearing
// of a compass.
#pragma once

#include <array>

#include "pucksim/controller.h"

// Interval timer state. When timerRestart is set the next call starts a new interval.
extern bool timerRestart;
extern double timerMark;   // simulated seconds at the start of the interval
extern bool timerElapsed;  // raised by the call at which more than the interval has passed

// Sets timerElapsed; after a raised flag the next call starts the next interval.
void interval_timer(double interval);

struct TablePair {
    double reading;
    double value;
};
using LookupTable = std::array<TablePair, 10>;

// Proximity reading to distance in metres: 67.19 -> 0.07 down to 4095 (contact) -> 0.
extern const LookupTable distanceTable;

// Linear interpolation between the first pair of rising neighbours that hold
// `reading`; -1.0 where none does (NaN included). A reading on an inner breakpoint
// belongs to the lower segment; a segment of zero width gives its first value.
double table_lookup(const LookupTable& table, double reading);

// Bearing in degrees, 0 up to 360, from components 0 and 2 of the compass reading; by pi
// in full, not the 15 digits of the odometry.
double compass_bearing(WbDeviceTag compass);
