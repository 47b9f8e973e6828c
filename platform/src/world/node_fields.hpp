// Typed reading of a node's fields, with the message a malformed one gets.
#pragma once

#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>

#include "space.hpp"
#include "world_syntax.hpp"

namespace pucksim {

// Reads a node's fields by name and type. An absent field leaves the caller's default standing,
// and a malformed one ends in fail_at, with the node's type and the field in the message. The
// readers build on one another: size on number, number on numbers, numbers on typed. The only
// state is the file's name, so calls may come in any order.
class FieldReader {
  public:
    explicit FieldReader(std::string_view fileName) : fileName_(fileName) {}

    std::string_view file_name() const { return fileName_; }

    // Does not return, so the code after a failed check may take the value as good.
    [[noreturn]] void fail_at(Position at, const std::string& what) const {
        fail(fileName_, at, what);
    }

    // The field's value when it is a T, null when it is absent.
    template <class T>
    const T* typed(const Node& node, std::string_view name, const char* what) const {
        // A null result means absent and nothing else: a value of the wrong type fails below
        // instead.
        const Field* field = node.field(name);
        if (field == nullptr) {
            return nullptr;
        }
        const T* value = std::get_if<T>(&field->value.data);
        if (value == nullptr) {
            fail_at(field->value.at, node.type + "." + std::string(name) + ": expected " + what);
        }
        return value;
    }

    // Writes `out` only when the field is there, so callers fill it with their defaults first.
    template <std::size_t n>
    void numbers(const Node& node, std::string_view name, std::array<double, n>& out,
                 const char* what) const {
        const auto* values = typed<std::vector<double>>(node, name, what);
        if (values == nullptr) {
            return;
        }
        const Position at = node.field(name)->value.at;
        if (values->size() != n) {
            fail_at(at, node.type + "." + std::string(name) + ": expected " + what + ", found " +
                            std::to_string(values->size()) + " number" +
                            (values->size() == 1 ? "" : "s"));
        }
        for (std::size_t i = 0; i < n; ++i) {
            // nan and inf are doubles too, so the type check alone would let them through.
            if (!std::isfinite((*values)[i])) {
                fail_at(at, node.type + "." + std::string(name) + ": expected finite numbers");
            }
            out[i] = (*values)[i];
        }
    }

    // A number of at least `low`.
    double number(const Node& node, std::string_view name, double fallback, double low,
                  const char* what) const {
        // The fallback must itself be at least `low`: with the field absent, the failure below
        // would look up the position of a field that is not there.
        std::array<double, 1> out{fallback};
        numbers(node, name, out, what);
        if (!(out[0] >= low)) {
            fail_at(node.field(name)->value.at,
                    node.type + "." + std::string(name) + ": expected " + what);
        }
        return out[0];
    }

    // A number greater than 0.
    double size(const Node& node, std::string_view name, double fallback) const {
        const double value = number(node, name, fallback, 0.0, "a size greater than 0");
        // The bound in number is inclusive, so a written 0 gets past it and is refused here.
        if (value == 0.0) {
            fail_at(node.field(name)->value.at,
                    node.type + "." + std::string(name) + ": expected a size greater than 0");
        }
        return value;
    }

    // Three numbers greater than 0.
    Vec3 sizes(const Node& node, std::string_view name, const Vec3& fallback) const {
        Vec3 out = fallback;
        numbers(node, name, out, "3 numbers");
        if (!(out[0] > 0.0 && out[1] > 0.0 && out[2] > 0.0)) {
            fail_at(node.field(name)->value.at,
                    node.type + "." + std::string(name) + ": expected three sizes greater than 0");
        }
        return out;
    }

    int whole(const Node& node, std::string_view name, int fallback, double low,
              const char* what) const {
        const double value = number(node, name, fallback, low, what);
        // 2.5 fails the floor test. The upper bound is the largest 32-bit int, and it must be
        // checked before the cast, which is undefined for a value out of range.
        if (value != std::floor(value) || value > 2147483647.0) {
            fail_at(node.field(name)->value.at,
                    node.type + "." + std::string(name) + ": expected " + what);
        }
        return static_cast<int>(value);
    }

    bool boolean(const Node& node, std::string_view name, bool fallback) const {
        const bool* value = typed<bool>(node, name, "TRUE or FALSE");
        return value != nullptr ? *value : fallback;
    }

    // Absent and empty stay apart: a field written as "" gives a string of length 0, not nullopt.
    std::optional<std::string> text(const Node& node, std::string_view name) const {
        const std::string* value = typed<std::string>(node, name, "a quoted string");
        return value != nullptr ? std::optional<std::string>(*value) : std::nullopt;
    }

    // The node's own translation, rotation and (for a Transform) scale.
    Affine local_pose(const Node& node, const Vec3& defaultTranslation = {0, 0, 0}) const {
        Vec3 translation = defaultTranslation;
        numbers(node, "translation", translation, "3 numbers");
        std::array<double, 4> r{0.0, 0.0, 1.0, 0.0};
        numbers(node, "rotation", r, "4 numbers: an axis and an angle in radians");
        // Such an axis gives no direction to turn about. The default is 0 0 1, so a zero axis
        // means the field is there to be pointed at.
        if (r[0] == 0.0 && r[1] == 0.0 && r[2] == 0.0) {
            fail_at(node.field("rotation")->value.at,
                    node.type + ".rotation: expected an axis that is not 0 0 0");
        }
        Vec3 scale{1, 1, 1};
        if (node.type == "Transform") {
            numbers(node, "scale", scale, "3 numbers");
            // Negative factors pass and mirror the node; only 0, which would flatten it, is
            // refused.
            if (scale[0] == 0.0 || scale[1] == 0.0 || scale[2] == 0.0) {
                fail_at(node.field("scale")->value.at,
                        "Transform.scale: expected three numbers that are not 0");
            }
        }
        return pose_of(translation, {r[0], r[1], r[2]}, r[3], scale);
    }

  private:
    // A view, so the name's text must outlive the reader.
    std::string_view fileName_;
};

}  // namespace pucksim
