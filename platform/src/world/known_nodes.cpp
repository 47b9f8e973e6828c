/*
 * Answers, from constant tables, what it means for a run when a node type or a field of the world
 * is left unread. A table lists a node type's documented fields: a bare name needs no word, a
 * second string is the end of a warning, and a third is the value at which that warning is
 * needless. known_fields finds a type's table, decorative_node and decorative_field search flat
 * lists, and nearest_name uses edit_distance to pick the closest known name for a misspelt one.
 * Names are compared exactly, capitals included, and no call changes any shared state.
 */
#include "known_nodes.hpp"

#include <algorithm>
#include <array>
#include <vector>

namespace pucksim {
namespace {

// Seen, never met: the robot neither runs into them nor senses them. A Shape counts only as
// a Solid's bounding object or look, which the Solid's reader takes from it.
constexpr std::string_view decorativeNodes[] = {
    "Background", "Billboard", "CadShape", "Fog", "Shape", "TexturedBackground", "Viewpoint",
};

// Of any node: names, labels and what only the simulator's window, renderer or other
// sensors than the e-puck's use.
constexpr std::string_view decorativeFields[] = {
    "castShadows",
    "description",
    "info",
    "isPickable",
    "locked",
    "model",
    "name",
    "radarCrossSection",
    "recognitionColors",
    "rotationStep",
    "title",
    "translationStep",
    "window",
};

// What a field not read means, shared by the tables below.
constexpr std::string_view looks = "the infra-red sensors see the model's own colour instead";
// Paired below with the harmless value "default", so a contactMaterial of that value calls for no
// warning.
constexpr std::string_view material = "its contacts have the \"default\" materials' friction";
constexpr std::string_view startsAtRest = "it starts at rest";
// Paired below with the harmless value "TRUE": the phrase matters only where enableBoundingObject
// is something else, which the run does not honour.
constexpr std::string_view noBounds = "the robot meets its bounding object all the same";
constexpr std::string_view ignored = "the 2D physics ignores it";

// A bare entry is either read or of no effect, and the table does not tell which.
// gpsCoordinateSystem shows all three strings: "local" is what the GPS gives anyway, so only
// another value has a meaning to report.
constexpr KnownField worldInfo[] = {
    {"info"},
    {"title"},
    {"window"},
    {"gravity"},
    {"CFM", "contacts are rigid here"},
    {"ERP", "contacts are rigid here"},
    {"physics", "no physics plugin runs"},
    {"basicTimeStep"},
    {"FPS"},
    {"optimalThreadCount"},
    {"physicsDisableTime"},
    {"physicsDisableLinearThreshold"},
    {"physicsDisableAngularThreshold"},
    {"defaultDamping", "pushed objects are not damped"},
    {"inkEvaporation"},
    {"coordinateSystem"},
    {"gpsCoordinateSystem", "the GPS gives local coordinates", "local"},
    {"gpsReference"},
    {"lineScale"},
    {"dragForceScale"},
    {"dragTorqueScale"},
    {"randomSeed"},
    {"contactProperties"},
    {"northDirection", "north is the coordinateSystem's"},
};

// The material names and coulombFriction belong together: friction counts only from the entry for
// the "default" pair, as its phrase says.
constexpr KnownField contactProperties[] = {
    {"material1"},
    {"material2"},
    {"coulombFriction", "only the friction between the \"default\" materials is read"},
    {"frictionRotation", "friction is the same in every direction"},
    {"rollingFriction", "nothing rolls here"},
    {"bounce", "nothing bounces here"},
    {"bounceVelocity", "nothing bounces here"},
    {"forceDependentSlip", "the contacts have no such slip"},
    {"softERP", "contacts are rigid here"},
    {"softCFM", "contacts are rigid here"},
    {"bumpSound"},
    {"rollSound"},
    {"slideSound"},
    {"maxContactJoints"},
};

constexpr KnownField physics[] = {
    {"density"},
    {"mass"},
    {"centerOfMass", ignored},
    {"inertiaMatrix", ignored},
    {"damping", "pushed objects are not damped"},
};

constexpr KnownField group[] = {{"children"}};

// There is no scale here, in step with FieldReader::local_pose, which reads scale from a Transform
// alone.
constexpr KnownField pose[] = {
    {"translation"}, {"rotation"}, {"children"}, {"translationStep"}, {"rotationStep"},
};

constexpr KnownField transform[] = {
    {"translation"}, {"rotation"}, {"scale"}, {"children"}, {"translationStep"}, {"rotationStep"},
};

constexpr KnownField solid[] = {
    {"translation"},
    {"rotation"},
    {"children"},
    {"name"},
    {"model"},
    {"description"},
    {"contactMaterial", material, "default"},
    {"immersionProperties"},
    {"boundingObject"},
    {"physics"},
    {"locked"},
    {"radarCrossSection"},
    {"recognitionColors"},
    {"translationStep"},
    {"rotationStep"},
    {"linearVelocity", startsAtRest},
    {"angularVelocity", startsAtRest},
};

// Harmless values must be spelt in the form the reader writes back, here FALSE and 0. turretSlot
// is bare because the phrase for a device left out of it comes from slot_meaning.
constexpr KnownField epuck[] = {
    {"translation"},
    {"rotation"},
    {"name"},
    {"controller"},
    {"controllerArgs", "the controller is started without these arguments"},
    {"window"},
    {"customData"},
    {"supervisor"},
    {"synchronization"},
    {"battery"},
    {"version"},
    {"camera_fieldOfView"},
    {"camera_width"},
    {"camera_height"},
    {"camera_antiAliasing", "the camera takes one ray a pixel", "FALSE"},
    {"camera_rotation"},
    {"camera_noise"},
    {"camera_motionBlur", "each frame is taken at once", "0"},
    {"distance_sensor_numberOfRays"},
    {"emitter_channel"},
    {"receiver_channel"},
    {"turretSlot"},
    {"groundSensorsSlot"},
    {"kinematic"},
};

// The turret's devices sit where the turret has them, and give exact values.
constexpr std::string_view atTurret = "the device sits at the turret's point";
// An emitter and a receiver of the turret slot sit at the robot's centre, facing ahead.
constexpr std::string_view atCentre = "the device sits at the robot's centre, facing ahead";
constexpr KnownField emitter[] = {
    {"translation", atCentre},
    {"rotation", atCentre},
    {"children"},
    {"name"},
    {"type"},
    {"channel"},
    {"range"},
    {"aperture"},
    {"maxRange", "set_range is not clipped to it"},
    {"baudRate", "a packet arrives in one basic step"},
    {"byteSize"},
    {"bufferSize", "the buffers are unlimited"},
    {"allowedChannels", "every channel may be set"},
};

// Unlike the emitter's, baudRate is bare here, so the phrase on a packet's arrival time belongs to
// the sending side only.
constexpr KnownField receiver[] = {
    {"translation", atCentre},
    {"rotation", atCentre},
    {"children"},
    {"name"},
    {"type"},
    {"channel"},
    {"aperture"},
    {"baudRate"},
    {"byteSize"},
    {"bufferSize", "the buffers are unlimited"},
    {"signalStrengthNoise", "the signal strength is exact"},
    {"directionNoise", "the direction is exact"},
    {"allowedChannels", "every channel may be set"},
};

constexpr KnownField gps[] = {
    {"translation", atTurret},
    {"rotation", atTurret},
    {"children"},
    {"name"},
    {"boundingObject"},
    {"physics"},
    {"type"},
    {"accuracy", "the GPS is exact"},
    {"noiseCorrelation", "the GPS is exact"},
    {"resolution", "the GPS is exact"},
    {"speedNoise", "the GPS is exact"},
    {"speedResolution", "the GPS is exact"},
};

constexpr KnownField compass[] = {
    {"translation", atTurret},
    {"rotation", atTurret},
    {"children"},
    {"name"},
    {"boundingObject"},
    {"physics"},
    {"lookupTable", "the compass gives north unmapped"},
    {"xAxis", "the compass measures every axis"},
    {"yAxis", "the compass measures every axis"},
    {"zAxis", "the compass measures every axis"},
    {"resolution", "the compass is exact"},
};

// Shape is in decorativeNodes too: a type can be decorative and still have a table, and the two
// lookups do not exclude each other.
constexpr KnownField shape[] = {
    {"appearance"},
    {"geometry"},
    {"castShadows"},
    {"isPickable"},
};

constexpr KnownField box[] = {{"size"}};
// Serves both Cylinder and Capsule in `tables`, so a field added here becomes known for both.
constexpr KnownField cylinder[] = {
    {"height"}, {"radius"}, {"bottom"}, {"side"}, {"top"}, {"subdivision"},
};
constexpr KnownField sphere[] = {{"radius"}, {"subdivision"}, {"ico"}};
constexpr KnownField plane[] = {{"size"}};

// Only roughnessMap has a phrase: the variation a map gives over a surface is lost, and the single
// roughness value stands for all of it.
constexpr KnownField pbrAppearance[] = {
    {"baseColor"},
    {"baseColorMap"},
    {"transparency"},
    {"roughness"},
    {"roughnessMap", "the infra-red sensors take the roughness field alone"},
    {"metalness"},
    {"metalnessMap"},
    {"IBLStrength"},
    {"normalMap"},
    {"normalMapFactor"},
    {"occlusionMap"},
    {"occlusionMapStrength"},
    {"emissiveColor"},
    {"emissiveColorMap"},
    {"emissiveIntensity"},
    {"textureTransform"},
    {"name"},
};

constexpr KnownField appearance[] = {
    {"material"},
    {"texture"},
    {"textureTransform"},
    {"name"},
};

// Named apart from `material`, which is already the friction phrase above.
constexpr KnownField materialNode[] = {
    {"ambientIntensity"}, {"diffuseColor"},  {"emissiveColor"},
    {"shininess"},        {"specularColor"}, {"transparency"},
};

constexpr KnownField imageTexture[] = {
    {"url"}, {"repeatS"}, {"repeatT"}, {"filtering"}, {"isTransparent"},
};

constexpr KnownField textureTransform[] = {
    {"center"},
    {"rotation"},
    {"scale"},
    {"translation"},
};

// Shared by the point and spot lights, which have a radius; the directional light's table has no
// such entry.
constexpr std::string_view anyDistance = "light reaches the sensors at any distance";
constexpr KnownField pointLight[] = {
    {"ambientIntensity"}, {"attenuation"}, {"castShadows"}, {"color"},
    {"intensity"},        {"location"},    {"on"},          {"radius", anyDistance},
};

constexpr KnownField spotLight[] = {
    {"ambientIntensity"},    {"attenuation"}, {"beamWidth"}, {"castShadows"}, {"color"},
    {"cutOffAngle"},         {"direction"},   {"intensity"}, {"location"},    {"on"},
    {"radius", anyDistance},
};

constexpr KnownField directionalLight[] = {
    {"ambientIntensity"}, {"color"}, {"direction"}, {"intensity"}, {"on"}, {"castShadows"},
};

constexpr KnownField backgroundLight[] = {{"texture"}, {"luminosity"}, {"castShadows"}};

// The fields that size the walls are bare, while the two appearances carry the phrase on colour,
// since the sensors do respond to that.
constexpr KnownField rectangleArena[] = {
    {"translation"},
    {"rotation"},
    {"name"},
    {"contactMaterial", material, "default"},
    {"floorSize"},
    {"floorTileSize"},
    {"floorAppearance", looks},
    {"wallThickness"},
    {"wallHeight"},
    {"wallAppearance", looks},
};

constexpr KnownField circleArena[] = {
    {"translation"},
    {"rotation"},
    {"name"},
    {"contactMaterial", material, "default"},
    {"radius"},
    {"floorAppearance", looks},
    {"floorTileSize", looks},
    {"wallThickness"},
    {"wallHeight"},
    {"wallAppearance", looks},
    {"subdivision"},
};

constexpr KnownField floorNode[] = {
    {"translation"},
    {"rotation"},
    {"name"},
    {"contactMaterial", material, "default"},
    {"size"},
    {"tileSize"},
    {"appearance", looks},
};

constexpr KnownField woodenBox[] = {
    {"translation"},         {"rotation"}, {"name"}, {"size"}, {"mass"},
    {"immersionProperties"}, {"locked"},
};

constexpr KnownField cardboardBox[] = {
    {"translation"}, {"rotation"},
    {"name"},        {"size"},
    {"mass"},        {"immersionProperties"},
    {"locked"},      {"lidAngle", "the box stands closed"},
};

constexpr KnownField plasticCrate[] = {
    {"translation"}, {"rotation"}, {"name"}, {"size"}, {"color", looks}, {"mass"},
};

constexpr KnownField plasticFruitBox[] = {
    {"translation"}, {"rotation"}, {"name"}, {"color", looks}, {"mass"},
};

constexpr KnownField oilBarrel[] = {
    {"translation"},         {"rotation"},          {"name"}, {"height"}, {"radius"}, {"physics"},
    {"immersionProperties"}, {"recognitionColors"},
};

constexpr KnownField wall[] = {
    {"translation"}, {"rotation"}, {"name"}, {"size"}, {"appearance", looks},
};

constexpr KnownField solidBox[] = {
    {"translation"},
    {"rotation"},
    {"name"},
    {"size"},
    {"contactMaterial", material, "default"},
    {"appearance", looks},
    {"physics"},
    {"enableBoundingObject", noBounds, "TRUE"},
    {"castShadows"},
    {"recognitionColors"},
};

constexpr KnownField solidRoundedBox[] = {
    {"translation"},
    {"rotation"},
    {"name"},
    {"size"},
    {"borderRadius"},
    {"subdivision"},
    {"contactMaterial", material, "default"},
    {"appearance", looks},
    {"physics"},
    {"enableBoundingObject", noBounds, "TRUE"},
    {"castShadows"},
    {"recognitionColors"},
};

constexpr KnownField solidPipe[] = {
    {"translation"},
    {"rotation"},
    {"name"},
    {"height"},
    {"radius"},
    {"thickness"},
    {"subdivision"},
    {"accuracy"},
    {"contactMaterial", material, "default"},
    {"appearance", looks},
    {"physics"},
    {"enableBoundingObject", noBounds, "TRUE"},
    {"castShadows"},
    {"recognitionColors"},
};

constexpr KnownField table[] = {
    {"translation"}, {"rotation"},    {"name"},           {"size"},
    {"feetSize"},    {"feetPadding"}, {"frameThickness"},
};

constexpr KnownField legoWall[] = {
    {"translation"},
    {"rotation"},
    {"name"},
    {"textureUrl", looks},
};

constexpr KnownField legoInterval[] = {{"translation"}, {"rotation"}, {"name"}};

// Ties a type's name to its fields without owning either. Both point at static data, so a span
// handed out by known_fields stays good for the whole run.
struct Table {
    std::string_view type;
    std::span<const KnownField> fields;
};

// Constant: the world may be read before any dynamic initialiser has run.
constexpr Table tables[] = {
    {"WorldInfo", worldInfo},
    {"ContactProperties", contactProperties},
    {"Physics", physics},
    {"Group", group},
    {"Pose", pose},
    {"Transform", transform},
    {"Solid", solid},
    {"E-puck", epuck},
    {"GPS", gps},
    {"Compass", compass},
    {"Emitter", emitter},
    {"Receiver", receiver},
    {"Shape", shape},
    {"Box", box},
    {"Cylinder", cylinder},
    {"Capsule", cylinder},
    {"Sphere", sphere},
    {"Plane", plane},
    {"PBRAppearance", pbrAppearance},
    {"Appearance", appearance},
    {"Material", materialNode},
    {"ImageTexture", imageTexture},
    {"TextureTransform", textureTransform},
    {"PointLight", pointLight},
    {"SpotLight", spotLight},
    {"DirectionalLight", directionalLight},
    {"TexturedBackgroundLight", backgroundLight},
    {"RectangleArena", rectangleArena},
    {"CircleArena", circleArena},
    {"Floor", floorNode},
    {"WoodenBox", woodenBox},
    {"CardboardBox", cardboardBox},
    {"PlasticCrate", plasticCrate},
    {"PlasticFruitBox", plasticFruitBox},
    {"OilBarrel", oilBarrel},
    {"Wall", wall},
    {"SolidBox", solidBox},
    {"SolidRoundedBox", solidRoundedBox},
    {"SolidPipe", solidPipe},
    {"Table", table},
    {"LegoWall", legoWall},
    {"LegoInterval", legoInterval},
};

// The array's length is deduced from the argument, so a list can grow without a count to keep in
// step.
template <std::size_t n>
bool among(const std::string_view (&names)[n], std::string_view name) {
    return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

// Insertions, deletions, substitutions and two letters swapped each count one: "rnu" is
// as near "run" as "rum" is.
std::size_t edit_distance(std::string_view a, std::string_view b) {
    // Three rows of the table: the one two back, the one before and this one.
    std::vector<std::size_t> twoBack(b.size() + 1);
    // Row i holds the cost of turning the first i letters of a into each start of b. Three rows
    // are enough, because a swap looks back two rows and the other edits at most one.
    std::vector<std::size_t> before(b.size() + 1);
    std::vector<std::size_t> row(b.size() + 1);
    // Starting from nothing, the first j letters of b take j insertions.
    for (std::size_t j = 0; j <= b.size(); ++j) {
        before[j] = j;
    }
    for (std::size_t i = 1; i <= a.size(); ++i) {
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            // In turn: drop a letter of a, add one of b, or step over both, which is free when
            // they match and costs 1 when they differ.
            row[j] = std::min(
                {before[j] + 1, row[j - 1] + 1, before[j - 1] + (a[i - 1] != b[j - 1] ? 1u : 0u)});
            // For "rnu" and "run" at i = 3, j = 3 the last two letters match crosswise, so the
            // cost is twoBack[1] + 1 = 1 where the other edits give 2. The bounds on i and j come
            // first because they guard the indexes i - 2 and j - 2.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                row[j] = std::min(row[j], twoBack[j - 2] + 1);
            }
        }
        // The order matters: the old `before` must end in twoBack and the finished row in
        // `before`. row is left with stale numbers, which the next pass overwrites from index 0
        // up.
        std::swap(twoBack, before);
        std::swap(before, row);
    }
    // The swaps left the last finished row in `before`. With a empty the loop never ran, and this
    // is still b.size().
    return before[b.size()];
}

}  // namespace

bool decorative_node(std::string_view type) {
    return among(decorativeNodes, type);
}

std::span<const KnownField> known_fields(std::string_view type) {
    for (const Table& t : tables) {
        if (t.type == type) {
            return t.fields;
        }
    }
    // An empty span cannot be mistaken for a known type, as every table has at least one entry.
    return {};
}

// The node's type is not asked for, so a name belongs in decorativeFields only if it is without
// effect in every type that has it.
bool decorative_field(std::string_view name) {
    return among(decorativeFields, name);
}

// The E-puck's turretSlot is the only pair with a meaning; its groundSensorsSlot, like other
// fields, gives an empty view.
std::string_view slot_meaning(std::string_view type, std::string_view field) {
    return type == "E-puck" && field == "turretSlot" ? "its controller finds no such device"
                                                     : std::string_view{};
}

// A third of the shorter name's letters may be wrong, and one in any case: "colr" is
// color, "foo" is not on.
std::optional<std::string_view> nearest_name(std::string_view name,
                                             std::span<const std::string_view> names) {
    // The result points at the caller's own text, so the text behind `names` must outlive it.
    std::optional<std::string_view> best;
    std::size_t bestDistance = 0;
    for (const std::string_view known : names) {
        const std::size_t d = edit_distance(name, known);
        // For "colr" and "color", 4 / 3 allows 1 and the distance is 1, so they match. For "foo"
        // and "on", 2 / 3 is 0, raised to 1, but the distance is 2. Two names of nine letters may
        // differ by 3.
        const std::size_t allowed =
            std::max<std::size_t>(1, std::min(name.size(), known.size()) / 3);
        // The strict < keeps the earlier of two equally near names, so the order of `names`
        // settles ties. bestDistance means nothing until best is set, hence the test of best
        // before it.
        if (d <= allowed && (!best || d < bestDistance)) {
            best = known;
            bestDistance = d;
        }
    }
    return best;
}

}  // namespace pucksim
