// The log of a straight run (line/'s two write it): time, GPS x and perceived distance per
// running step, then one chart of the two distances against time.
#pragma once

#include <cstdio>

#include "plot_log.h"

inline void write_footer(std::FILE* log) {
    static constexpr const char* lines[] = {
        "];\n",
        "time = A(:,1);\n",
        "gpsX = A(:,2);\n",
        "perX = A(:,3);\n",
        "plot(time,gpsX,time,perX);\n",
        "xlabel('time');\n",
        "ylabel('gps and perceived dist');\n",
        "title('Distance moved: perceived (red) actual (blue)');\n",
        "grid();\n",
    };
    write_lines(log, lines);
}
