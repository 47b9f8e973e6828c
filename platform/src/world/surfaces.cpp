// What the world's surfaces look like to an infra-red sensor: the colour, roughness and
// transparency of every solid's appearance, and of every floor's, with its texture.
//
// An appearance is a PBRAppearance (baseColor, roughness, transparency, baseColorMap), an
// Appearance (its Material's diffuseColor and transparency, its texture) or one of the
// library's appearances, known by name. A texture is an ImageTexture whose first url is a
// PNG or JPEG file, found from the world file's folder. A solid takes its texture's mean
// colour, a floor its texture's pixel at each point.
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
#include <stb/stb_image.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "input_text.hpp"
#include "node_reader.hpp"

namespace pucksim {
namespace {

// Beyond any floor's texture: what a world's images may make us hold.
constexpr int largestImageSide = 4096;
constexpr std::size_t largestImageFile = std::size_t{64} << 20;

// The looks the library's appearances and objects have of their own, from textures that are
// not read here: each an approximate colour and roughness of what it shows, as no document
// gives them. `appearance`: one a world may name as an appearance node; else the built-in
// look of the object of that name.
struct LibraryLook {
    std::string_view name;
    bool appearance;
    Surface surface;
};

constexpr LibraryLook libraryLooks[] = {
    // Light grey metal, finely scratched: RectangleArena's walls.
    {"BrushedAluminium", true, {{0.75, 0.75, 0.75}, 0.3, 0.0}},
    // Varnished oak parquet, the mean of the light and dark squares of its "chequered" type:
    // the arenas' floors. The chequer itself is not drawn, as its layout is not known here.
    {"Parquetry", true, {{0.55, 0.4, 0.25}, 0.4, 0.0}},
    // Off-white rough plaster: Wall.
    {"Roughcast", true, {{0.85, 0.83, 0.78}, 0.9, 0.0}},
    // Pale pine planks.
    {"WoodenBox", false, {{0.7, 0.55, 0.35}, 0.6, 0.0}},
    // Brown corrugated cardboard.
    {"CardboardBox", false, {{0.65, 0.5, 0.33}, 0.8, 0.0}},
    // Dark red paint, the colour its recognitionColors give.
    {"OilBarrel", false, {{0.4, 0.1, 0.1}, 0.5, 0.0}},
    // Its default appearance: a grey wall with tags painted on it, of roughness 0.5.
    {"SolidBox", false, {{0.55, 0.55, 0.55}, 0.5, 0.0}},
    // No appearance of it is documented: plain light grey.
    {"SolidPipe", false, {{0.8, 0.8, 0.8}, 0.5, 0.0}},
    // Moulded plastic, of the colour of its `color` field (this is its default).
    {"PlasticCrate", false, {{0.9, 0.2, 0.2}, 0.5, 0.0}},
    {"PlasticFruitBox", false, {{0.0, 1.0, 0.5}, 0.5, 0.0}},
    // Varnished wood, top and feet alike.
    {"Table", false, {{0.6, 0.45, 0.3}, 0.4, 0.0}},
    // Glossy pale bricks, the colour of the template its texture is drawn on; the interval
    // between two walls is of the same bricks.
    {"LegoWall", false, {{0.85, 0.85, 0.85}, 0.2, 0.0}},
    {"LegoInterval", false, {{0.85, 0.85, 0.85}, 0.2, 0.0}},
};

// The first Shape of a value, through Pose, Transform and Group nodes (a Solid inside is
// an obstacle of its own).
const Node* first_shape(const Value& value) {
    if (const auto* items = std::get_if<ValueList>(&value.data)) {
        for (const Value& item : *items) {
            if (const Node* shape = first_shape(item)) {
                return shape;
            }
        }
        return nullptr;
    }
    const auto* ref = std::get_if<NodeRef>(&value.data);
    if (ref == nullptr || !*ref) {
        return nullptr;
    }
    const Node& node = **ref;
    if (node.type == "Shape") {
        return &node;
    }
    if (node.type == "Pose" || node.type == "Transform" || node.type == "Group") {
        const Field* children = node.field("children");
        return children != nullptr ? first_shape(children->value) : nullptr;
    }
    return nullptr;
}

// The bytes of a regular file of at most largestImageFile bytes; empty with `why` set when
// it cannot be read.
std::string file_bytes(const std::string& path, std::string& why) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        why = std::string("cannot be read: ") + std::strerror(errno);
        return {};
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        why = "is not a regular file";
        return {};
    }
    const std::string limit =
        "beyond the limit of " + std::to_string(largestImageFile >> 20) + " MiB for an image file";
    if (static_cast<unsigned long long>(status.st_size) > largestImageFile) {
        why = "is " + std::to_string(status.st_size) + " bytes, " + limit;
        return {};
    }
    std::string bytes;
    char buffer[65536];
    while (true) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            why = std::string("cannot be read: ") + std::strerror(errno);
            return {};
        }
        if (n == 0) {
            return bytes;
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
        if (bytes.size() > largestImageFile) {
            why = "goes on " + limit;
            return {};
        }
    }
}

// A PNG or JPEG image as red, green and blue bytes; null with `why` set when it is neither,
// or too large.
std::shared_ptr<const Image> decode(const std::string& bytes, std::string& why) {
    const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
    const int size = static_cast<int>(bytes.size());
    int width = 0;
    int height = 0;
    int channels = 0;
    if (bytes.empty() || stbi_info_from_memory(data, size, &width, &height, &channels) == 0) {
        why = std::string("is not a PNG or JPEG image that can be decoded (") +
              (bytes.empty() ? "empty" : stbi_failure_reason()) + ")";
        return nullptr;
    }
    if (width > largestImageSide || height > largestImageSide) {
        why = "is " + std::to_string(width) + " x " + std::to_string(height) +
              " pixels, beyond the limit of " + std::to_string(largestImageSide) + " x " +
              std::to_string(largestImageSide) + " for a texture";
        return nullptr;
    }
    stbi_uc* pixels = stbi_load_from_memory(data, size, &width, &height, &channels, 3);
    if (pixels == nullptr) {
        why = std::string("cannot be decoded (") + stbi_failure_reason() + ")";
        return nullptr;
    }
    auto image = std::make_shared<Image>();
    image->width = width;
    image->height = height;
    const std::size_t count = std::size_t(width) * std::size_t(height);
    image->rgb.assign(pixels, pixels + 3 * count);
    stbi_image_free(pixels);
    double sum[3] = {0, 0, 0};
    for (std::size_t i = 0; i < 3 * count; ++i) {
        sum[i % 3] += image->rgb[i];
    }
    for (std::size_t c = 0; c < 3; ++c) {
        image->mean[c] = sum[c] / (255.0 * static_cast<double>(count));
    }
    return image;
}

// The fractional part of a texture coordinate, as the texture repeats; 0 for one that is
// not finite (a tile too small for the numbers).
double wrapped(double c) {
    const double f = c - std::floor(c);
    return std::isfinite(f) ? f : 0.0;
}

// The pixel of the ground's texture nearest to the floor's own point (x, y) from its centre.
// `turn`: the cosine and sine of the floor's yaw and of its texture's rotation.
Vec3 pixel(const Ground& g, const std::array<double, 4>& turn, double x, double y) {
    const Image& image = *g.texture;
    const TextureTransform& tt = g.textureTransform;
    const double s0 = (x + g.outline.halfLength) / g.tile[0] + tt.translation[0] + tt.center[0];
    const double t0 = (y + g.outline.halfWidth) / g.tile[1] + tt.translation[1] + tt.center[1];
    const double c = turn[2];
    const double r = turn[3];
    const double s = tt.scale[0] * (c * s0 - r * t0) - tt.center[0];
    const double t = tt.scale[1] * (r * s0 + c * t0) - tt.center[1];
    const int column = std::min(static_cast<int>(wrapped(s) * image.width), image.width - 1);
    const int fromBottom = std::min(static_cast<int>(wrapped(t) * image.height), image.height - 1);
    const std::size_t at =
        3 * (std::size_t(image.height - 1 - fromBottom) * std::size_t(image.width) +
             std::size_t(column));
    return {image.rgb[at] / 255.0, image.rgb[at + 1] / 255.0, image.rgb[at + 2] / 255.0};
}

std::array<double, 4> turn_of(const Ground& g) {
    return {std::cos(g.outline.yaw), std::sin(g.outline.yaw), std::cos(g.textureTransform.rotation),
            std::sin(g.textureTransform.rotation)};
}

// The surface of `g` at `p`; none where `p` lies off it.
std::optional<Surface> surface_on(const Ground& g, const std::array<double, 4>& turn,
                                  PlanePoint p) {
    const Outline& o = g.outline;
    const double du = p.u - o.centre.u;
    const double dv = p.v - o.centre.v;
    const double c = turn[0];
    const double s = turn[1];
    const double x = c * du + s * dv;
    const double y = -s * du + c * dv;
    const bool inside = o.shape == Outline::Shape::circle
                            ? std::hypot(x, y) <= o.halfLength
                            : std::fabs(x) <= o.halfLength && std::fabs(y) <= o.halfWidth;
    if (!inside) {
        return std::nullopt;
    }
    Surface out = g.surface;
    if (g.texture && g.texture->width > 0 && g.texture->height > 0) {
        const Vec3 texel = pixel(g, turn, x, y);
        for (std::size_t i = 0; i < 3; ++i) {
            out.color[i] *= texel[i];
        }
    }
    return out;
}

}  // namespace

NodeReader::Look NodeReader::library_look(std::string_view name) const {
    for (const LibraryLook& look : libraryLooks) {
        if (look.name == name) {
            return {look.surface, nullptr, {}};
        }
    }
    return {};
}

// The look of the appearance in `node`'s field `name`: the library's look `fallback`
// without the field, the defaults of no appearance for NULL.
NodeReader::Look NodeReader::look_field(const Node& node, std::string_view name,
                                        std::string_view fallback) {
    const NodeRef* appearance = fields_.typed<NodeRef>(node, name, "an appearance node or NULL");
    if (appearance == nullptr) {
        return library_look(fallback);
    }
    return *appearance ? look_of(**appearance) : Look{};
}

// No document gives the simulator's defaults: these are VRML97's, of which its nodes are
// the heirs (a Material's diffuseColor 0.8 0.8 0.8; an Appearance without a material, or
// none at all, white), and a PBRAppearance's base colour white and roughness 0.
NodeReader::Look NodeReader::look_of(const Node& a) {
    Look look;
    if (a.type == "PBRAppearance") {
        look.surface = {unit_color(a, "baseColor", {1, 1, 1}), fraction(a, "roughness", 0),
                        fraction(a, "transparency", 0)};
        look.image = texture(a, "baseColorMap");
        look.transform = texture_transform(a);
        return look;
    }
    if (a.type == "Appearance") {
        const NodeRef* material = fields_.typed<NodeRef>(a, "material", "a Material node or NULL");
        if (material != nullptr && *material && (*material)->type == "Material") {
            const Node& m = **material;
            look.surface = {unit_color(m, "diffuseColor", {0.8, 0.8, 0.8}), 0.0,
                            fraction(m, "transparency", 0)};
        }
        look.image = texture(a, "texture");
        look.transform = texture_transform(a);
        return look;
    }
    for (const LibraryLook& known : libraryLooks) {
        if (known.appearance && known.name == a.type) {
            look.surface = known.surface;
            return look;
        }
    }
    if (unknownLooks_.insert(a.type).second) {
        warn(a.at.line, "an appearance " + a.type +
                            " that is not read here: its surface is taken as white, of "
                            "roughness 0, to the infra-red sensors");
    }
    return look;
}

// The look of a Solid: that of its bounding object's Shape (a USE of one it shows), else
// of the first Shape among its children.
Surface NodeReader::solid_surface(const Node& node) {
    const Node* shape = nullptr;
    if (const Field* bounding = node.field("boundingObject")) {
        shape = first_shape(bounding->value);
    }
    if (shape == nullptr) {
        if (const Field* children = node.field("children")) {
            shape = first_shape(children->value);
        }
    }
    return shape != nullptr ? textured(look_field(*shape, "appearance", "")) : Surface{};
}

// A solid's colour: its texture's mean colour times its own.
Surface NodeReader::textured(const Look& look) {
    Surface out = look.surface;
    if (look.image) {
        for (std::size_t c = 0; c < 3; ++c) {
            out.color[c] *= look.image->mean[c];
        }
    }
    return out;
}

Vec3 NodeReader::unit_color(const Node& node, std::string_view name, const Vec3& fallback) const {
    Vec3 rgb = fallback;
    fields_.numbers(node, name, rgb, "3 numbers");
    for (const double c : rgb) {
        if (!(c >= 0.0 && c <= 1.0)) {
            fields_.fail_at(node.field(name)->value.at,
                            node.type + "." + std::string(name) + " " + vector_text(rgb) +
                                ": expected red, green and blue, each from 0 to 1");
        }
    }
    return rgb;
}

double NodeReader::fraction(const Node& node, std::string_view name, double fallback) const {
    const double value = fields_.number(node, name, fallback, 0.0, "a number from 0 to 1");
    if (value > 1.0) {
        fields_.fail_at(node.field(name)->value.at, node.type + "." + std::string(name) + " " +
                                                        number_text(value) +
                                                        ": expected a number from 0 to 1");
    }
    return value;
}

// The sides of one copy of a floor's texture. No reset of the models is known for a side
// of 0 or less.
std::array<double, 2> NodeReader::tile_size(const Node& node, std::string_view name) const {
    std::array<double, 2> tile{0.5, 0.5};
    fields_.numbers(node, name, tile, "2 numbers");
    if (!(tile[0] > 0.0 && tile[1] > 0.0)) {
        fields_.fail_at(node.field(name)->value.at,
                        node.type + "." + std::string(name) + " " + number_text(tile[0]) + " " +
                            number_text(tile[1]) + ": expected two sizes greater than 0");
    }
    return tile;
}

TextureTransform NodeReader::texture_transform(const Node& appearance) const {
    TextureTransform out;
    const NodeRef* ref =
        fields_.typed<NodeRef>(appearance, "textureTransform", "a TextureTransform node or NULL");
    if (ref == nullptr || !*ref || (*ref)->type != "TextureTransform") {
        return out;
    }
    const Node& t = **ref;
    fields_.numbers(t, "center", out.center, "2 numbers");
    out.rotation = fields_.number(t, "rotation", 0.0, -1e300, "a number");
    fields_.numbers(t, "scale", out.scale, "2 numbers");
    fields_.numbers(t, "translation", out.translation, "2 numbers");
    return out;
}

// The image of an appearance's ImageTexture; null for another kind of texture.
std::shared_ptr<const Image> NodeReader::texture(const Node& appearance, std::string_view name) {
    const NodeRef* ref = fields_.typed<NodeRef>(appearance, name, "an ImageTexture node or NULL");
    if (ref == nullptr || !*ref || (*ref)->type != "ImageTexture") {
        return nullptr;
    }
    return image(**ref);
}

// The image at the texture's first url, relative to the world file's folder. One that
// cannot be read is warned about once, and leaves the surface its appearance's colour.
std::shared_ptr<const Image> NodeReader::image(const Node& imageTexture) {
    const Field* field = imageTexture.field("url");
    if (field == nullptr) {
        return nullptr;
    }
    const std::string* url = std::get_if<std::string>(&field->value.data);
    Position at = field->value.at;
    if (const auto* items = std::get_if<ValueList>(&field->value.data); items != nullptr) {
        if (items->empty()) {
            return nullptr;
        }
        url = std::get_if<std::string>(&items->front().data);
        at = items->front().at;
    }
    if (url == nullptr) {
        fields_.fail_at(at, "ImageTexture.url: expected file names in quotes");
    }
    const bool remote = url->find("://") != std::string::npos;
    const std::string folder(resourceFile_.substr(0, resourceFile_.rfind('/') + 1));
    const std::string path =
        remote || url->empty() || url->front() == '/' || folder.empty() ? *url : folder + *url;
    const auto [found, fresh] = images_.try_emplace(path);
    if (!fresh) {
        return found->second;
    }
    std::string why;
    if (remote) {
        why = "is not a file of this machine";
    } else if (const std::string bytes = file_bytes(path, why); why.empty()) {
        found->second = decode(bytes, why);
    }
    if (!why.empty()) {
        // Paths are long: quoted in full, unless beyond any a file system holds.
        constexpr std::size_t longest = 4096;
        warn(at.line, "the texture " + excerpt(*url, longest) +
                          (path != *url ? " (" + excerpt(path, longest) + ")" : std::string()) +
                          " " + why +
                          "; the surface has its appearance's colour alone, and the run goes on");
    }
    return found->second;
}

void NodeReader::ground(const Node& node, const Affine& pose, Outline outline, const Look& look,
                        std::array<double, 2> tile) {
    outline.centre = to_plane(pose.offset, world_.frame);
    outline.yaw = yaw_of(pose.linear[0], world_.frame);
    within_reach(node, outline);
    world_.grounds.push_back({.outline = outline,
                              .node = node.type,
                              .surface = look.surface,
                              .texture = look.image,
                              .tile = tile,
                              .textureTransform = look.transform,
                              .line = node.at.line});
}

std::optional<Surface> floor_surface_at(const WorldDescription& world, PlanePoint p) {
    for (auto g = world.grounds.rbegin(); g != world.grounds.rend(); ++g) {
        if (auto surface = surface_on(*g, turn_of(*g), p)) {
            return surface;
        }
    }
    return std::nullopt;
}

FloorSurfaces::FloorSurfaces(const WorldDescription& world) : world_(world) {
    for (const Ground& g : world.grounds) {
        turns_.push_back(turn_of(g));
    }
}

std::optional<Surface> FloorSurfaces::at(PlanePoint p) const {
    for (std::size_t i = world_.grounds.size(); i-- > 0;) {
        if (auto surface = surface_on(world_.grounds[i], turns_[i], p)) {
            return surface;
        }
    }
    return std::nullopt;
}

}  // namespace pucksim
