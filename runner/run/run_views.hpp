// What a run is shown by, made from the files it left: the arena script, the PNG pictures
// (the log's figures and the arena) and the page.
#pragma once

#include <string>

#include "common/run_files.hpp"
#include "measures/measures.hpp"
#include "pucksim/world.hpp"
#include "run/run.hpp"

namespace runner {

struct Views {
    const std::string& logName;
    const RunFiles& files;                   // its track empty when none lies beside the log
    const pucksim::WorldDescription* world;  // null: not known
    const pucksim::Robot* robot;             // the robot the run controlled; null: not known
    const Comparison* comparison;            // perceived against true; null: none
    bool pictures;                           // false: the page only
};

// Writes them into the summary's directory and adds each to its files, and what could
// not be drawn to its problems.
void make_views(Summary& s, const Views& v, const Status& status);

}  // namespace runner
