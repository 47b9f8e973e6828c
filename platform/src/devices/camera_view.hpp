// What the e-puck's camera sees (camera_view.cpp): the world's solids as their footprints
// standing between their heights, the floor with its colour or texture, and the sky
// colour beyond, lit by the world's lights; a small renderer of this world's shapes, not
// a general one.
//
// A camera turned about the up axis only (the model's default) is drawn a column at a
// time: one level ray over the floor plan finds every footprint the column crosses, and
// each pixel of the column takes the first of them its ray passes within the heights of.
// A camera tilted otherwise casts a ray a pixel, which is slower.
//
// Shading: a pixel is its surface's colour times, per channel, the sum over the lights
// that are on of their colour times (ambientIntensity + intensity cos a), held to 1; a is
// the angle between the face's normal and the way to the light (a point or spot light's
// intensity falls by its attenuation 1 / max(a1 + a2 d + a3 d^2, 1) and a spot light's
// outside its beam). Nothing casts a shadow. The sky is its colour, unlit.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "devices.hpp"
#include "distance_model.hpp"
#include "light_model.hpp"
#include "pucksim/world.hpp"

namespace pucksim {

class CameraView {
  public:
    // `baseHeight` is the up coordinate of the floor the robot stands on.
    CameraView(const WorldDescription& world, const CameraFields& fields, double baseHeight);

    // Draws into camera.image the frame of the camera of a robot placed so, among
    // `prisms`, with the camera's noise drawn from `noise`; false when the frame is the last
    // one again, as nothing it could see has moved (and it has no noise).
    bool render(Device& camera, const Placement& placed, std::span<const Prism> prisms,
                Noise& noise);

  private:
    // A light as the shading takes it, on the ground plane's axes (u, v, up).
    struct Lamp {
        enum class Kind { point, spot, directional } kind;
        Vec3 location;
        Vec3 direction;  // the way its light travels (directional, spot)
        Vec3 color;
        double intensity;
        double ambient;
        Vec3 attenuation;
        double beamWidth;
        double cutOff;
    };
    struct Hit {
        double enter;
        double exit;
        const Prism* prism;
        PlanePoint normal;
    };

    bool same_view(const Device& camera, const Placement& placed, std::span<const Prism> prisms);
    Vec3 shade(const Vec3& color, const Vec3& at, const Vec3& normal) const;
    Vec3 light_at(const Vec3& at, const Vec3& normal) const;
    Vec3 floor_color(PlanePoint at) const;
    Vec3 sky() const { return world_.skyColor; }
    void columns(Device& camera, const Placement& placed, std::span<const Prism> prisms);
    void rays(Device& camera, const Placement& placed, std::span<const Prism> prisms);
    void put(Device& camera, int x, int y, const Vec3& color);

    const WorldDescription& world_;
    FloorSurfaces floors_;
    CameraFields fields_;
    double floor_;
    bool level_;  // turned about the up axis only
    double yaw_;  // then, by this angle
    std::vector<Lamp> lamps_;
    // Directional lights alone light a face alike all over; the floor's light is then one.
    bool everywhereAlike_ = true;
    Vec3 floorLight_{};
    // The floor when it is one rectangle of one colour, lit alike: its place and shaded colour.
    struct PlainFloor {
        PlanePoint centre;
        double c;
        double s;
        double halfLength;
        double halfWidth;
        Vec3 color;
    };
    std::optional<PlainFloor> plain_;
    std::vector<Hit> hits_;  // scratch: a column's
    // scratch: each prism's centre from the camera and its bounding radius
    std::vector<std::array<double, 3>> reach_;
    std::vector<double> lastView_;  // the camera's place and the solids' at the last frame
};

// The frames file's header and a row of it: the time in seconds, the image's sides, its
// field of view (rad) and its pixels as red, green, blue bytes row by row from the top
// left, in base64.
//
//   t,width,height,fov,rgb
//   0.032,52,39,0.84,gICA...
inline constexpr std::string_view framesHeader = "t,width,height,fov,rgb\n";
std::string frames_row(double seconds, const Device& camera);

// A frame of a frames file, its pixels as the camera hands them out (blue, green, red,
// alpha).
struct RecordedFrame {
    long long timeMs;
    int width;
    int height;
    double fov;
    std::vector<unsigned char> bgra;
};

// The frames of the frames file at `path`, in order; throws InputError naming the file and
// line of a row that is not a frame, or of one earlier than the row before.
std::vector<RecordedFrame> read_frames_file(const std::string& path);

}  // namespace pucksim
