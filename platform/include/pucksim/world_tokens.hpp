// A world file's tokens as the platform's reader tells them apart, each with the bytes it
// takes in the text: for a tool that edits the text where the reader would read it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace pucksim {

struct WorldToken {
    enum class Kind { word, number, string, openBrace, closeBrace, openBracket, closeBracket, end };
    Kind kind = Kind::end;
    std::string text;       // a word or a number as spelt; a string without quotes and escapes
    std::size_t begin = 0;  // its bytes in the text given, [begin, end)
    std::size_t end = 0;
    int line = 1;
    int column = 1;
};

// A whole world file, its header line first, or a field's value alone.
enum class WorldText { file, value };

// The tokens of `text` (blanks, commas and comments between them skipped), the last one of
// kind end. Throws InputError naming `fileName`, the line and the column where the reader
// refuses a token: a missing header, a character no token begins with, a string never
// closed, a number it does not take.
std::vector<WorldToken> world_tokens(std::string_view text, std::string_view fileName,
                                     WorldText kind = WorldText::file);

}  // namespace pucksim
