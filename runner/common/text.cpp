/*
 * Turns numbers and signal numbers into the text a user reads.
 */
#include "common/text.hpp"

#include <cstdio>

#include "pucksim/portable.hpp"

namespace runner {

std::string fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    std::string result = text;
    // A minus followed by nothing but zeros and a point is dropped: -0.0004 at 3 decimals prints
    // as -0.000 and returns 0.000.
    if (result[0] == '-' && result.find_first_not_of("-0.") == std::string::npos) {
        result.erase(0, 1);
    }
    return result;
}

std::string signal_name(int signal) {
    const char* abbreviation = pucksim::portable::signal_abbreviation(signal);
    return abbreviation != nullptr ? "SIG" + std::string(abbreviation) : std::to_string(signal);
}

}  // namespace runner
