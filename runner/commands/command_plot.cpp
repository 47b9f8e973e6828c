// `pucksim plot LOG.m`: the figures of a log made elsewhere, and its page.
#include <memory>
#include <string>

#include "commands/commands.hpp"
#include "common/command_errors.hpp"
#include "run/run.hpp"
#include "run/run_report.hpp"
#include "run/stop_signals.hpp"

namespace runner {

// Registers a subcommand that draws an existing log under stop-signal handling, prints its
// summary, and yields 0 when the summary lists no problems, else 1.
void setup_plot(CLI::App& app) {
    auto log = std::make_shared<std::string>();
    auto* plot = app.add_subcommand("plot", "draw the figures and the page of an existing log");
    plot->add_option("log", *log, "a plot-script log")->type_name("LOG.m");
    plot->callback([log] {
        // The option is not marked required, so a command line without a log gets here with the
        // string still empty.
        if (log->empty()) {
            throw UsageError("plot needs a log: pucksim plot LOG.m");
        }
        finish(with_stop_signals([&] {
            const Summary s = plot_log(*log, status_for_one());
            print_summary(s);
            return s.problems.empty() ? 0 : 1;
        }));
    });
}

}  // namespace runner
