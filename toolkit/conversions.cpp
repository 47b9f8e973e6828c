/*
 * Converts raw readings by plain arithmetic; the count getters convert the wheel angles last
 * stored in the shared globals, 0 until then.
 */
#include "conversions.h"

#include <cmath>
#include <limits>

double lastLeftAngle = 0.0;
double lastRightAngle = 0.0;

double light_input(double raw) {
    return (4095 - raw) * lightScale + 500;
}

std::int32_t encoder_count(double angle) {
    const double q = angle / radPerCount;
    // The cast below truncates, so half is added away from zero first: -2.5 becomes -3.0, giving
    // -3.
    const double n = q >= 0 ? q + 0.5 : q - 0.5;
    if (std::isnan(n)) {
        return 0;
    }
    // Converting a value outside the range would be undefined, so clamp first.
    if (n >= 2147483648.0) {
        return std::numeric_limits<std::int32_t>::max();
    }
    if (n <= -2147483649.0) {
        return std::numeric_limits<std::int32_t>::min();
    }
    return static_cast<std::int32_t>(n);
}

std::int32_t left_count() {
    return encoder_count(lastLeftAngle);
}

std::int32_t right_count() {
    return encoder_count(lastRightAngle);
}
