/*
 * Draws what a robot's camera sees of the floor, the prisms and the sky into a BGRA image, and
 * turns such images into rows of text and back. The constructor brings the world's lit lamps into
 * floor plan axes and works out what can be known before a frame. render then skips an unchanged
 * view, or draws column by column for a level camera and ray by ray for a tilted one; both find
 * the nearest thing beyond the near plane, colour it through shade or floor_color, and store it
 * with put. The last view and the working lists stay in the object between frames, so one camera's
 * calls must not overlap. frames_row and read_frames_file are two ends of one format and must
 * change together.
 */
#include "camera_view.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <sstream>

#include "input_text.hpp"
#include "pucksim/input_error.hpp"

namespace pucksim {
namespace {

// A distance not reached: being infinite, it loses each comparison with a real one.
constexpr double never = std::numeric_limits<double>::infinity();
// Farther than any place of a world: a level ray ends there.
constexpr double farthestSight = 4 * farthestPlace;
constexpr Vec3 white{1.0, 1.0, 1.0};

// Gives the two floor plan coordinates and then the height. Directions pass through it as well as
// places, so it relies on a change of axes that adds no offset.
Vec3 on_plane(const Vec3& p, Frame frame) {
    const PlanePoint at = to_plane(p, frame);
    return {at.u, at.v, height_of(p, frame)};
}

double dot(const Vec3& a, const Vec3& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// A vector of no length comes back as it is, which avoids dividing zero by zero.
Vec3 unit(const Vec3& v) {
    const double n = std::sqrt(dot(v, v));
    return n > 0.0 ? Vec3{v[0] / n, v[1] / n, v[2] / n} : v;
}

// Adding 0.5 rounds to the nearest byte: 0.5 becomes 128. The clamp comes first, so that 1.0 gives
// 255.5, cut to 255, and does not overflow.
unsigned char byte_of(double channel) {
    return static_cast<unsigned char>(std::clamp(channel, 0.0, 1.0) * 255.0 + 0.5);
}

// The rotation is an axis and an angle. It keeps the camera level when the angle is zero, whatever
// the axis, or when the axis has no part in the floor plan. The test is exact, so the least tilt
// sends the camera to rays().
bool turned_about_up(const std::array<double, 4>& r) {
    return r[3] == 0.0 || (r[0] == 0.0 && r[1] == 0.0);
}

}  // namespace

// The order of the steps matters: everywhereAlike_ and floorLight_ are worked out from the
// finished lamps_, and the plain floor's colour from floorLight_. The yaw takes its sign from the
// axis: an angle of 0.5 about an axis pointing down is a yaw of -0.5.
CameraView::CameraView(const WorldDescription& world, const CameraFields& fields, double baseHeight)
    : world_(world),
      floors_(world),
      fields_(fields),
      floor_(baseHeight),
      level_(turned_about_up(fields.rotation)),
      yaw_(fields.rotation[2] < 0.0 ? -fields.rotation[3] : fields.rotation[3]) {
    const Frame f = world.frame;
    for (const PointLight& l : world.pointLights) {
        // A lamp that is off is left out altogether, so its ambient part is gone too.
        if (l.on) {
            lamps_.push_back({Lamp::Kind::point,
                              on_plane(l.location, f),
                              {},
                              l.color,
                              l.intensity,
                              l.ambientIntensity,
                              l.attenuation,
                              0.0,
                              0.0});
        }
    }
    for (const SpotLight& l : world.spotLights) {
        if (l.on) {
            lamps_.push_back({Lamp::Kind::spot, on_plane(l.location, f),
                              unit(on_plane(l.direction, f)), l.color, l.intensity,
                              l.ambientIntensity, l.attenuation, l.beamWidth, l.cutOffAngle});
        }
    }
    for (const DirectionalLight& l : world.directionalLights) {
        if (l.on) {
            // A directional lamp has no place, fading or cone; light_at reads none of these for
            // its kind.
            lamps_.push_back({Lamp::Kind::directional,
                              {},
                              unit(on_plane(l.direction, f)),
                              l.color,
                              l.intensity,
                              l.ambientIntensity,
                              {1.0, 0.0, 0.0},
                              0.0,
                              0.0});
        }
    }
    // True of an empty list as well, which holds: without lamps the light is zero everywhere.
    everywhereAlike_ = std::all_of(lamps_.begin(), lamps_.end(),
                                   [](const Lamp& l) { return l.kind == Lamp::Kind::directional; });
    // Taken at one point, so it stands for the whole floor just when everywhereAlike_ is true;
    // floor_color checks that before using it.
    floorLight_ = light_at({0, 0, floor_}, {0, 0, 1});
    // One rectangular floor of one colour, lit alike all over, is that colour wherever it is.
    if (world.grounds.size() == 1 && everywhereAlike_) {
        // A second ground could overlap the first, and a texture would vary the colour, so either
        // leaves the lookup to floors_. A wholly transparent floor is left out because it shows
        // the sky.
        const Ground& g = world.grounds.front();
        if (!g.texture && g.outline.shape == Outline::Shape::rectangle &&
            g.surface.transparency < 1.0) {
            const Vec3& c = g.surface.color;
            plain_ =
                PlainFloor{g.outline.centre,
                           std::cos(g.outline.yaw),
                           std::sin(g.outline.yaw),
                           g.outline.halfLength,
                           g.outline.halfWidth,
                           {c[0] * floorLight_[0], c[1] * floorLight_[1], c[2] * floorLight_[2]}};
        }
    }
}

Vec3 CameraView::shade(const Vec3& color, const Vec3& at, const Vec3& normal) const {
    const Vec3 light = light_at(at, normal);
    return {color[0] * light[0], color[1] * light[1], color[2] * light[2]};
}

// Each channel's light on a face at `at` turned to `normal`, held to 1.
Vec3 CameraView::light_at(const Vec3& at, const Vec3& normal) const {
    Vec3 light{0.0, 0.0, 0.0};
    for (const Lamp& lamp : lamps_) {
        // Points from the face to the lamp, hence against the lamp's direction. Point and spot
        // lamps replace it below.
        Vec3 toward{-lamp.direction[0], -lamp.direction[1], -lamp.direction[2]};
        double reach = 1.0;
        if (lamp.kind != Lamp::Kind::directional) {
            const Vec3 d{lamp.location[0] - at[0], lamp.location[1] - at[1],
                         lamp.location[2] - at[2]};
            const double distance = std::sqrt(dot(d, d));
            // At the lamp's very place there is no direction to it; taking the normal counts the
            // face as fully lit and avoids a division by zero.
            toward =
                distance > 0.0 ? Vec3{d[0] / distance, d[1] / distance, d[2] / distance} : normal;
            const Vec3& a = lamp.attenuation;
            // Held to at least 1, the divisor can dim the light but not strengthen it, nor be
            // zero. With an attenuation of (0, 0, 1), 2 m gives a reach of 1/4, and 0.5 m gives 1
            // rather than 4.
            reach = 1.0 / std::max(a[0] + a[1] * distance + a[2] * distance * distance, 1.0);
            if (lamp.kind == Lamp::Kind::spot) {
                // The angle between the spot's axis and the line from lamp to face. Rounding can
                // push the cosine just past 1, where acos would give NaN; the clamp prevents that.
                const double off = std::acos(std::clamp(-dot(toward, lamp.direction), -1.0, 1.0));
                if (off >= lamp.cutOff) {
                    reach = 0.0;
                } else if (off > lamp.beamWidth) {
                    // Fades linearly from the beam's edge to the cut-off: with a beam width of 0.5
                    // and a cut-off of 1.0, an angle of 0.75 keeps half. The divisor is above zero
                    // here, as the angle lies between the two.
                    reach *= (lamp.cutOff - off) / (lamp.cutOff - lamp.beamWidth);
                }
            }
        }
        const double facing = std::max(0.0, dot(normal, toward));
        // The ambient part depends on neither angle nor distance, so a face turned away or outside
        // a spot's cone still gets it. Ambient 0.2 with intensity 1, facing 0.5 and reach 0.5
        // makes 0.45.
        const double amount = lamp.ambient + lamp.intensity * facing * reach;
        for (std::size_t c = 0; c < 3; ++c) {
            light[c] += lamp.color[c] * amount;
        }
    }
    return {std::min(light[0], 1.0), std::min(light[1], 1.0), std::min(light[2], 1.0)};
}

// The floor as the ground sensors read it, lit from above; the sky where there is none.
Vec3 CameraView::floor_color(PlanePoint at) const {
    // The offset from the centre is turned back by the floor's yaw into the rectangle's own axes,
    // then compared with its half sides. At a yaw of a quarter turn, c is 0 and s is 1, so an
    // offset along v is measured against halfLength.
    if (plain_) {
        const double du = at.u - plain_->centre.u;
        const double dv = at.v - plain_->centre.v;
        const bool inside = std::abs(plain_->c * du + plain_->s * dv) <= plain_->halfLength &&
                            std::abs(plain_->c * dv - plain_->s * du) <= plain_->halfWidth;
        return inside ? plain_->color : sky();
    }
    const std::optional<Surface> surface = floors_.at(at);
    if (!surface || surface->transparency >= 1.0) {
        return sky();
    }
    // The stored light spares going through the lamps for each floor pixel; with a point or spot
    // lamp it differs from place to place and is worked out anew.
    const Vec3 light = everywhereAlike_ ? floorLight_ : light_at({at.u, at.v, floor_}, {0, 0, 1});
    const Vec3& c = surface->color;
    return {c[0] * light[0], c[1] * light[1], c[2] * light[2]};
}

void CameraView::put(Device& camera, int x, int y, const Vec3& color) {
    // Rows run from the top, four bytes a pixel: in an image 52 wide, pixel (3, 2) starts at byte
    // 4 * (2 * 52 + 3) = 428. Nothing is checked here, so the image must already have its full
    // size.
    unsigned char* pixel =
        &camera.image[4 * (static_cast<std::size_t>(y) * static_cast<std::size_t>(camera.width) +
                           static_cast<std::size_t>(x))];
    // The bytes are stored as blue, green, red and an opaque alpha, the reverse of the colour's
    // channel order.
    pixel[0] = byte_of(color[2]);
    pixel[1] = byte_of(color[1]);
    pixel[2] = byte_of(color[0]);
    pixel[3] = 255;
}

// Not a pure test: it also stores the view for the next call. Of the prisms just the centre and
// yaw are compared, so their heights, sizes and colours are taken to stay as they were. A change
// in their number shows as a different length.
bool CameraView::same_view(const Device& camera, const Placement& placed,
                           std::span<const Prism> prisms) {
    std::vector<double> view{placed.u,
                             placed.v,
                             placed.c,
                             placed.s,
                             camera.fov,
                             static_cast<double>(camera.width),
                             static_cast<double>(camera.height)};
    for (const Prism& prism : prisms) {
        view.insert(view.end(),
                    {prism.outline.centre.u, prism.outline.centre.v, prism.outline.yaw});
    }
    // An empty image has no frame to keep, so it counts as changed even when the view matches.
    const bool same = !camera.image.empty() && view == lastView_;
    lastView_ = std::move(view);
    return same;
}

// Returns true when a frame was drawn and false when the image was left as it was. With noise, the
// view is not even compared, since a camera standing still must still get fresh noise.
bool CameraView::render(Device& camera, const Placement& placed, std::span<const Prism> prisms,
                        Noise& noise) {
    // Without noise, a camera that stands where it stood among solids that stand where they
    // stood sees the same frame again.
    if (fields_.noise == 0.0 && same_view(camera, placed, prisms)) {
        return false;
    }
    // Must come before drawing, as put writes straight into the buffer.
    camera.image.resize(4 * static_cast<std::size_t>(camera.width) *
                        static_cast<std::size_t>(camera.height));
    if (level_) {
        columns(camera, placed, prisms);
    } else {
        rays(camera, placed, prisms);
    }
    if (fields_.noise > 0.0) {
        // The noise is given as a fraction of the full range: 0.02 is a deviation of 5.1 byte
        // steps.
        const double sigma = fields_.noise * 255.0;
        for (std::size_t i = 0; i < camera.image.size(); ++i) {
            // Skips alpha. Each colour byte takes one draw, in image order, so changing this loop
            // changes what a given seed produces.
            if (i % 4 != 3) {
                const double value = camera.image[i] + sigma * noise.gaussian();
                camera.image[i] = static_cast<unsigned char>(std::clamp(value, 0.0, 255.0) + 0.5);
            }
        }
    }
    return true;
}

// Pixel (x, y) looks along (1, a, b) in the camera's frame (x forward, y left, z up), a and
// b its centre's offsets from the image's centre over the focal length: a depth t along the
// axis is t sqrt(1 + a^2) over the floor plan and z0 + b t up.
void CameraView::columns(Device& camera, const Placement& p, std::span<const Prism> prisms) {
    const int w = camera.width;
    const int h = camera.height;
    // The focal length in pixels, from the horizontal field of view: 52 pixels over a right angle
    // give 26. The rows use it too, so pixels are square.
    const double focal = (w / 2.0) / std::tan(camera.fov / 2.0);
    const Vec3& at = epuck::cameraTranslation;
    // The camera's mounting offset, turned by the robot's heading and added to the robot's place.
    const PlanePoint origin{p.u + p.c * at[0] - p.s * at[1], p.v + p.s * at[0] + p.c * at[1]};
    const double z0 = floor_ + at[2];
    // The heading is recovered as an angle so that the camera's own yaw can be added to it.
    const double heading = std::atan2(p.s, p.c) + yaw_;
    const double ch = std::cos(heading);
    const double sh = std::sin(heading);
    // Each prism's bounding circle from the camera: a column whose ray passes beside it or
    // that it lies behind cannot cross it.
    reach_.clear();
    for (const Prism& prism : prisms) {
        const Outline& o = prism.outline;
        // A circle's radius is its halfLength; another shape gets half the diagonal of its
        // rectangle.
        reach_.push_back({o.centre.u - origin.u, o.centre.v - origin.v,
                          o.shape == Outline::Shape::circle
                              ? o.halfLength
                              : std::hypot(o.halfLength, o.halfWidth)});
    }
    for (int x = 0; x < w; ++x) {
        // Measured at the pixel's centre and positive to the left: 4 pixels wide with a focal
        // length of 2, column 0 gives 0.75 and column 3 gives -0.75.
        const double a = (w / 2.0 - x - 0.5) / focal;
        const double length = std::sqrt(1.0 + a * a);
        // The column's direction over the floor, divided by its length so that distances along it
        // are metres.
        const PlanePoint along{(ch - sh * a) / length, (sh + ch * a) / length};
        // The near plane is a depth along the camera's axis; off the axis the way over the floor
        // to it is longer by this factor.
        const double nearest = camera.nearPlane * length;
        const double perRow = 1.0 / (focal * length);
        hits_.clear();
        // Above this rise per metre a ray passes over everything the column crosses.
        double rise = -never;
        for (std::size_t k = 0; k < prisms.size(); ++k) {
            // The first test projects the centre on the ray and drops a circle wholly behind; the
            // second takes the centre's distance from the ray's line and drops a circle it misses.
            const auto& [du, dv, radius] = reach_[k];
            if (du * along.u + dv * along.v < -radius ||
                std::abs(du * along.v - dv * along.u) > radius) {
                continue;
            }
            const Prism& prism = prisms[k];
            if (auto crossing = cross_outline(prism.outline, origin, along, farthestSight)) {
                hits_.push_back({crossing->enter, crossing->exit, &prism, crossing->normal});
                const double from = std::max(crossing->enter, nearest);
                // The slope to the prism's top where the ray first meets it: a top 0.2 m above the
                // camera at 0.5 m gives 0.4. At a distance of zero no slope is certain to clear
                // it, and infinity turns the shortcut off.
                rise = std::max(rise, from > 0.0 ? (prism.top - z0) / from : never);
            }
        }
        // Sorted by entry, so that the search in each row can stop at the first prism beginning
        // beyond the best hit.
        std::sort(hits_.begin(), hits_.end(),
                  [](const Hit& l, const Hit& r) { return l.enter < r.enter; });
        // Points into hits_, which must therefore stay unchanged until the column's rows are done.
        // Rows of floor or sky in between leave it and its colour valid.
        const Hit* last = nullptr;
        bool lastSide = false;
        Vec3 lastColor{};
        for (int y = 0; y < h; ++y) {
            const double slope = (h / 2.0 - y - 0.5) * perRow;  // rise per metre
            // A rising ray cannot meet the floor, and above this slope it clears the prisms too,
            // so the sky is certain. With nothing crossed, rise is minus infinity and each rising
            // row ends here.
            if (slope > 0.0 && slope > rise) {
                put(camera, x, y, sky());
                continue;
            }
            const double run = slope != 0.0 ? 1.0 / slope : never;  // metres per metre of rise
            // Where the ray comes down to the floor: from 0.03 m up at a slope of -0.1, run is -10
            // and the distance 0.3 m.
            const double floorAt = slope < 0.0 ? (floor_ - z0) * run : never;
            // Floor nearer than the near plane is not drawn, and must not hide what stands beyond
            // it.
            double best = floorAt >= nearest ? floorAt : never;
            const Hit* seen = nullptr;
            bool side = true;
            for (const Hit& hit : hits_) {
                if (hit.enter >= best) {
                    break;
                }
                // From here low and high bound the stretch of the ray inside the prism, first by
                // its outline, then by its heights. The prism is met when the stretch is not
                // empty.
                double low = std::max(hit.enter, nearest);
                double high = hit.exit;
                const double bottom = hit.prism->bottom;
                const double top = hit.prism->top;
                if (slope == 0.0) {
                    // A level ray keeps its height, so it is either between bottom and top all
                    // along or not at all. Dividing by its slope is not possible, hence the
                    // separate case.
                    if (z0 < bottom || z0 > top) {
                        continue;
                    }
                } else {
                    const double toBottom = (bottom - z0) * run;
                    const double toTop = (top - z0) * run;
                    // A falling ray reaches the top's height first and a rising one the bottom's;
                    // taking the lesser and greater covers both.
                    low = std::max(low, std::min(toBottom, toTop));
                    high = std::min(high, std::max(toBottom, toTop));
                }
                if (low <= high && low < best) {
                    best = low;
                    seen = &hit;
                    // If the heights did not push the start further on, the ray came in through
                    // the wall; otherwise it came in through the top or the bottom.
                    side = low <= std::max(hit.enter, nearest);
                }
            }
            Vec3 color;
            if (seen != nullptr) {
                const Surface* surface = seen->prism->surface;
                const Vec3 point{origin.u + along.u * best, origin.v + along.v * best,
                                 z0 + slope * best};
                // A falling ray that misses the wall lands on the top, whose normal is up; a
                // rising one meets the underside, whose normal is down.
                const Vec3 normal = side ? Vec3{seen->normal.u, seen->normal.v, 0.0}
                                         : Vec3{0.0, 0.0, slope < 0.0 ? 1.0 : -1.0};
                // Under directional lights alone a face is alike all over: shaded once.
                if (everywhereAlike_ && seen == last && side == lastSide) {
                    color = lastColor;
                } else {
                    color = shade(surface != nullptr ? surface->color : white, point, normal);
                }
                last = seen;
                lastSide = side;
                lastColor = color;
            } else if (best != never) {
                color = floor_color({origin.u + along.u * best, origin.v + along.v * best});
            } else {
                color = sky();
            }
            put(camera, x, y, color);
        }
    }
}

// A ray a pixel, for a camera tilted out of the level.
void CameraView::rays(Device& camera, const Placement& p, std::span<const Prism> prisms) {
    const int w = camera.width;
    const int h = camera.height;
    const double focal = (w / 2.0) / std::tan(camera.fov / 2.0);
    const Vec3& at = epuck::cameraTranslation;
    // The same mounting point as in columns, with its height as the third coordinate.
    const Vec3 origin{p.u + p.c * at[0] - p.s * at[1], p.v + p.s * at[0] + p.c * at[1],
                      floor_ + at[2]};
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const Vec3 inCamera{1.0, (w / 2.0 - x - 0.5) / focal, (h / 2.0 - y - 0.5) / focal};
            const Vec3 r = epuck::rotate(fields_.rotation, inCamera);
            // The camera's rotation on the robot comes first, then the robot's heading; swapping
            // them would tilt the camera about the wrong axis. The result has length 1, so
            // distances along it are metres.
            const Vec3 d = unit({p.c * r[0] - p.s * r[1], p.s * r[0] + p.c * r[1], r[2]});
            // Depth along the camera's axis is the ray's length times its cosine to it.
            const double nearest = camera.nearPlane * std::sqrt(dot(inCamera, inCamera));
            const double floorAt = d[2] < 0.0 ? (origin[2] - floor_) / -d[2] : never;
            // Where the floor can be seen the search for prisms ends at it, so a hit lies in front
            // of the floor and needs no further comparison.
            double limit = floorAt >= nearest ? floorAt : farthestSight;
            const Vec3 start{origin[0] + d[0] * nearest, origin[1] + d[1] * nearest,
                             origin[2] + d[2] * nearest};
            // The cast starts on the near plane, so the distance before it is taken off the limit
            // here and added back to the hit below.
            const std::optional<RayHit> hit = cast_ray(prisms, start, d, limit - nearest);
            Vec3 color;
            if (hit) {
                const double t = nearest + hit->distance;
                const Vec3 point{origin[0] + d[0] * t, origin[1] + d[1] * t, origin[2] + d[2] * t};
                color = shade(hit->surface != nullptr ? hit->surface->color : white, point,
                              hit->normal);
            } else if (floorAt >= nearest && floorAt != never) {
                color = floor_color({origin[0] + d[0] * floorAt, origin[1] + d[1] * floorAt});
            } else {
                color = sky();
            }
            put(camera, x, y, color);
        }
    }
}

// One line of the frames file: time, width, height, field of view and the pixels in base64. That
// alphabet has no comma, so the pixels need no quoting.
std::string frames_row(double seconds, const Device& camera) {
    static constexpr char digits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    char time[32];
    std::snprintf(time, sizeof time, "%.9g", seconds);
    char fov[32];
    std::snprintf(fov, sizeof fov, "%.9g", camera.fov);
    std::string line = std::string(time) + "," + std::to_string(camera.width) + "," +
                       std::to_string(camera.height) + "," + fov + ",";
    std::vector<unsigned char> rgb;
    rgb.reserve(camera.image.size() / 4 * 3);
    for (std::size_t i = 0; i + 3 < camera.image.size(); i += 4) {
        // From the image's blue, green, red, alpha to red, green, blue; alpha is dropped because
        // the reader sets it again.
        rgb.insert(rgb.end(), {camera.image[i + 2], camera.image[i + 1], camera.image[i]});
    }
    for (std::size_t i = 0; i < rgb.size(); i += 3) {
        const unsigned a = rgb[i];
        const unsigned b = i + 1 < rgb.size() ? rgb[i + 1] : 0;
        const unsigned c = i + 2 < rgb.size() ? rgb[i + 2] : 0;
        // Three bytes make 24 bits, cut into four digits of six: 255, 0, 0 becomes 63, 48, 0, 0,
        // written "/wAA".
        const unsigned n = a << 16 | b << 8 | c;
        line += digits[n >> 18 & 63];
        line += digits[n >> 12 & 63];
        line += i + 1 < rgb.size() ? digits[n >> 6 & 63] : '=';
        line += i + 2 < rgb.size() ? digits[n & 63] : '=';
    }
    return line + "\n";
}

namespace {

// The base64 of a frames row's pixels as red, green, blue bytes; false where it is not.
bool decode_base64(std::string_view text, std::vector<unsigned char>& out) {
    // A character's six bits, or -1 for one outside the alphabet, the padding sign included.
    const auto value = [](char c) {
        return c >= 'A' && c <= 'Z'   ? c - 'A'
               : c >= 'a' && c <= 'z' ? c - 'a' + 26
               : c >= '0' && c <= '9' ? c - '0' + 52
               : c == '+'             ? 62
               : c == '/'             ? 63
                                      : -1;
    };
    if (text.size() % 4 != 0) {
        return false;
    }
    out.clear();
    for (std::size_t i = 0; i < text.size(); i += 4) {
        int n = 0;
        int pad = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            const char c = text[i + k];
            const bool last = i + 4 == text.size();
            // Padding is accepted just in the last two places of the last group. The shift still
            // happens, so the bits before it end up where the bytes are cut.
            if (c == '=' && last && k >= 2) {
                ++pad;
                n <<= 6;
                continue;
            }
            const int v = value(c);
            // A digit after padding is refused too, as in "AB=C".
            if (v < 0 || pad > 0) {
                return false;
            }
            n = n << 6 | v;
        }
        out.push_back(static_cast<unsigned char>(n >> 16));
        // One padding sign leaves two bytes in the group, two leave one.
        if (pad < 2) {
            out.push_back(static_cast<unsigned char>(n >> 8 & 255));
        }
        if (pad < 1) {
            out.push_back(static_cast<unsigned char>(n & 255));
        }
    }
    return true;
}

}  // namespace

// Reads the whole file or throws InputError at the first row that does not fit. The frames
// returned are in order of time, and a file with just the header gives none.
std::vector<RecordedFrame> read_frames_file(const std::string& path) {
    std::ifstream in(path);
    if (!in) {
        throw InputError("PUCKSIM_FRAMES: frames file '" + path + "' cannot be read");
    }
    std::vector<RecordedFrame> frames;
    std::vector<unsigned char> rgb;
    int number = 0;
    // Holds number by reference, so a message names the line being read at that moment.
    const auto fail = [&](const std::string& what) {
        throw InputError("frames file '" + path + "', line " + std::to_string(number) + ": " +
                         what);
    };
    for (std::string line; std::getline(in, line);) {
        ++number;
        if (number == 1) {
            // getline has taken off the line's end, which framesHeader includes, so it is put back
            // for the comparison.
            if (line + "\n" != framesHeader) {
                fail("expected the header t,width,height,fov,rgb");
            }
            continue;
        }
        std::istringstream fields(line);
        std::string t, w, h, fov, pixels;
        std::getline(fields, t, ',');
        std::getline(fields, w, ',');
        std::getline(fields, h, ',');
        std::getline(fields, fov, ',');
        // Takes the rest of the line: a surplus field ends up among the pixels, where its comma
        // fails the decoding.
        std::getline(fields, pixels);
        const ParsedNumber seconds = parse_number(t);
        const ParsedNumber width = parse_number(w);
        const ParsedNumber height = parse_number(h);
        const ParsedNumber view = parse_number(fov);
        const bool numbers = seconds.status == ParsedNumber::ok &&
                             width.status == ParsedNumber::ok &&
                             height.status == ParsedNumber::ok && view.status == ParsedNumber::ok;
        // Written as a negated range so that a NaN time is refused. The upper bound keeps the
        // milliseconds within a long long, and the sides are proven whole and bounded before they
        // are cast and multiplied.
        if (!numbers || !(seconds.value >= 0 && seconds.value < 1e12) || width.value < 1 ||
            height.value < 1 || width.value > epuck::cameraLargestSide ||
            height.value > epuck::cameraLargestSide || width.value != std::floor(width.value) ||
            height.value != std::floor(height.value)) {
            fail("expected a time, the sides and the field of view of a frame");
        }
        const auto side = [](double v) { return static_cast<std::size_t>(v); };
        // A frame of 52 x 39 must decode to exactly 6084 bytes; the conversion below relies on
        // whole threes.
        if (!decode_base64(pixels, rgb) ||
            rgb.size() != 3 * side(width.value) * side(height.value)) {
            fail("expected the frame's pixels, " + w + " x " + h +
                 " red, green and blue bytes in "
                 "base64");
        }
        // Rounded rather than cut, so that a time a hair under 0.032 s still gives 32 ms.
        RecordedFrame frame{std::llround(seconds.value * 1000),
                            static_cast<int>(width.value),
                            static_cast<int>(height.value),
                            view.value,
                            {}};
        // Compared after rounding, and equal times pass: two rows may share a millisecond.
        if (!frames.empty() && frame.timeMs < frames.back().timeMs) {
            fail("the time " + t + " s comes before the row above's");
        }
        frame.bgra.reserve(rgb.size() / 3 * 4);
        for (std::size_t i = 0; i < rgb.size(); i += 3) {
            // Restores the byte order that put writes, with alpha opaque.
            frame.bgra.insert(frame.bgra.end(), {rgb[i + 2], rgb[i + 1], rgb[i], 255});
        }
        frames.push_back(std::move(frame));
    }
    if (number == 0) {
        // The count stays at 0 just when no line could be read, so the header check in the loop
        // did not run.
        fail("expected the header t,width,height,fov,rgb, found an empty file");
    }
    return frames;
}

}  // namespace pucksim
