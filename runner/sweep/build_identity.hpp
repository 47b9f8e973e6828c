// Which build makes a sweep's rows: the runner's version and the build ids of the
// programs whose output the rows are (the runner, the controllers, the Controller library).
// A resume or a merge that mixes rows of two builds would give results no one build gives.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace runner {

// "0.1 build fnv1a64:..." ; a program without a build id counts by its bytes.
std::string build_identity(const std::vector<std::filesystem::path>& controllers);

}  // namespace runner
