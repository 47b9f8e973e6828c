// `pucksim list`: the controllers, their worlds and what each shows.
#include <cstdio>
#include <string>

#include "commands/commands.hpp"
#include "common/experiments.hpp"

namespace runner {

void setup_list(CLI::App& app) {
    auto* list = app.add_subcommand("list", "the controllers and their worlds");
    list->callback([] {
        for (const auto& e : experiments()) {
            std::printf("%-20s %-32s %s\n", std::string(e.controller).c_str(),
                        std::string(e.world).c_str(), std::string(e.shows).c_str());
        }
    });
}

}  // namespace runner
