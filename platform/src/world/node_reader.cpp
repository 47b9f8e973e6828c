/*
 * Turns the syntax tree of a world into a WorldDescription and, for fields_read(), lists the
 * fields that such a reading asks for. run() expands the PROTOs, settles the release and the
 * WorldInfo, and only then walks the nodes: visit() finds a node's reader in the table by its
 * type, and nodes that hold others hand them a composed pose through children(). Results gather in
 * world_, which run() moves out at the end, so a reader serves one run. Values that cannot be used
 * end the reading through fields_.fail_at, with a position; warn() only adds a message and lets it
 * go on.
 */
#include "node_reader.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unordered_set>

#include "input_text.hpp"
#include "protos.hpp"

namespace pucksim {

// The node types that are read; every other node is skipped, with what it holds, unless
// it has a controller: then it is a robot that cannot be simulated.
constinit const NodeReader::Kind NodeReader::kinds[] = {
    {"Group", &NodeReader::group},
    {"Pose", &NodeReader::pose},
    {"Transform", &NodeReader::pose},
    {"Solid", &NodeReader::solid_node},
    {"E-puck", &NodeReader::robot},
    {"Robot", &NodeReader::other_robot},
    {"RectangleArena", &NodeReader::rectangle_arena},
    {"CircleArena", &NodeReader::circle_arena},
    {"Floor", &NodeReader::floor},
    {"WoodenBox", &NodeReader::packing_box},
    {"CardboardBox", &NodeReader::packing_box},
    {"OilBarrel", &NodeReader::oil_barrel},
    {"Wall", &NodeReader::wall},
    {"SolidBox", &NodeReader::solid_box},
    {"SolidPipe", &NodeReader::solid_pipe},
    {"PlasticCrate", &NodeReader::plastic_crate},
    {"PlasticFruitBox", &NodeReader::fruit_box},
    {"SolidRoundedBox", &NodeReader::rounded_box},
    {"Table", &NodeReader::table},
    {"LegoWall", &NodeReader::lego_brick},
    {"LegoInterval", &NodeReader::lego_brick},
    {"PointLight", &NodeReader::point_light},
    {"SpotLight", &NodeReader::spot_light},
    {"DirectionalLight", &NodeReader::directional_light},
    {"TexturedBackgroundLight", &NodeReader::background_light},
    {"Background", &NodeReader::background},
    {"TexturedBackground", &NodeReader::textured_background},
};

// Joins the numbers in the order written: a single run of numbers is taken as it is, and a list
// gives up its items one after another. An empty list gives an empty vector, not a failure, so a
// caller that needs numbers has to check the count.
std::vector<double> NodeReader::numbers_of(const Field& field, const std::string& message) const {
    std::vector<double> numbers;
    const auto collect = [&](const Value& v) {
        const auto* values = std::get_if<std::vector<double>>(&v.data);
        // The lines after this dereference the pointer, so they count on fail_at not returning. A
        // list inside a list ends here too, as only one level is opened.
        if (values == nullptr) {
            fields_.fail_at(v.at, message);
        }
        numbers.insert(numbers.end(), values->begin(), values->end());
    };
    if (const auto* list = std::get_if<ValueList>(&field.value.data)) {
        for (const Value& item : *list) {
            collect(item);
        }
    } else {
        collect(field.value);
    }
    return numbers;
}

// The cast drops any fraction and needs a value within the range of long long. It gives 1e6 as
// 1000000, where %g would give 1e+06.
std::string whole_text(double value) {
    return std::to_string(static_cast<long long>(value));
}

// The length is the test: an excerpt exactly two characters longer than the text is taken as the
// text with nothing but its quotes added, and the text is shown in double quotes. With any other
// length the excerpt itself is shown.
std::string string_text(const std::string& text) {
    const std::string shown = excerpt(text);
    return shown.size() == text.size() + 2 ? "\"" + text + "\"" : shown;
}

std::string number_text(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// Four significant digits each, with anything nearer zero than 5e-5 shown as 0, so that the
// rounding left by a rotation does not reach the user: (6.1e-17, -1, 0.70711) becomes "0 -1
// 0.7071".
std::string vector_text(const Vec3& v) {
    std::string text;
    for (const double x : v) {
        char number[32];
        std::snprintf(number, sizeof number, "%.4g", std::fabs(x) < 5e-5 ? 0.0 : x);
        text += (text.empty() ? "" : " ") + std::string(number);
    }
    return text;
}

// An empty resourceFile means that relative paths are found from the world file itself. The reader
// keeps views of both names, so their text must last until this returns.
WorldDescription parse_world_file(std::string_view text, std::string_view fileName,
                                  std::string_view resourceFile) {
    return NodeReader(fileName, resourceFile.empty() ? fileName : resourceFile)
        .run(parse_world_syntax(text, fileName));
}

namespace {

using Seen = std::unordered_set<const Node*>;

// Declared ahead because the two overloads call each other: a value leads to nodes, and a node to
// the values of its fields.
void note_fields(const Node& node, Seen& seen, std::vector<FieldsRead>& out);

// A null node reference, a number or a text matches neither branch and ends the descent.
void note_fields(const Value& value, Seen& seen, std::vector<FieldsRead>& out) {
    if (const auto* node = std::get_if<NodeRef>(&value.data); node != nullptr && *node) {
        note_fields(**node, seen, out);
    } else if (const auto* list = std::get_if<ValueList>(&value.data)) {
        for (const Value& item : *list) {
            note_fields(item, seen, out);
        }
    }
}

// Each node once, however many USEs stand for it.
void note_fields(const Node& node, Seen& seen, std::vector<FieldsRead>& out) {
    // Marked before its fields are walked, and by address: a shared node gives one entry, while
    // two nodes written alike give two.
    if (!seen.insert(&node).second) {
        return;
    }
    // A copy is sorted, so the node's own record keeps its order; the sort is needed because
    // std::unique drops only neighbouring repeats. Asked for size, name, size, a node is listed
    // with name, size.
    std::vector<std::string> names = node.asked;
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    // Added before the descent, so a node comes ahead of those it holds.
    out.push_back({node.type, node.at.line, node.at.column, names});
    for (const Field& field : node.fields) {
        note_fields(field.value, seen, out);
    }
}

}  // namespace

// Does a complete reading for its side effect alone: the lookups leave their names in each node's
// asked list, which the walk afterwards collects. The WorldDescription is thrown away.
std::vector<FieldsRead> fields_read(std::string_view text, std::string_view fileName) {
    const SyntaxTree tree = parse_world_syntax(text, fileName);
    // The destructor clears the flag however the function is left, by an exception too; left set,
    // it would make later runs skip check_fields and name_not_modelled.
    struct Noting {
        Noting() { noteFieldsAsked = true; }
        ~Noting() { noteFieldsAsked = false; }
    } noting;
    NodeReader(fileName).run(tree);
    std::vector<FieldsRead> out;
    Seen seen;
    for (const auto& node : tree.nodes) {
        note_fields(*node, seen, out);
    }
    return out;
}

// The order matters: the visits depend on oldRelease_, oldYUp_ and world_.frame, so the version
// and the WorldInfo are dealt with before any node is visited.
WorldDescription NodeReader::run(const SyntaxTree& parsed) {
    // The world's own PROTOs are read as the nodes they stand for; what of them cannot be is
    // not modelled, as a node of no reader is.
    const ProtoExpansion protos(
        parsed, resourceFile_,
        [this](int line, const std::string& node, const std::string& meaning) {
            if (node.empty()) {
                warn(line, meaning);
            } else {
                not_modelled(node, line, meaning);
            }
        });
    const SyntaxTree& tree = protos.tree();
    world_.fileName = std::string(fileName_);
    const Node* info = nullptr;
    // The whole top level is searched first, since a WorldInfo may stand after the robots and
    // arenas that depend on it.
    for (const auto& node : tree.nodes) {
        if (node->type == "WorldInfo") {
            if (info != nullptr) {
                fields_.fail_at(node->at, "a second WorldInfo; expected one at most");
            }
            info = node.get();
        }
    }
    // info may be null here: a world without a WorldInfo is still judged by its header.
    check_version(tree.version, info);
    if (info != nullptr) {
        world_info(*info);
    }
    for (const auto& node : tree.nodes) {
        visit(*node, Affine{});
    }
    if (!oldRelease_.empty()) {
        warn(1, "a world of " + oldRelease_ +
                    ", from before R2022a, whose robots and arenas stand z-up as the "
                    "simulator's models have since R2022a: read as such");
    }
    // Robots of other kinds matter here only when there is no E-puck at all; then the first one
    // met explains the refusal better than the general message does.
    if (world_.robots.empty()) {
        if (!world_.otherRobots.empty()) {
            const OtherRobot& other = world_.otherRobots.front();
            fields_.fail_at({other.line, 1}, cannot_simulate(other));
        }
        fields_.fail_at(Position{},
                        "the world has no robot; expected an E-puck node such as 'E-puck { "
                        "controller \"<extern>\" }'");
    }
    // fields_read() reads for the names alone.
    if (!noteFieldsAsked) {
        check_fields(tree);
        name_not_modelled();
    }
    // A member is not moved implicitly on return, so without std::move the whole description would
    // be copied.
    return std::move(world_);
}

// Worlds before R2022a held y-up models, which the simulator turns as it opens them. One
// saved since may already hold z-up ones under its old header: it is judged by them. Before
// R2020b no world named its coordinateSystem: all stood y-up, as does one whose gravity
// points down its -y.
void NodeReader::check_version(const std::string& version, const Node* info) {
    // Both parts must be read for a header to count as dated: "R2021b" gives 2021 and 'b', while
    // "R2021" gives one part only. Headers that begin with V count as older than all the dated
    // ones.
    int year = 0;
    char release = 0;
    const bool dated = std::sscanf(version.c_str(), "R%4d%c", &year, &release) == 2;
    const bool older = !version.empty() && version[0] == 'V';
    // From R2022a on, both oldRelease_ and oldYUp_ stay empty, which switches off the checks for
    // old worlds in require_upright().
    if (!(dated && year < 2022) && !older) {
        return;
    }
    oldRelease_ = version;
    // A named coordinateSystem says where up is, so oldYUp_ stays empty and world_.frame decides.
    if (info != nullptr && info->field("coordinateSystem") != nullptr) {
        return;
    }
    // Only a vector can show a direction; a gravity given as a single number leaves g->size() at 1
    // and settles nothing.
    const Field* gravity = info != nullptr ? info->field("gravity") : nullptr;
    const auto* g =
        gravity != nullptr ? std::get_if<std::vector<double>>(&gravity->value.data) : nullptr;
    // R2020a is caught here, whereas R2020b goes on to the gravity test. There 0 -9.81 0 means
    // y-up, and 0 0 -9.81 does not, as the y part must be negative and larger in size than both
    // others.
    if (older || (dated && (year < 2020 || (year == 2020 && release == 'a')))) {
        oldYUp_ = "the up axis of every world of before R2020b (which named no coordinateSystem)";
    } else if (g != nullptr && g->size() == 3 && (*g)[1] < 0 &&
               std::fabs((*g)[1]) > std::fmax(std::fabs((*g)[0]), std::fabs((*g)[2]))) {
        oldYUp_ =
            "the world's up axis (its gravity points down -y, and it names no coordinateSystem)";
    }
}

void NodeReader::world_info(const Node& node) {
    static const std::string steps =
        "a whole number of milliseconds from 1 to " + std::to_string(longestBasicTimeStep);
    // The call sets only the lower limit; the upper one is checked further down. That check can
    // take the field as present, since the fallback of 32 is within the limit.
    world_.basicTimeStepMs = fields_.whole(node, "basicTimeStep", 32, 1, steps.c_str());
    // Older worlds give gravity as a vector; its length is what the accelerometer feels.
    if (const auto* g = fields_.typed<std::vector<double>>(node, "gravity", "numbers")) {
        // The sum of squares serves as the check as well: a NaN, an infinity or a square that
        // overflows makes it non-finite. 0 -9.81 0 gives sqrt(96.2361) = 9.81, and a lone -9.81
        // gives 9.81 too, as the sign is lost.
        double sum = 0.0;
        for (const double x : *g) {
            sum += x * x;
        }
        if ((g->size() != 1 && g->size() != 3) || !std::isfinite(sum)) {
            fields_.fail_at(node.field("gravity")->value.at,
                            "WorldInfo.gravity: expected a number (m/s^2) or, in an older "
                            "world, 3 numbers");
        }
        world_.gravity = std::sqrt(sum);
    }
    if (world_.basicTimeStepMs > longestBasicTimeStep) {
        fields_.fail_at(node.field("basicTimeStep")->value.at,
                        "WorldInfo.basicTimeStep " + std::to_string(world_.basicTimeStepMs) +
                            ": out of range; expected " + steps);
    }
    // The lower limit is that of a 32-bit int, so negative seeds are accepted.
    world_.randomSeed = fields_.whole(node, "randomSeed", 0, -2147483648.0, "a whole number");
    // Must come before gps_coordinate_system(), which checks the latitude in world_.gpsReference.
    fields_.numbers(node, "gpsReference", world_.gpsReference, "3 numbers");
    gps_coordinate_system(node);
    contact_properties(node);
    // Without the field, world_.frame keeps the value it started with.
    if (const auto system = fields_.text(node, "coordinateSystem")) {
        if (*system == "ENU") {
            world_.frame = Frame::enu;
        } else if (*system == "NUE") {
            world_.frame = Frame::nue;
        } else if (*system == "EUN") {
            world_.frame = Frame::eun;
        } else {
            fields_.fail_at(node.field("coordinateSystem")->value.at,
                            "WorldInfo.coordinateSystem " + string_text(*system) +
                                ": expected \"ENU\", \"NUE\" or \"EUN\"");
        }
    }
}

// "local" or "WGS84"; a WGS84 reference is a latitude (which must be one), a longitude and
// an altitude.
void NodeReader::gps_coordinate_system(const Node& info) {
    const auto system = fields_.text(info, "gpsCoordinateSystem");
    if (!system || *system == "local") {
        return;
    }
    if (*system != "WGS84") {
        fields_.fail_at(info.field("gpsCoordinateSystem")->value.at,
                        "WorldInfo.gpsCoordinateSystem " + string_text(*system) +
                            ": expected \"local\" or \"WGS84\"");
    }
    world_.gpsWgs84 = true;
    // Checked for WGS84 only: in a "local" system the first number is no latitude and may be of
    // any size.
    if (const double latitude = world_.gpsReference[0]; std::fabs(latitude) > 90.0) {
        fields_.fail_at(info.field("gpsReference")->value.at,
                        "WorldInfo.gpsReference " + vector_text(world_.gpsReference) +
                            ": a latitude of " + number_text(latitude) +
                            " degrees; expected a latitude from -90 to 90, a longitude and an "
                            "altitude, as the GPS is \"WGS84\"");
    }
}

// The friction of each pair of materials the world sets; the default materials' is that of
// the robot's body and every wall that gives no material of its own.
void NodeReader::contact_properties(const Node& info) {
    const Field* field = info.field("contactProperties");
    if (field == nullptr) {
        return;
    }
    const auto* items = std::get_if<ValueList>(&field->value.data);
    if (items == nullptr) {
        return;
    }
    // Items that are not ContactProperties nodes are passed over without a message.
    for (const Value& item : *items) {
        const auto* node = std::get_if<NodeRef>(&item.data);
        if (node == nullptr || !*node || (*node)->type != "ContactProperties") {
            continue;
        }
        const Node& c = **node;
        // A material left out counts as "default", so a node that names neither sets the friction
        // between default materials.
        ContactFriction contact{.material1 = fields_.text(c, "material1").value_or("default"),
                                .material2 = fields_.text(c, "material2").value_or("default")};
        // [ mu ... ] or a bare number: the first is the friction along every direction; an
        // empty list leaves the default.
        const Field* friction = c.field("coulombFriction");
        // Brings the ways of writing the field down to one value: a list gives its first item, and
        // a bare value stands for itself. Null, from a missing field or an empty list, skips the
        // check and leaves ContactFriction's own default.
        const Value* first = friction != nullptr ? &friction->value : nullptr;
        if (const auto* list = first != nullptr ? std::get_if<ValueList>(&first->data) : nullptr) {
            first = list->empty() ? nullptr : &list->front();
        }
        if (first != nullptr) {
            const auto* numbers = std::get_if<std::vector<double>>(&first->data);
            // NAN stands for a value that is not a number or holds none, so that the test below
            // refuses it along with real non-finite ones.
            const double mu = numbers != nullptr && !numbers->empty() ? numbers->front() : NAN;
            if (!std::isfinite(mu) || (mu < 0.0 && mu != -1.0)) {
                fields_.fail_at(friction->value.at,
                                "ContactProperties.coulombFriction: expected a friction of 0 or "
                                "more, or -1 for no sliding at all");
            }
            // -1 is the one negative value let through, and becomes an infinite friction; 0.5
            // stays 0.5, and -0.5 has already failed.
            contact.coulombFriction = mu == -1.0 ? INFINITY : mu;
        }
        world_.contacts.push_back(std::move(contact));
    }
    // Looked up after the loop, because it needs every pair in world_.contacts.
    world_.wallFriction = coulomb_friction(world_, "default", "default");
}

// The first entry of the same type wins and ends the search. A type outside the table is not
// descended into, so nodes below it get no reader from here.
void NodeReader::visit(const Node& node, const Affine& parent) {
    for (const Kind& kind : kinds) {
        if (kind.type == node.type) {
            (this->*kind.read)(node, parent);
            return;
        }
    }
    // Such a node is recorded as a robot and then still goes on to not_modelled_node().
    if (node.field("controller") != nullptr) {
        other_robot(node, parent);
    }
    not_modelled_node(node);
}

// The field may hold one bare node or a list; a value is only one of these, so either the first
// call or the loop does the work. Null references are skipped, and a node used in several places
// is visited in each, with the pose of that place.
void NodeReader::children(const Node& node, const Affine& pose) {
    const Field* field = node.field("children");
    if (field == nullptr) {
        return;
    }
    const auto visit_node = [&](const Value& value) {
        if (const auto* child = std::get_if<NodeRef>(&value.data); child != nullptr && *child) {
            visit(**child, pose);
        }
    };
    visit_node(field->value);
    if (const auto* items = std::get_if<ValueList>(&field->value.data)) {
        for (const Value& item : *items) {
            visit_node(item);
        }
    }
}

void NodeReader::group(const Node& node, const Affine& parent) {
    children(node, parent);
}

void NodeReader::pose(const Node& node, const Affine& parent) {
    // The holder's pose is on the left and the node's own on the right; composing poses does not
    // commute, so the factors must keep this order.
    children(node, parent * fields_.local_pose(node));
}

void NodeReader::warn(int line, const std::string& what) {
    world_.warnings.push_back("world file '" + std::string(fileName_) + "', line " +
                              std::to_string(line) + ": " + what);
}

// A robot or arena stands on the floor: its +z must be the world's up axis.
void NodeReader::require_upright(const Node& node, const Affine& parent, const Affine& pose) const {
    // Comes first because the tests below measure the direction of these axes, and an axis scaled
    // to nothing or past the range of a double has none.
    if (const char* why = scaled_away({pose.linear[0], pose.linear[1], pose.linear[2]})) {
        fields_.fail_at(node.at, node.type + " " + why +
                                     " by the Transforms that hold it; expected scales whose "
                                     "product is neither 0 nor beyond the largest double");
    }
    const Field* rotation = node.field("rotation");
    // Called where the code must not go on: it ends in fail_at. The message points at the rotation
    // if there is one, else at the node.
    const auto refuse_y_up = [&](const std::string& up) {
        fields_.fail_at(
            rotation != nullptr ? rotation->value.at : node.at,
            "a world of " + oldRelease_ + ", from before R2022a, whose " + node.type + " (line " +
                std::to_string(node.at.line) + ") stands y-up: its +y points along " +
                vector_text(pose.linear[1]) + ", " + up +
                ", as the models of before "
                "R2022a stood; open it in the robot simulator R2022a or later, which converts "
                "it, save it, and load the saved file");
    };
    // Measured against NUE, whose up is +y, and not against world_.frame, which no
    // coordinateSystem has set in this case. It has to precede the test of +z: in a z-up frame an
    // unturned y-up model would pass that one.
    if (!oldYUp_.empty() && lean(pose.linear[1], Frame::nue) <= uprightTolerance) {
        refuse_y_up(oldYUp_);
    }
    // The normal way out: +z is on the world's up axis within the tolerance. Turning about that
    // axis does not matter.
    if (lean(pose.linear[2], world_.frame) <= uprightTolerance) {
        return;
    }
    // For an old world that names its frame: +z is off the up axis but +y is on it, the mark of a
    // y-up model rather than of a wrong rotation.
    if (!oldRelease_.empty() && lean(pose.linear[1], world_.frame) <= uprightTolerance) {
        refuse_y_up("the world's up axis");
    }
    // Only chooses the wording of the message. Two axes are enough for a pure rotation, as the
    // third follows from them.
    const bool held = parent.linear[0] != Vec3{1, 0, 0} || parent.linear[1] != Vec3{0, 1, 0};
    const std::string why =
        rotation != nullptr ? node.type + ".rotation tilts it off the ground"
        : held              ? node.type + " is tilted off the ground by the nodes that hold it"
                            : node.type + " has no rotation, and unturned it lies off the ground";
    // NUE and EUN both have +y up, so one flag picks the advice for all three frames.
    const bool enu = world_.frame == Frame::enu;
    fields_.fail_at(
        rotation != nullptr ? rotation->value.at : node.at,
        why + ": its up axis (+z) points along " + vector_text(pose.linear[2]) +
            ", and the up axis of an " + std::string(frame_name(world_.frame)) + " world is " +
            (enu ? "+z" : "+y") + "; expected a rotation that keeps +z on " +
            (enu ? "+z, such as 0 0 1 1.5708 (facing +y)"
                 : "+y, such as 1 0 0 -1.5708 (facing +x) or 1 1 1 -2.0944 (facing +z)"));
}

// Each piece of a ring is a body of the physics: a ring of thousands would cost its
// every step.
int NodeReader::subdivision(const Node& node, int fallback) const {
    // Only the upper limit is set here. Small and negative numbers are returned as written, for
    // the caller to deal with.
    constexpr int most = 1000;
    const int n = fields_.whole(node, "subdivision", fallback, -2147483648.0, "a whole number");
    if (n > most) {
        fields_.fail_at(node.field("subdivision")->value.at,
                        node.type + ".subdivision " + std::to_string(n) +
                            ": out of range; expected a whole number up to " +
                            std::to_string(most));
    }
    return n;
}

double NodeReader::intensity(const Node& node, std::string_view name, double fallback) const {
    // Static, so the text is built once and the pointer handed to fields_.number stays valid.
    static const std::string range = "an intensity from 0 to " + whole_text(brightest);
    const double value = fields_.number(node, name, fallback, 0.0, range.c_str());
    // fields_.number is given the lower limit only. The fallback must not exceed brightest,
    // because the message takes its position from the written field.
    if (value > brightest) {
        fields_.fail_at(node.field(name)->value.at,
                        node.type + "." + std::string(name) + ": out of range; expected " + range);
    }
    return value;
}

// What the physics and the pictures are given stays finite and within reach.
void NodeReader::within_reach(const Node& node, const char* what, const Vec3& values) const {
    for (const double value : values) {
        // Written as a negated <= so that a NaN, for which every comparison is false, is refused
        // too; a value of exactly farthest passes.
        if (!(std::fabs(value) <= farthest)) {
            fields_.fail_at(node.at, node.type + ": its " + what + " (" + vector_text(values) +
                                         ") lies beyond " + whole_text(farthest) +
                                         " m of the origin; expected places and sizes within " +
                                         whole_text(farthest) + " m");
        }
    }
}

void NodeReader::within_reach(const Node& node, const Outline& outline) const {
    // The outline lies in a plane, so the third number is a filling 0.
    within_reach(node, "place", {outline.centre.u, outline.centre.v, 0.0});
    // The limit holds for the full size, so the halves are doubled: a half length of 0.6 times
    // farthest is refused.
    within_reach(node, "size", {outline.halfLength * 2, outline.halfWidth * 2, 0.0});
    // An angle is no distance, so it has no limit, but a NaN or infinite one would spoil all that
    // is worked out from it.
    if (!std::isfinite(outline.yaw)) {
        fields_.fail_at(node.at, node.type +
                                     ": its heading is not a finite number; expected a pose of "
                                     "finite numbers");
    }
}

}  // namespace pucksim
