// pucksim-runner: runs an experiment in the embedded simulator and shows it, and sweeps
// one over many starts and seeds.
//
// One command line: each command sets itself up in its own file (command_*.cpp) and does
// its work once the whole line is read; here they are put together, and how a command
// ended becomes the exit status: 0, 1 for what failed (one line), 2 for a mistake in the
// command (one line, nothing written), 128 + a stop signal (the sweep: 130).
#include <CLI/CLI.hpp>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <string>

#include "commands/commands.hpp"
#include "common/command_errors.hpp"
#include "common/option_values.hpp"
#include "common/terminal.hpp"
#include "common/text.hpp"

namespace {

// "run, plot, list or sweep": the commands as the tree has them.
std::string command_names(CLI::App& app) {
    const auto commands = app.get_subcommands([](const CLI::App*) { return true; });
    std::string names;
    for (std::size_t i = 0; i < commands.size(); ++i) {
        names += (i == 0 ? "" : i + 1 == commands.size() ? " or " : ", ") + commands[i]->get_name();
    }
    return names;
}

bool is_command(CLI::App& app, const std::string& name) {
    return !app.get_subcommands([&](const CLI::App* sub) { return sub->check_name(name); }).empty();
}

// CLI11's account of a mistake as one line in the runner's words, with its suggestion.
std::string one_line(const CLI::ParseError& error) {
    std::string what = error.what();
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) != nullptr) {
        // "--jobs: 1 required N missing", "--jobs: At Most 1 required but received 2"
        const std::string option = what.substr(0, what.find(": "));
        const auto required = what.find(" required ");
        if (what.ends_with(" missing") && required != std::string::npos) {
            const auto type = what.substr(required + 10, what.size() - required - 18);
            return option + ": no value given; expected " + option + " " + type;
        }
        if (what.find(": At Most ") != std::string::npos) {
            return option + ": given more than once; expected it once";
        }
    }
    // "The following argument was not expected: ..." as the runner's other messages begin.
    if (what.size() > 1 && std::isupper(static_cast<unsigned char>(what[0])) != 0 &&
        std::islower(static_cast<unsigned char>(what[1])) != 0) {
        what[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(what[0])));
    }
    return runner::printable(what) + "; run with --help for more information";
}

}  // namespace

int main(int argc, char** argv) {
    // Past the file size limit a write fails with EFBIG, said with the file's name, instead
    // of a silent death; the controllers and Octave inherit it.
    std::signal(SIGXFSZ, SIG_IGN);
    CLI::App app{
        "Runs the e-puck experiments in the embedded simulator, shows them, and sweeps "
        "them over many starts and seeds.",
        "pucksim"};
    app.require_subcommand(0, 1);
    runner::setup_run(app);
    runner::setup_plot(app);
    runner::setup_list(app);
    runner::setup_sweep(app);
    runner::setup_compare(app);
    const std::string expected = "expected " + command_names(app);
    try {
        if (argc > 1 && argv[1][0] != '-' && !is_command(app, argv[1])) {
            throw runner::UsageError("unknown command " + runner::excerpt(argv[1]) + "; " +
                                     expected);
        }
        app.parse(argc, argv);
        if (app.get_subcommands().empty()) {
            throw runner::UsageError("no command; " + expected +
                                     " (run with --help for more information)");
        }
        return 0;
    } catch (const CLI::Success& done) {  // --help
        return app.exit(done);
    } catch (const CLI::RuntimeError& ended) {  // a command's own status
        return ended.get_exit_code();
    } catch (const CLI::ParseError& error) {
        runner::say(one_line(error));
        return 2;
    } catch (const runner::UsageError& error) {
        runner::say(error.what());
        return 2;
    } catch (const runner::Stopped& error) {
        runner::say(error.what());
        return error.status();
    } catch (const std::exception& error) {
        runner::say(error.what());
        return 1;
    }
}
