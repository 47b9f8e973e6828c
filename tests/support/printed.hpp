// A value as the controllers print it in their traces and logs: "%f", six decimals.
#pragma once

#include <cstdio>
#include <string>

namespace testing_support {

inline std::string printed(double value) {
    char text[48];
    std::snprintf(text, sizeof text, "%f", value);
    return text;
}

}  // namespace testing_support
