/*
 * Shrinks a page's data to text that can stand in the page. pack_bulk takes the values at given
 * pointers out of the JSON, turns their number arrays into whole-number differences with
 * pack_numbers, and sends the result through JSON text, gzip and base64. pack_trace works apart
 * from it: it splits lines into templates and numbers and looks for a log column that can stand
 * for each number. Where a value does not fit a packed form exactly, the plain form is kept.
 * Pictures share the same zlib routine, hooked into the PNG writer by a macro that must be defined
 * before the writer's header is included.
 */
#include "page/page_pack.hpp"

#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <map>

#include "common/runner_error.hpp"
#include "pucksim/portable.hpp"

namespace runner {
namespace {

// `bytes` deflated at `level`, wrapped as `windowBits` says: 15 zlib's wrapper, 15 + 16
// gzip's. Only deflate's own calls, which the lab's zlib has.
std::string deflated(std::string_view bytes, int level, int windowBits) {
    z_stream z{};
    if (deflateInit2(&z, level, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw RunnerError("cannot write the page: zlib would not start");
    }
    // deflateBound gives the most the packed bytes can take with these settings, so it is asked
    // after the init, and the single deflate call below with Z_FINISH has room to end the stream.
    std::string out(deflateBound(&z, static_cast<uLong>(bytes.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z.avail_in = static_cast<uInt>(bytes.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&z, Z_FINISH);
    // The buffer is cut from the bound to what was written; the stream is then ended before the
    // result is looked at, so zlib's memory is freed on failure too.
    out.resize(z.total_out);
    deflateEnd(&z);
    if (result != Z_STREAM_END) {
        throw RunnerError("cannot write the page: zlib could not pack its data");
    }
    return out;
}

// The PNG writer's deflate done by zlib, which packs far smaller than its own; null when it
// fails, as the writer takes it.
unsigned char* zlib_compress(unsigned char* data, int size, int* packedSize, int level) {
    try {
        const std::string packed = deflated(
            {reinterpret_cast<const char*>(data), static_cast<std::size_t>(size)}, level, 15);
        // The PNG writer releases this buffer with free, so it must come from malloc and not from
        // new or a string.
        auto* out = static_cast<unsigned char*>(std::malloc(packed.size()));
        if (out != nullptr) {
            std::copy(packed.begin(), packed.end(), out);
            *packedSize = static_cast<int>(packed.size());
        }
        return out;
    } catch (const RunnerError&) {
        // An exception passing through the writer would skip the freeing of its own buffers. Null
        // makes it return 0 instead, which png() turns back into a RunnerError.
        return nullptr;
    }
}

}  // namespace
}  // namespace runner

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#define STBI_WRITE_NO_STDIO
// Named with its namespace, as the header is included outside of any; zlib_compress has to be
// declared above for the writer's code to compile.
#define STBIW_ZLIB_COMPRESS runner::zlib_compress
#include <stb/stb_image_write.h>

namespace runner {
namespace {

using nlohmann::json;

constexpr int mostDecimals = 9;
constexpr double exactLimit = 9007199254740992.0;  // 2^53: a double holds every integer below

// The fewest decimals d at which v is n / 10^d for a whole n, read back exactly; -1: none.
int decimals_of(double v) {
    // For 0.25, d = 0 gives 0 and d = 1 gives 2 / 10, neither reading back; d = 2 gives 25 / 100,
    // which does, so the answer is 2.
    double scale = 1;
    for (int d = 0; d <= mostDecimals; ++d, scale *= 10) {
        const double n = std::nearbyint(v * scale);
        // Negative zero is refused because the whole number 0 would lose its sign. NaN and the
        // infinities fail the comparison with the limit and end in -1.
        if (std::abs(n) < exactLimit && n / scale == v && !(v == 0 && std::signbit(v))) {
            return d;
        }
    }
    return -1;
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// A number of a trace line: digits, a point and digits, a minus before; not part of a
// name (the 1 of inL1) or of another number.
std::size_t number_end(std::string_view line, std::size_t at) {
    // Returns the end of the number starting at `at`, or `at` itself when none starts there. `at`
    // must lie inside the line. The character before decides first, so the scan cannot pick up a
    // number halfway through a word or another number.
    if (at > 0) {
        const char before = line[at - 1];
        if (std::isalnum(static_cast<unsigned char>(before)) != 0 || before == '_' ||
            before == '.' || before == '-') {
            return at;
        }
    }
    std::size_t i = at + (line[at] == '-' ? 1 : 0);
    const std::size_t digits = i;
    while (i < line.size() && is_digit(line[i])) {
        ++i;
    }
    if (i == digits) {
        return at;
    }
    // A point belongs to the number only with a digit after it.
    if (i + 1 < line.size() && line[i] == '.' && is_digit(line[i + 1])) {
        for (++i; i < line.size() && is_digit(line[i]);) {
            ++i;
        }
    }
    // What follows can still undo the match: "1e5" and "1.2.3" are left as text as a whole, since
    // their later digits are refused for the character before them.
    const bool nameAfter =
        i < line.size() && (std::isalpha(static_cast<unsigned char>(line[i])) != 0 ||
                            line[i] == '_' || line[i] == '.');
    return nameAfter ? at : i;
}

// Pieces and numbers alternate, a piece first and last: "t=1.5 v=-2" gives the pieces "t=", " v="
// and an empty one, and the numbers "1.5" and "-2". The numbers are views into the line, which
// must outlive the Split.
struct Split {
    std::vector<std::string> pieces;  // one more than the numbers
    std::vector<std::string_view> numbers;
};

Split split_line(std::string_view line) {
    Split s;
    std::string piece;
    for (std::size_t i = 0; i < line.size();) {
        const std::size_t end = number_end(line, i);
        if (end > i) {
            s.pieces.push_back(piece);
            piece.clear();
            s.numbers.push_back(line.substr(i, end - i));
            i = end;
        } else {
            piece += line[i++];
        }
    }
    // Pushed even when empty, which keeps the pieces one more than the numbers.
    s.pieces.push_back(piece);
    return s;
}

// Whether JavaScript's v.toFixed(d) writes `text` (d its decimals): v is the double
// nearest to it, far from a tie, and the text is written as toFixed writes.
bool written_as(std::string_view text, double v) {
    double read = 0;
    const auto [end, error] =
        pucksim::portable::from_chars(text.data(), text.data() + text.size(), read);
    // The whole text must be read and give the very same double; a value merely close to it does
    // not count.
    if (error != std::errc() || end != text.data() + text.size() || read != v ||
        (v == 0 && std::signbit(v))) {
        return false;
    }
    // Skips the minus, so that the test for a needless zero sees the first digit: "007" and "-01"
    // are refused, while "0.7" passes because a point follows its zero.
    const std::size_t digits = text[0] == '-' ? 1 : 0;
    const bool leadingZero =
        text.size() > digits + 1 && text[digits] == '0' && is_digit(text[digits + 1]);
    return std::abs(v) < 1e9 && !leadingZero && !(text[0] == '-' && v == 0);
}

// The texts are kept for each line even while columns remain, because a later line can strike out
// the last column, and then the texts are what is left to write.
struct Slot {
    std::vector<std::string> candidates;  // columns it has been the value of on every line
    json texts = json::array();
};

// `started` tells a template's first line from one where a slot has run out of columns. Without it
// an emptied list would be filled again from a later line alone.
struct Template {
    std::vector<std::string> pieces;
    std::vector<Slot> slots;
    bool started = false;
};

// Narrows slot `slot`'s columns to those whose row `row` is `text`.
void narrow(Slot& slot, bool first, std::string_view text, std::size_t row,
            const std::map<std::string, const json*>& columns) {
    if (first) {
        // The first line takes in each column that matches; later lines can only strike some out.
        // The map is walked in name order, so the candidates stand in that order too.
        for (const auto& [name, values] : columns) {
            if (row < values->size() && (*values)[row].is_number() &&
                written_as(text, (*values)[row].get<double>())) {
                slot.candidates.push_back(name);
            }
        }
        return;
    }
    // A row past a column's end, or one that holds null, rules the column out just as a different
    // value does.
    std::erase_if(slot.candidates, [&](const std::string& name) {
        const json& values = *columns.at(name);
        return row >= values.size() || !values[row].is_number() ||
               !written_as(text, values[row].get<double>());
    });
}

json slots_json(const Template& t) {
    json slots = json::array();
    for (const auto& slot : t.slots) {
        if (!slot.candidates.empty()) {
            std::size_t decimals = 0;
            const std::string& first = slot.texts[0].get_ref<const std::string&>();
            if (const auto point = first.find('.'); point != std::string::npos) {
                decimals = first.size() - point - 1;
            }
            // Each column left has matched on all lines of the template, so any would serve; the
            // first by name is taken, which keeps the output the same from run to run.
            slots.push_back({{"column", slot.candidates.front()}, {"decimals", decimals}});
        } else {
            slots.push_back({{"texts", slot.texts}});
        }
    }
    return slots;
}

}  // namespace

// An estimate: 2 for the brackets, a comma for each element, and 3 more with each key for its
// quotes and colon. Numbers, booleans and nulls count as 10, and escapes in strings are not
// counted. {"a":"bc"} comes to 2 + 4 + 1 + 4 = 11, against 10 as written.
std::size_t json_size(const json& value) {
    switch (value.type()) {
        case json::value_t::array:
        case json::value_t::object: {
            std::size_t size = 2;
            for (auto it = value.begin(); it != value.end(); ++it) {
                size += json_size(*it) + 1 + (value.is_object() ? it.key().size() + 3 : 0);
            }
            return size;
        }
        case json::value_t::string:
            return value.get_ref<const std::string&>().size() + 2;
        default:
            return 10;
    }
}

// Two passes: the first finds the decimals that all the numbers need, the second writes the
// differences at that scale. [0.5, null, 0.75] needs 2 decimals, so it is 50, null, 75 and becomes
// fixed 2, deltas [50, 0, 25], nulls [1, 1].
json pack_numbers(const json& values) {
    if (!values.is_array() || values.empty()) {
        return values;
    }
    int decimals = 0;
    bool numbers = false;
    for (const auto& v : values) {
        if (v.is_null()) {
            continue;
        }
        // One element that is neither null nor a number with a short decimal form leaves the whole
        // array unpacked.
        const int d = v.is_number() ? decimals_of(v.get<double>()) : -1;
        if (d < 0) {
            return values;
        }
        decimals = std::max(decimals, d);
        numbers = true;
    }
    // An array of nulls alone has no scale to pack by and stays as it is.
    if (!numbers) {
        return values;
    }
    const double scale = std::pow(10.0, decimals);
    json deltas = json::array();
    std::vector<std::size_t> nulls;
    // Starts at 0, so the first difference is the first number itself.
    std::int64_t last = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
        const json& v = values[i];
        // A null is the value before it again, its place kept apart: a sensor not enabled
        // through a long run costs a run of zeros.
        if (v.is_null()) {
            // True when the last run of nulls ends just before i, which then lengthens it: after a
            // null at 4 the pair is 4, 1, and a null at 5 makes it 4, 2.
            if (!nulls.empty() && nulls[nulls.size() - 2] + nulls.back() == i) {
                ++nulls.back();
            } else {
                nulls.insert(nulls.end(), {i, 1});
            }
            // `last` is left alone, so the next number's difference is taken from the last real
            // number.
            deltas.push_back(0);
            continue;
        }
        const double n = std::nearbyint(v.get<double>() * scale);
        // The first pass tried each number at its own fewest decimals; at the common scale it has
        // to read back exactly as well, or nothing is packed.
        if (n / scale != v.get<double>()) {
            return values;
        }
        const auto whole = static_cast<std::int64_t>(n);
        deltas.push_back(whole - last);
        last = whole;
    }
    json packed = {{"fixed", decimals}, {"deltas", deltas}};
    if (!nulls.empty()) {
        packed["nulls"] = nulls;
    }
    return packed;
}

// `columns` must be an object and is held by pointer, not copied. Lines that share the text
// between their numbers share a template, and a template's slots are narrowed line by line as the
// rows go by, so whether a column can stand for a number is settled only after the last row.
json pack_trace(const std::vector<std::string>& steps, const json& columns) {
    std::map<std::string, const json*> byName;
    for (auto it = columns.begin(); it != columns.end(); ++it) {
        byName[it.key()] = &it.value();
    }
    std::vector<Template> templates;
    std::map<std::string, std::size_t> index;
    json which = json::array();
    for (std::size_t row = 0; row < steps.size(); ++row) {
        const Split s = split_line(steps[row]);
        std::string key;
        for (const auto& p : s.pieces) {
            // The separator keeps the joints between pieces in the key. Without it "a1b" and "ab"
            // would both give "ab", though one has a number and the other has none.
            key += p + '\x1f';
        }
        // The size before the push is the index the new template will get; for a known key
        // try_emplace leaves the old index in place.
        const auto [at, added] = index.try_emplace(key, templates.size());
        if (added) {
            templates.push_back({s.pieces, std::vector<Slot>(s.numbers.size()), false});
        }
        // Taken after the push, which may move the templates in memory. An equal key means equally
        // many pieces, hence as many slots as this line has numbers.
        Template& t = templates[at->second];
        which.push_back(at->second);
        for (std::size_t k = 0; k < s.numbers.size(); ++k) {
            narrow(t.slots[k], !t.started, s.numbers[k], row, byName);
            t.slots[k].texts.push_back(std::string(s.numbers[k]));
        }
        // Set after the loop, so that all slots of the first line are filled and not narrowed.
        t.started = true;
    }
    json pieces = json::array();
    json slots = json::array();
    for (const auto& t : templates) {
        pieces.push_back(t.pieces);
        slots.push_back(slots_json(t));
    }
    return {{"count", steps.size()}, {"templates", pieces}, {"template", which}, {"slots", slots}};
}

PackedData pack_bulk(json data, const std::vector<std::string>& pointers) {
    json bulk = json::object();
    json moved = json::array();
    // The lambda is handed itself as `self`, since it has no name of its own to recurse by.
    const auto packed = [](const json& value, const auto& self) -> json {
        if (value.is_array() && !value.empty() &&
            (value.front().is_number() || value.front().is_null())) {
            json numbers = pack_numbers(value);
            // An array that starts with a number is done here, packed or not. One that starts with
            // null and did not pack may hold arrays further on, as [null, [1, 2]] does, so it goes
            // on to be walked element by element.
            if (numbers.is_object() || value.front().is_number()) {
                return numbers;
            }
        }
        if (value.is_structured()) {
            json out = value.is_object() ? json::object() : json::array();
            for (auto it = value.begin(); it != value.end(); ++it) {
                if (value.is_object()) {
                    out[it.key()] = self(it.value(), self);
                } else {
                    out.push_back(self(it.value(), self));
                }
            }
            return out;
        }
        return value;
    };
    for (const auto& p : pointers) {
        const json::json_pointer at(p);
        if (!data.contains(at)) {
            continue;
        }
        bulk[p] = packed(data[at], packed);
        // The place stays, holding null, so other pointers into the same array keep their meaning.
        // A pointer must be listed once: a second pass would find this null and store it over the
        // packed value.
        data[at] = nullptr;
        moved.push_back(p);
    }
    // With nothing moved the data goes back without a "packed" entry, and the empty bulk says the
    // same.
    if (moved.empty()) {
        return {std::move(data), ""};
    }
    data["packed"] = moved;
    return {std::move(data),
            base64(gzip(bulk.dump(-1, ' ', false, json::error_handler_t::replace)))};
}

std::string gzip(std::string_view bytes) {
    // Level 2: nearly the size of the default level in a sixth of its time. 15 bits of window,
    // and 16 more for a gzip header, as DecompressionStream("gzip") reads.
    return deflated(bytes, 2, 15 + 16);
}

std::string png(const std::vector<unsigned char>& rgba, int width, int height) {
    // Signs are checked first, as a negative size would turn into a huge one when cast; the
    // product is taken in size_t, where it has more room than in int.
    if (width <= 0 || height <= 0 ||
        rgba.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4) {
        throw RunnerError("cannot write the page: a picture of " + std::to_string(rgba.size()) +
                          " bytes is not " + std::to_string(width) + " x " +
                          std::to_string(height) + " pixels");
    }
    std::string out;
    // It captures nothing, so it can be passed as the plain function pointer the writer wants; the
    // string reaches it through `to`.
    const auto append = [](void* to, void* bytes, int size) {
        static_cast<std::string*>(to)->append(static_cast<const char*>(bytes),
                                              static_cast<std::size_t>(size));
    };
    if (stbi_write_png_to_func(append, &out, width, height, 4, rgba.data(), width * 4) == 0) {
        throw RunnerError("cannot write the page: zlib could not pack a picture");
    }
    return out;
}

std::string base64(std::string_view bytes) {
    static constexpr char digits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // The exact length: four characters for each three bytes begun, so 2 bytes take 4 and 4 bytes
    // take 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const auto at = [&](std::size_t k) {
            // Goes by way of unsigned char, because a negative char would spread its sign over the
            // upper bits. Past the end it gives 0, and the "=" below marks those places.
            return k < bytes.size() ? static_cast<unsigned>(static_cast<unsigned char>(bytes[k]))
                                    : 0U;
        };
        // Three bytes make 24 bits, read off six at a time: "Hi" is 0x486900, giving 18, 6 and 36,
        // so "SGk" and then one "=".
        const unsigned n = at(i) << 16 | at(i + 1) << 8 | at(i + 2);
        out += digits[n >> 18 & 63];
        out += digits[n >> 12 & 63];
        out += i + 1 < bytes.size() ? digits[n >> 6 & 63] : '=';
        out += i + 2 < bytes.size() ? digits[n & 63] : '=';
    }
    return out;
}

}  // namespace runner
