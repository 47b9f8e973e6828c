// The JavaScript engine that evaluates PROTO templates: Node.js, in a process of its own
// started at the first template of a read and ended with it. Each program runs in a
// fresh context (no require, no process, no file system) for at most longestTemplateMs;
// results are kept by the program's text, so that the same template with the same fields
// is evaluated once in a process.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace pucksim {

struct TemplateRun {
    enum Status {
        ok,        // `text` is the program's completion value, as a string
        failed,    // the program threw (or did not parse): `text` says what, `line` where
        no_engine  // no engine could run it: `text` says why
    } status = no_engine;
    std::string text;
    int line = 0;  // of the program, where the engine names one; 0 where it does not
    std::vector<std::string> said;  // through its console, as the models report bad values
};

class TemplateEngine {
  public:
    TemplateEngine();
    ~TemplateEngine();  // ends the engine's process
    TemplateEngine(const TemplateEngine&) = delete;
    TemplateEngine& operator=(const TemplateEngine&) = delete;

    // Runs `program`, named `file` in the engine's messages; a completion value longer
    // than `mostBytes` fails.
    TemplateRun run(const std::string& program, const std::string& file, std::size_t mostBytes,
                    int timeoutMs);

  private:
    struct Process;
    std::unique_ptr<Process> process_;
    std::string broken_;  // why the engine cannot run anything more, once it cannot
};

}  // namespace pucksim
