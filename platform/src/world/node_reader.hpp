// Reading a world: the nodes and fields the physics world uses, taken from the syntax
// tree. Each kind of node has its reader (node_reader.cpp holds the table of them); nodes
// are found at any depth under Group, Pose, Transform and Solid, each with the pose
// composed from the nodes that hold it; a robot's own children are its parts.
//
// The readers live in one file per family: robots (read_robots.cpp), arenas and solids
// (read_solids.cpp), lights (read_lights.cpp), and what surfaces look like
// (surfaces.cpp).
#pragma once

#include <array>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "footprint.hpp"
#include "node_fields.hpp"
#include "pucksim/world.hpp"
#include "space.hpp"
#include "world_syntax.hpp"

namespace pucksim {

// Walls thinner than this are thickened outwards: a robot must not pass one in a step.
inline constexpr double thinnestWall = 0.01;
// Places and sizes beyond this, in metres, are refused: far beyond any arena, and near
// enough that sums of them keep the fraction of a millimetre a robot moves by in a step.
inline constexpr double farthest = farthestPlace;
// Light intensities beyond this are refused, so that no sum of lights overflows.
inline constexpr double brightest = 1e6;
// The longest basic time step, in ms: it bounds a control step's work, and so how long
// a stop signal waits.
inline constexpr int longestBasicTimeStep = 1000;
// The most rays a distance sensor may cast: each costs every step.
inline constexpr int maxRays = 100;
// The sky a camera sees behind a TexturedBackground, whatever its texture.
inline constexpr Vec3 texturedSky{0.62, 0.72, 0.85};

// Texts of the file's values in messages. A string: in double quotes as written when
// short and plain, else as an excerpt.
std::string string_text(const std::string& text);
std::string number_text(double value);  // %g
std::string whole_text(double value);
std::string vector_text(const Vec3& v);  // rounded, as a user would write it

// Why a robot the run cannot simulate is refused: "a Robot node; only the E-puck is ...".
std::string cannot_simulate(const OtherRobot& other);

class NodeReader {
  public:
    explicit NodeReader(std::string_view fileName)
        : fields_(fileName), fileName_(fileName), resourceFile_(fileName) {}
    NodeReader(std::string_view fileName, std::string_view resourceFile)
        : fields_(fileName), fileName_(fileName), resourceFile_(resourceFile) {}

    WorldDescription run(const SyntaxTree& tree);

  private:
    // What reads a node of one type, given the pose of the nodes that hold it.
    using Read = void (NodeReader::*)(const Node& node, const Affine& parent);
    struct Kind {
        std::string_view type;
        Read read;
    };
    static const Kind kinds[];

    // node_reader.cpp: the world as a whole, and what every family's readers share.
    void check_version(const std::string& version, const Node* info);
    void world_info(const Node& node);
    void gps_coordinate_system(const Node& info);
    void contact_properties(const Node& info);
    void visit(const Node& node, const Affine& parent);
    void children(const Node& node, const Affine& pose);
    void group(const Node& node, const Affine& parent);
    void pose(const Node& node, const Affine& parent);
    void warn(int line, const std::string& what);
    void require_upright(const Node& node, const Affine& parent, const Affine& pose) const;
    int subdivision(const Node& node, int fallback) const;
    double intensity(const Node& node, std::string_view name, double fallback) const;
    void within_reach(const Node& node, const char* what, const Vec3& values) const;
    void within_reach(const Node& node, const Outline& outline) const;

    // unmodelled.cpp: what the world holds that is not modelled, each kind named once.
    void not_modelled_node(const Node& node);
    void not_modelled(const std::string& what, int line, const std::string& meaning);
    void listed(const std::string& what, int line, const std::string& meaning);
    void check_fields(const SyntaxTree& tree);
    void name_not_modelled();

    // read_robots.cpp
    void robot(const Node& node, const Affine& parent);
    void unique_robot_name(Robot& robot);
    int rays(const Node& node) const;
    CameraFields camera(const Node& node) const;
    std::vector<double> battery(const Node& node);
    // The numbers of a field written as one list or as several (an MFFloat, an MFColor), in a
    // row; anything else fails with `message`.
    std::vector<double> numbers_of(const Field& field, const std::string& message) const;
    std::vector<const Node*> slot_nodes(const Value& slot, const char* what) const;
    void turret(const Value& slot, Robot& robot) const;
    void ground_sensors(const Value& slot, Robot& robot);
    void unique_device_name(const Node& device, const std::string& name, const std::string& other,
                            int version) const;
    void other_robot(const Node& node, const Affine& parent);

    // read_solids.cpp
    void solid_node(const Node& node, const Affine& parent);
    void solid(const Node& node, const Affine& pose, bool massFromPhysics);
    double mass_of(const Node& node, const Footprint& footprint);
    void library_solid(const Node& node, const char* unlaid, const Footprint& f, double mass,
                       const Surface& surface);
    void warn_unlaid(const Node& node, const char* why);
    void add_obstacle(const Node& node, const Footprint& f, double mass, Obstacle::Kind kind,
                      const Surface& surface);
    void arena_wall(const Node& node, const Affine& arena, const Vec3& centre, const Vec3& size,
                    const Surface& surface);
    struct Pipe {
        double radius, thickness, height;  // outer radius
        int subdivision;
    };
    double reset(const Node& node, std::string_view field, double value, double to,
                 const char* rule);
    Pipe pipe(const Node& node, Pipe p, const char* radiusName, const char* thicknessName,
              const char* heightName);
    void ring(const Node& node, const Affine& pose, const Pipe& p, Obstacle::Kind kind,
              const Surface& surface);
    void rectangle_arena(const Node& node, const Affine& parent);
    void circle_arena(const Node& node, const Affine& parent);
    void floor(const Node& node, const Affine& parent);
    void packing_box(const Node& node, const Affine& parent);
    void oil_barrel(const Node& node, const Affine& parent);
    void wall(const Node& node, const Affine& parent);
    void solid_box(const Node& node, const Affine& parent);
    void solid_pipe(const Node& node, const Affine& parent);
    // A box of a library object, in the object's own frame.
    struct Piece {
        Vec3 centre;
        Vec3 size;
        double yaw = 0.0;  // about the object's z
    };
    void boxes(const Node& node, const Affine& pose,
               std::initializer_list<std::span<const Piece>> groups, double mass,
               const Surface& surface);
    Surface colored(const Node& node, std::string_view look);
    void plastic_crate(const Node& node, const Affine& parent);
    void fruit_box(const Node& node, const Affine& parent);
    void rounded_box(const Node& node, const Affine& parent);
    void table(const Node& node, const Affine& parent);
    void lego_brick(const Node& node, const Affine& parent);

    // surfaces.cpp: what a surface looks like to an infra-red sensor.
    struct Look {
        Surface surface;                     // its colour without its texture's
        std::shared_ptr<const Image> image;  // null: no texture, or one that cannot be read
        TextureTransform transform;
    };
    Look library_look(std::string_view name) const;
    Look look_field(const Node& node, std::string_view name, std::string_view fallback);
    Look look_of(const Node& appearance);
    Surface solid_surface(const Node& node);
    static Surface textured(const Look& look);
    Vec3 unit_color(const Node& node, std::string_view name, const Vec3& fallback) const;
    double fraction(const Node& node, std::string_view name, double fallback) const;
    std::array<double, 2> tile_size(const Node& node, std::string_view name) const;
    TextureTransform texture_transform(const Node& appearance) const;
    std::shared_ptr<const Image> texture(const Node& appearance, std::string_view name);
    std::shared_ptr<const Image> image(const Node& imageTexture);
    void ground(const Node& node, const Affine& pose, Outline outline, const Look& look,
                std::array<double, 2> tile);

    // read_lights.cpp
    struct LampFields {
        Vec3 location{0, 0, 0};
        double intensity = 1.0;
        double ambientIntensity = 0.0;
        Vec3 attenuation{1.0, 0.0, 0.0};
        Vec3 color{1, 1, 1};
        bool on = true;
    };
    Vec3 color(const Node& node) const;
    void lamp(const Node& node, const Affine& parent, const Vec3& fallback, LampFields& out);
    void point_light(const Node& node, const Affine& parent);
    void spot_light(const Node& node, const Affine& parent);
    void directional_light(const Node& node, const Affine& parent);
    void background_light(const Node& node, const Affine& parent);
    void background(const Node& node, const Affine& parent);
    void textured_background(const Node& node, const Affine& parent);

    FieldReader fields_;
    std::string_view fileName_;
    std::string_view resourceFile_;  // what relative paths are found from
    WorldDescription world_;
    std::unordered_set<std::string> robotNames_;
    std::unordered_map<std::string, int> lastNumber_;
    std::string oldRelease_;  // of a header from before R2022a; empty for a newer one
    // Why an old world stands y-up whatever its frame: it names no coordinateSystem, as
    // the worlds of before R2020b; empty when its frame says where up is.
    std::string oldYUp_;
    std::unordered_set<const Node*> passedNodes_;  // of no reader: named, or decorative
    std::unordered_map<std::string, std::size_t> notModelledAt_;  // by what and meaning
    std::unordered_set<std::string> warned_;  // what and meaning warned of where it was met
    // Each image file decoded once, and warned about once: null when it cannot be read.
    std::unordered_map<std::string, std::shared_ptr<const Image>> images_;
    std::unordered_set<std::string> unknownLooks_;  // appearances warned about
};

}  // namespace pucksim
