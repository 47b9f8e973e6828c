/*
 * Runs generated Octave code as a child process and turns what it prints into a LogShape. run_log
 * builds a short program that sources the log and prints marked lines, run_octave puts quiet,
 * headless settings in front and hands it to run_program, and run_log reads the marks back from
 * standard output.
 */
#include "octave.hpp"

#include <sstream>

namespace testing_support {

ProgramResult run_octave(const std::filesystem::path& directory, const std::string& code) {
    const std::string prelude =
        "warning('off', 'all'); graphics_toolkit('gnuplot'); "
        "set(0, 'defaultfigurevisible', 'off'); ";
    return run_program(
        ProgramRun{"/usr/bin/octave-cli",
                   {"--no-gui", "--norc", "--quiet", "--no-history", "--eval", prelude + code},
                   directory,
                   {}});
}

LogShape run_log(const std::filesystem::path& directory, const std::string& log,
                 const std::string& matrix, const std::vector<std::string>& variables) {
    std::string code = "try; source('" + log +
                       "'); catch e; disp(['FAILED: ' e.message]); "
                       "exit(3); end; printf('shape %d %d\\n', rows(" +
                       matrix + "), columns(" + matrix + "));";
    // A variable the log did not define still prints a line, so lengths keeps one entry per name,
    // in the order asked.
    for (const auto& name : variables) {
        code += " if exist('" + name + "', 'var'); printf('numel %d\\n', numel(" + name +
                ")); else; printf('numel -1\\n'); end;";
    }
    code += " close all;";
    const auto result = run_octave(directory, code);
    LogShape shape;
    std::istringstream out(result.out);
    for (std::string word; out >> word;) {
        if (word == "shape") {
            out >> shape.rows >> shape.columns;
        } else if (word == "numel") {
            long length = 0;
            out >> length;
            shape.lengths.push_back(length);
        }
    }
    // rows stays -1 unless a shape line arrived, so exit status 0 alone does not count as having
    // run.
    shape.ran = result.exitStatus == 0 && shape.rows >= 0;
    if (!shape.ran) {
        shape.error = result.out + result.err;
    }
    return shape;
}

}  // namespace testing_support
