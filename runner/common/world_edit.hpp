// A field of one node of a world file set to a value, as a text edit of the file: the
// node found by its DEF name or as the one node of its type, the field's value replaced in
// that node's braces (or the field added there), so that everything else in the file stays
// as its author wrote it. What `sweep --vary` and `run --set` do to a world.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace runner {

// NODE.FIELD=VALUE, as --set and --vary give it.
struct FieldSetting {
    std::string node;   // a DEF name, or the type of a node that occurs once
    std::string field;  // of that node
    std::string value;  // in the world file's syntax: "0.5 0.2 0.03", "TRUE", "\"ENU\""
};

// "NODE.FIELD=TEXT" split; throws UsageError naming `option` ("--set") and the text.
FieldSetting field_setting(const std::string& option, const std::string& text);

// `text` (of the world file `fileName`) with the setting made. Throws UsageError naming
// `shown` (the option as given) and what was found: no such node, one that occurs more
// than once, a field the node does not have, a value that is not one value of the syntax.
// Whether the reader takes the value is for it to say, when it loads the edited text.
std::string set_field(std::string_view text, const std::string& fileName,
                      const FieldSetting& setting, const std::string& shown);

// The values of a --vary: VALUE,VALUE,... split at the commas outside strings and
// brackets, or A..B:N, N numbers from A to B, ends included. Throws UsageError beginning
// with `shown` (the option as given).
std::vector<std::string> varied_values(const std::string& shown, const std::string& text);

}  // namespace runner
