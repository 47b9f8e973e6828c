// Points, directions and the affine maps of nested Pose and Transform nodes.
#pragma once

#include <cmath>

#include "pucksim/world.hpp"

namespace pucksim {

inline Vec3 operator+(const Vec3& a, const Vec3& b) {
    return {a[0] + b[0], a[1] + b[1], a[2] + b[2]};
}

inline Vec3 operator*(double k, const Vec3& a) {
    return {k * a[0], k * a[1], k * a[2]};
}

inline double dot(const Vec3& a, const Vec3& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

inline double length(const Vec3& a) {
    return std::sqrt(dot(a, a));
}

// x' = linear x + offset; linear[j] is the image of the j-th axis.
struct Affine {
    Vec3 linear[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    Vec3 offset{0, 0, 0};

    Vec3 direction(const Vec3& d) const {
        return d[0] * linear[0] + d[1] * linear[1] + d[2] * linear[2];
    }
    Vec3 point(const Vec3& p) const { return direction(p) + offset; }
    // This map after `inner`: the pose of a child given in this one's frame.
    Affine operator*(const Affine& inner) const {
        Affine out;
        for (int j = 0; j < 3; ++j) {
            out.linear[j] = direction(inner.linear[j]);
        }
        out.offset = point(inner.offset);
        return out;
    }
};

// Translation, then rotation about a (not necessarily unit) axis, then scale, as a
// Transform node applies them to its children.
inline Affine pose_of(const Vec3& translation, const Vec3& axis, double angle,
                      const Vec3& scale = {1, 1, 1}) {
    // Brought near unit length first, so that the square of a tiny axis (0 0 1e-200)
    // does not vanish, nor that of a huge one overflow.
    const double largest =
        std::fmax(std::fabs(axis[0]), std::fmax(std::fabs(axis[1]), std::fabs(axis[2])));
    const Vec3 a{axis[0] / largest, axis[1] / largest, axis[2] / largest};
    const double n = length(a);
    const Vec3 k{a[0] / n, a[1] / n, a[2] / n};
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    Affine out;
    for (std::size_t j = 0; j < 3; ++j) {
        Vec3 e{0, 0, 0};
        e[j] = 1;
        // Rodrigues: e c + (k x e) s + k (k.e) (1 - c)
        const Vec3 cross{k[1] * e[2] - k[2] * e[1], k[2] * e[0] - k[0] * e[2],
                         k[0] * e[1] - k[1] * e[0]};
        out.linear[j] = scale[j] * (c * e + s * cross + (k[j] * (1 - c)) * k);
    }
    out.offset = translation;
    return out;
}

}  // namespace pucksim
