// The PNG pictures of a run, drawn in one Octave session: every figure its log draws
// (the log run as it is) and the arena picture.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace runner {

struct Rendered {
    std::vector<std::filesystem::path> figures;  // figureN.png, in order
    bool arena = false;                          // arena.png was drawn
    std::string logError;  // why the log drew nothing, as Octave says it; empty if it drew
};

struct RenderJob {
    std::filesystem::path directory;  // where the log and the arena script are
    std::string log;                  // the log's file name; empty: none
    std::string arenaScript;          // the arena script's file name; empty: none
};

// Draws what `job` asks for; `drawing` is told each picture as it is begun. Throws
// RunnerError when Octave is missing or the session fails as a whole.
Rendered render(const RenderJob& job,
                const std::function<void(const std::string& picture)>& drawing = {});

// `text` as an Octave single-quoted string literal.
std::string octave_string(const std::string& text);

}  // namespace runner
