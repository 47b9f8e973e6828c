#include "warnings.hpp"

#include <cstdio>
#include <set>

namespace pucksim {

void warn_once(std::string_view kind, const std::string& message) {
    // Never destroyed: warnings may come from a controller's exit path.
    static auto* said = new std::set<std::string, std::less<>>;
    if (said->insert(std::string(kind)).second) {
        std::fprintf(stderr, "pucksim: %s\n", message.c_str());
    }
}

}  // namespace pucksim
