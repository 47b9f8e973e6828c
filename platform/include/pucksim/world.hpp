// World files in the simulator's own syntax, reduced to what the physics world uses.
//
//   #VRML_SIM R2023b utf8
//   EXTERNPROTO "webots://projects/robots/gctronic/e-puck/protos/E-puck.proto"
//   WorldInfo { basicTimeStep 32 coordinateSystem "ENU" }
//   DEF ROBOT E-puck { translation 0 0 0 controller "line_counts" }
//
// Every node and field that is not described here is read and skipped, so a world
// made for the full simulator loads unchanged. Lengths are metres, angles radians.
// Positions are in the world's own axes (see Frame); what lies on the floor is given on
// its ground plane (see PlanePoint), where the physics happens.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pucksim {

// "ENU": x east, y north, z up. "NUE": x north, y up, z east. "EUN": x east, y up,
// z north. Gravity points down the up axis.
enum class Frame { enu, nue, eun };

std::string_view frame_name(Frame frame);

using Vec3 = std::array<double, 3>;

// A point of the ground plane: u along the world's +x, v to its left seen from above,
// so that u x v is up: ENU (x, y); NUE and EUN (x, -z). A heading is the angle from +u
// towards +v, which is the simulator's angle about the up axis in every frame.
struct PlanePoint {
    double u = 0.0;
    double v = 0.0;
};

inline PlanePoint to_plane(const Vec3& p, Frame frame) {
    return frame == Frame::enu ? PlanePoint{p[0], p[1]} : PlanePoint{p[0], -p[2]};
}

inline double height_of(const Vec3& p, Frame frame) {
    return frame == Frame::enu ? p[2] : p[1];
}

inline Vec3 to_world(PlanePoint p, double height, Frame frame) {
    return frame == Frame::enu ? Vec3{p.u, p.v, height} : Vec3{p.u, height, -p.v};
}

// The world's north as the compass has it: ENU +y, NUE +x, EUN +z.
PlanePoint north_of(Frame frame);

// A point of the floor as people give it (--start, PUCKSIM_START, a sweep's starts and
// results): x and y in an ENU world, x and z in NUE and EUN. The one conversion between
// it and the ground plane.
struct FloorPoint {
    double x = 0.0;
    double second = 0.0;  // y in ENU, z in NUE and EUN
};

inline PlanePoint to_plane(FloorPoint p, Frame frame) {
    return frame == Frame::enu ? PlanePoint{p.x, p.second} : PlanePoint{p.x, -p.second};
}

inline FloorPoint to_floor(PlanePoint p, Frame frame) {
    return frame == Frame::enu ? FloorPoint{p.u, p.v} : FloorPoint{p.u, -p.v};
}

inline FloorPoint to_floor(const Vec3& p, Frame frame) {
    return to_floor(to_plane(p, frame), frame);
}

// The name of a floor point's second axis: "y" in ENU, "z" in NUE and EUN.
inline std::string_view second_floor_axis(Frame frame) {
    return frame == Frame::enu ? "y" : "z";
}

// A pose on the floor by the compass, the same place and facing in a world of any frame:
// east and north as the world's axes name them (ENU x and y, NUE z and x, EUN x and z) and
// the heading from east towards north, in [-pi, pi]. EUN's axes read as a map are
// left-handed, so its floor read so is the mirror of its plane: its headings turn the other
// way from the simulator's angle.
struct CompassPose {
    double east = 0.0;
    double north = 0.0;
    double heading = 0.0;
};

CompassPose to_compass(FloorPoint p, double heading, Frame frame);
inline CompassPose to_compass(const Vec3& p, double heading, Frame frame) {
    return to_compass(to_floor(p, frame), heading, frame);
}
// The floor point and the heading about the up axis of `pose` in a world of `frame`.
std::pair<FloorPoint, double> from_compass(const CompassPose& pose, Frame frame);

// A convex outline on the ground plane: a rectangle of half sides (halfLength along
// the heading `yaw`, halfWidth across) or a circle of radius halfLength.
struct Outline {
    enum class Shape { rectangle, circle } shape = Shape::rectangle;
    PlanePoint centre;
    double halfLength = 0.0;
    double halfWidth = 0.0;
    double yaw = 0.0;
};

// What an infra-red sensor makes of a surface: its colour (red, green, blue, each 0 to 1;
// a texture's is its image's), and a PBR appearance's roughness; 0 for other appearances.
struct Surface {
    Vec3 color{1.0, 1.0, 1.0};
    double roughness = 0.0;
    double transparency = 0.0;
};

// Something the robot can run into: the footprints of one solid's bounding object,
// and the heights it spans.
struct Obstacle {
    enum class Kind { wall, object } kind = Kind::object;  // wall: of an arena
    std::vector<Outline> parts;
    double bottom = 0.0;
    double top = 0.0;
    double mass = 0.0;  // kg; 0: fixed, more: it can be pushed
    Surface surface;    // of its appearance
    std::string node;   // the node's type, for messages and the arena picture
    int line = 0;
    std::string material = "default";  // its contactMaterial
};

// A decoded image: 3 bytes (red, green, blue) a pixel, row by row from its top.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;
    Vec3 mean{0.0, 0.0, 0.0};  // its mean colour, each 0 to 1
};

// An appearance's TextureTransform: texture coordinates c are looked up at
// S R (c + translation + center) - center, S the scale and R the rotation (rad,
// anticlockwise), as VRML97 has it.
struct TextureTransform {
    std::array<double, 2> center{0.0, 0.0};
    double rotation = 0.0;
    std::array<double, 2> scale{1.0, 1.0};
    std::array<double, 2> translation{0.0, 0.0};
};

// The floor of an arena, as the picture draws it (its walls are obstacles), and what it
// looks like. Its texture coordinates (s, t) run from (0, 0) at the corner of the floor's
// own -x and -y to 1 at each tile's side, one copy of the image a tile, s along its +x and
// t along its +y, t = 1 the image's top row: seen from above with the floor's +x to the
// right and +y up, the image stands unflipped.
struct Ground {
    Outline outline;
    std::string node;
    Surface surface;  // of its appearance; a texture's pixel times its colour is the colour
    std::shared_ptr<const Image> texture;  // shared: copying a world stays cheap; null: none
    std::array<double, 2> tile{0.0, 0.0};  // a tile's sides along the floor's x and y (m)
    TextureTransform textureTransform;
    int line = 0;
    std::string material = "default";  // its contactMaterial
};

struct PointLight {
    Vec3 location{0.0, 0.0, 0.0};  // in world coordinates
    double intensity = 1.0;
    double ambientIntensity = 0.0;
    Vec3 attenuation{1.0, 0.0, 0.0};  // a1 + a2 d + a3 d^2
    Vec3 color{1.0, 1.0, 1.0};        // red, green, blue, each from 0 to 1
    bool on = true;
};

// A point light that shines in a cone: fully within beamWidth of its direction, falling
// linearly to nothing at cutOffAngle.
struct SpotLight {
    Vec3 location{0.0, 0.0, 10.0};   // in world coordinates
    Vec3 direction{0.0, 0.0, -1.0};  // the cone's axis, in world coordinates
    double beamWidth = 1.570796;
    double cutOffAngle = 0.785398;
    double intensity = 1.0;
    double ambientIntensity = 0.0;
    Vec3 attenuation{1.0, 0.0, 0.0};
    Vec3 color{1.0, 1.0, 1.0};
    bool on = true;
};

struct DirectionalLight {
    Vec3 direction{0.0, 0.0, -1.0};  // the way the light travels, in world coordinates
    double intensity = 1.0;
    double ambientIntensity = 0.0;
    Vec3 color{1.0, 1.0, 1.0};
    bool on = true;
};

// The camera of an E-puck, as its camera_* fields set it.
struct CameraFields {
    double fieldOfView = 0.84;  // horizontal, rad
    int width = 52;
    int height = 39;
    std::array<double, 4> rotation{0.0, 0.0, 1.0, 0.0};  // axis and angle, in the robot's frame
    double noise = 0.0;  // the standard deviation of each channel, as a share of 255
};

// An Emitter or a Receiver the turret slot holds, beside the e-puck's own radio.
struct SlotRadio {
    bool emitter = true;  // else a receiver
    std::string name;
    bool infraRed = false;   // "infra-red"; "radio" and "serial" alike otherwise
    int channel = 0;         // the node's default
    double range = -1.0;     // -1: unbounded (an emitter's)
    double aperture = -1.0;  // -1: every way; infra-red only
};

struct Robot {
    std::string name = "e-puck";
    std::string controller;  // empty: the field was not given
    std::string customData;
    bool supervisor = false;
    bool synchronization = true;
    std::vector<double> battery;      // present and largest energy (J), recharge (W); or empty
    int distanceSensorRays = 1;       // distance_sensor_numberOfRays
    bool groundSensors = false;       // E-puckGroundSensors in its groundSensorsSlot
    bool gpsFirst = true;             // the GPS comes before the compass in the turret slot
    Vec3 translation{0.0, 0.0, 0.0};  // in world coordinates, whatever holds it
    double heading = 0.0;             // of its forward axis (+x), in (-pi, pi]
    std::string gpsName;              // empty: no GPS in the turret slot
    std::string compassName;          // empty: no compass in the turret slot
    int version = 1;                  // of the model: "2" raises the motors' limit
    int emitterChannel = 1;           // emitter_channel and receiver_channel
    int receiverChannel = 1;
    std::vector<SlotRadio> radios;  // in the turret slot, in its order
    CameraFields camera;
    int line = 0;  // where the node starts, for messages
};

// A robot of a kind that cannot be simulated here (a Robot node, a PROTO other than the
// E-puck); kept so that a run asked to control it can say why it cannot.
struct OtherRobot {
    std::string node;
    std::string name;
    std::string controller;
    int line = 0;
};

// A ContactProperties of the WorldInfo: the Coulomb friction between the solids of two
// materials, in either order; infinite for the simulator's -1 (they never slip).
struct ContactFriction {
    std::string material1 = "default";
    std::string material2 = "default";
    double coulombFriction = 1.0;
};

// What a world holds that the reader does not model, and what that means for the run:
// a node of a type it does not read, or a field it does not read of one it does.
struct NotModelled {
    std::string node;  // its type, "PlasticFruitBox", or type and field, "PointLight.intensty"
    int line = 0;      // the first one's
    int count = 1;     // of its kind in the world, each named by this one
    // What is said of it: "is not modelled: robots pass through it".
    std::string meaning;
};

// "PlasticFruitBox (line 40) is not modelled: robots pass through it".
std::string not_modelled_text(const NotModelled& what);

struct WorldDescription {
    std::string fileName;  // as given, or "<built-in default world>"
    Frame frame = Frame::enu;
    int basicTimeStepMs = 32;
    int randomSeed = 0;
    double gravity = 9.81;             // m/s^2, down the up axis
    Vec3 gpsReference{0.0, 0.0, 0.0};  // added to every position a GPS gives
    // gpsCoordinateSystem "WGS84": a GPS gives latitude and longitude (degrees) and altitude
    // (m), gpsReference being the origin's.
    bool gpsWgs84 = false;
    // Coulomb friction between the robot and what cannot move: the default materials'
    // contactProperties; infinite for the simulator's -1.
    double wallFriction = 1.0;
    std::vector<ContactFriction> contacts;  // in file order
    std::vector<Ground> grounds;
    std::vector<Obstacle> obstacles;  // arenas' walls and other solids, in file order
    std::vector<PointLight> pointLights;
    std::vector<SpotLight> spotLights;
    std::vector<DirectionalLight> directionalLights;
    // What a camera sees where nothing stands: Background.skyColor, or the mean colour a
    // TexturedBackground stands for.
    Vec3 skyColor{0.0, 0.0, 0.0};
    std::vector<Robot> robots;  // E-pucks in file order; a world has at least one
    std::vector<OtherRobot> otherRobots;
    // What the world holds that is read with a difference, each naming its line.
    std::vector<std::string> warnings;
    // What it holds that is not modelled at all, in the order of the file; each is among
    // the warnings too.
    std::vector<NotModelled> notModelled;
};

// Refuses a world that holds what is not modelled, as `by` ("--strict", "PUCKSIM_STRICT=1")
// asks: an InputError listing it all.
void refuse_not_modelled(const WorldDescription& world, std::string_view by);

// The Coulomb friction between solids of materials `a` and `b`: that of the first of the
// world's contacts for the pair, else the default of 1.
inline double coulomb_friction(const WorldDescription& world, std::string_view a,
                               std::string_view b) {
    for (const ContactFriction& c : world.contacts) {
        if ((c.material1 == a && c.material2 == b) || (c.material1 == b && c.material2 == a)) {
            return c.coulombFriction;
        }
    }
    return 1.0;
}

// What keeps the body of a robot from standing at a point of the floor.
struct Blocker {
    enum class Kind { none, noFloor, floorEdge, wall, obstacle, robot, light } kind = Kind::none;
    std::string node;  // the wall's or obstacle's node type, the other robot's name
    int line = 0;      // where that node starts in the world file; 0 when not known
};

// Whether `obstacle` can touch the body of a robot whose base is at `baseHeight` (the
// up coordinate of its translation): it spans some height of the body; others pass over
// or under it.
bool blocks_body(const Obstacle& obstacle, double baseHeight);

// The gap in metres between the body of `self` standing at `p` and the nearest wall,
// obstacle that blocks its body, or other robot: negative where it overlaps one,
// infinite in a world of none. `self` is no obstacle to itself.
double clearance(const WorldDescription& world, const Robot& self, PlanePoint p);

// What stops the body of `self` from standing at `p`, in this order: its centre off every
// floor (in a world that has floors), its body overlapping a wall, an obstacle or another
// robot, or over a floor's edge, or its centre within its radius of a point light;
// Kind::none where it can stand.
Blocker blocker_at(const WorldDescription& world, const Robot& self, PlanePoint p);

// The surface of the floor under `p`: that of the last ground in file order whose outline
// holds it (what lies on top), its texture's pixel nearest to the point; none off every
// floor.
std::optional<Surface> floor_surface_at(const WorldDescription& world, PlanePoint p);

// floor_surface_at for many points of one world (a camera's frame): each floor's turns are
// worked out once. It holds the world by reference.
class FloorSurfaces {
  public:
    explicit FloorSurfaces(const WorldDescription& world);
    std::optional<Surface> at(PlanePoint p) const;

  private:
    const WorldDescription& world_;
    std::vector<std::array<double, 4>> turns_;  // each floor's yaw's and texture's cos, sin
};

// "inside a wall of the RectangleArena (line 4)", "off every floor", ...: for messages.
std::string describe(const Blocker& blocker);

// Why the body of `self` cannot start at `start`, as a message ends that names the start:
// "inside a wall of the RectangleArena (line 4) of worlds/w.wbt", the world shown as
// `worldShown`; empty where it can.
std::string refused_start(const WorldDescription& world, const Robot& self, FloorPoint start,
                          std::string_view worldShown);

// Parses the text of a world file; throws InputError naming `fileName`, the line, the
// column and what was expected.
// `resourceFile`, when given, stands in for the file in finding what the world names by a
// relative path (textures, PROTO files): a world edited into another folder keeps them.
WorldDescription parse_world_file(std::string_view text, std::string_view fileName,
                                  std::string_view resourceFile = {});
// The fields the reader asks of one node of a world file: those a value set for would be
// read (the others change nothing in a run).
struct FieldsRead {
    std::string type;
    int line = 0;  // of its type, as the reader's messages count them
    int column = 0;
    std::vector<std::string> names;  // in order of the alphabet
};
// Parses the text as parse_world_file does, and says for every node the fields its reader
// asked for; throws InputError as parse_world_file does.
std::vector<FieldsRead> fields_read(std::string_view text, std::string_view fileName);
// Reads and parses the file at `path`: a regular file, a FIFO or a device, of at most
// largestWorldFile bytes.
WorldDescription load_world_file(const std::string& path, std::string_view resourceFile = {});
// No place of a world (nor a start given for it) lies farther than this from its origin (m).
inline constexpr double farthestPlace = 1e5;
// Far beyond any world of e-pucks; it bounds what a stream without end makes us hold.
inline constexpr std::size_t largestWorldFile = std::size_t{8} << 20;

// The world of a bare run: a 1 m arena, the robot at the origin facing +x with "gps"
// and "comp1" in its turret, one point light ahead to its left, "ENU".
std::string_view default_world_text();
WorldDescription default_world();
inline constexpr std::string_view defaultWorldName = "<built-in default world>";

// The robot that a run controls: the one named `robotName` when given, else the first
// whose controller is `controllerName`, else the first. An InputError when no E-puck is
// named so, or when the robot meant is one that cannot be simulated.
const Robot& choose_robot(const WorldDescription& world,
                          const std::optional<std::string>& robotName,
                          std::string_view controllerName);
// No robot asked for is std::nullopt; a null pointer would become a string and throw.
const Robot& choose_robot(const WorldDescription&, std::nullptr_t, std::string_view) = delete;

}  // namespace pucksim
