// pucksim-runner: runs an experiment in the embedded simulator and shows it, and sweeps
// one over many starts and seeds.
//
// One command line: each command sets itself up in its own file (command_*.cpp) and does
// its work once the whole line is read; here they are put together, and how a command
// ended becomes the exit status: 0, 1 for what failed (one line), 2 for a mistake in the
// command (one line, nothing written), 128 + a stop signal (the sweep: 130).
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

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

std::vector<std::string> command_list(CLI::App& app) {
    std::vector<std::string> names;
    for (const auto* sub : app.get_subcommands([](const CLI::App*) { return true; })) {
        names.push_back(sub->get_name());
    }
    return names;
}

CLI::App* command_named(CLI::App& app, const std::string& name) {
    const auto found =
        app.get_subcommands([&](const CLI::App* sub) { return sub->check_name(name); });
    return found.empty() ? nullptr : found.front();
}

// "--seed" and "-h": how each option of `command` is written.
std::vector<std::string> option_words(const CLI::App& command) {
    std::vector<std::string> words;
    for (const auto* option : command.get_options()) {
        for (const auto& name : option->get_lnames()) {
            words.push_back("--" + name);
        }
        for (const auto& name : option->get_snames()) {
            words.push_back("-" + name);
        }
    }
    return words;
}

// An option word that `command` (named `path`, "sweep merge") does not know, refused before
// CLI11 reads it as a stray argument: with the option meant where it is a slip away.
void check_options(const CLI::App& command, const std::string& path, int from, int argc,
                   char** argv) {
    const auto known = option_words(command);
    std::vector<std::string> spelt;  // the long ones, which a slip can be told from
    std::copy_if(known.begin(), known.end(), std::back_inserter(spelt),
                 [](const std::string& w) { return w.starts_with("--"); });
    for (int i = from; i < argc; ++i) {
        const std::string word = argv[i];
        if (word == "--") {
            return;
        }
        if (!word.starts_with("--") && !(word.size() == 2 && word[0] == '-' && word[1] != '-' &&
                                         std::isalpha(static_cast<unsigned char>(word[1])))) {
            continue;
        }
        const std::string name = word.substr(0, word.find('='));
        if (std::find(known.begin(), known.end(), name) == known.end()) {
            throw runner::UsageError("unknown option " + runner::excerpt(name) + " of " + path +
                                     "; " + runner::did_you_mean(name, spelt) + "pucksim " + path +
                                     " --help lists its options");
        }
    }
}

// The command the words name, and its options checked: the first word's, or sweep merge's.
void check_command(CLI::App& app, int argc, char** argv) {
    const std::string expected = "expected " + command_names(app);
    if (argc < 2) {
        return;
    }
    const std::string first = argv[1];
    if (first.starts_with("-")) {
        if (first != "-h" && first != "--help") {
            throw runner::UsageError("unknown option " + runner::excerpt(first) + "; " + expected +
                                     " (pucksim --help lists them)");
        }
        return;
    }
    CLI::App* command = command_named(app, first);
    if (command == nullptr) {
        throw runner::UsageError("unknown command " + runner::excerpt(first) + "; " +
                                 runner::did_you_mean(first, command_list(app)) + expected);
    }
    std::string path = first;
    int from = 2;
    if (argc > 2) {
        if (CLI::App* inner = command_named(*command, argv[2]); inner != nullptr) {
            command = inner;
            path += " " + command->get_name();
            from = 3;
        }
    }
    check_options(*command, path, from, argc, argv);
}

// CLI11's stray arguments in the order they were given (it lists them last first).
std::string strays(const CLI::App& app) {
    std::vector<std::string> words;
    for (const auto* sub : app.get_subcommands()) {
        const auto left = sub->remaining(true);
        words.insert(words.end(), left.begin(), left.end());
    }
    if (words.empty()) {
        words = app.remaining(true);
    }
    std::string line;
    for (const auto& word : words) {
        line += (line.empty() ? "" : " ") + runner::printable(word);
    }
    return line;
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
        check_command(app, argc, argv);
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
    } catch (const CLI::ExtrasError& error) {
        const std::string words = strays(app);
        const bool one = words.find(' ') == std::string::npos;
        runner::say(words.empty()
                        ? one_line(error)
                        : std::string("the following ") +
                              (one ? "argument was" : "arguments were") +
                              " not expected: " + words + "; run with --help for more information");
        return 2;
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
