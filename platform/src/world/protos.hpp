// PROTO files of the world's own: an EXTERNPROTO with a local path (relative to the file
// that declares it), or NAME.proto in the project's protos folder (the world file's
// folder's ../protos). Each instance is replaced by its PROTO's body, its IS fields given
// the instance's values or the interface's defaults and its template (JavaScript between
// %< and >%) evaluated, so that the reader sees the nodes as if written in place. The
// simulator's library PROTOs (a URL such as webots://...) are left as they are.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "world_syntax.hpp"

namespace pucksim {

// Said about a line of the world file, while the run goes on: that `node` (a type, or a
// type and field, "MyWall.sise") is not modelled and what that `meaning` is for the run
// ("is not modelled: ..."), for each instance; or, with `node` empty, something else, once.
using ProtoWarning =
    std::function<void(int line, const std::string& node, const std::string& meaning)>;

// Bounds of what the PROTOs of one world may make.
inline constexpr int deepestProtoNesting = 16;
inline constexpr std::size_t mostExpandedItems = 250'000;
// How long one template may run, in milliseconds.
inline constexpr int longestTemplateMs = 5000;

class ProtoExpansion {
  public:
    // Expands every instance of a PROTO of the world's own, at any depth. Throws
    // InputError for a PROTO file that is malformed, too large, nested too deeply or that
    // holds itself, and for an instance's field of the wrong type; a template that fails
    // (or that no JavaScript engine can run) is warned about and its node left out.
    ProtoExpansion(const SyntaxTree& parsed, std::string_view worldFile, ProtoWarning warn);
    // While fields_read() notes the fields asked, those asked of the copies made here
    // are noted on the world's own nodes they stand for.
    ~ProtoExpansion();
    ProtoExpansion(const ProtoExpansion&) = delete;
    ProtoExpansion& operator=(const ProtoExpansion&) = delete;

    // The world as the reader is to read it: the parsed tree itself where nothing is
    // expanded.
    const SyntaxTree& tree() const;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace pucksim
