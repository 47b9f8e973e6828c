// A GPS of gpsCoordinateSystem "WGS84": the degrees it gives against a known point and an
// independent projection, in every frame, and what the controller API says of it.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <numbers>
#include <sstream>
#include <string>

#include "devices.hpp"
#include "pucksim/epuck.hpp"
#include "pucksim/input_error.hpp"
#include "pucksim/world.hpp"
#include "run_program.hpp"
#include "world_backend.hpp"
#include "world_text.hpp"

namespace {

using namespace pucksim;
using std::numbers::pi;

std::string upright(const std::string& frame) {
    return frame == "ENU" ? "0 0 1 0" : "1 0 0 -1.5707963267948966";
}

Settings settings_for_probe() {
    Settings settings;
    settings.controllerName = "probe";
    settings.seed = 1;
    return settings;
}

// The exact transverse Mercator of GeographicLib (TransverseMercatorProj -k 0.9996 -l 9)
// puts 46.5 N, 6.6 E at -184153.7797867264 5152401.8649795810 from zone 32's central
// meridian, and 100 m east and 200 m north of that grid point at these degrees.
constexpr double knownLatitude = 46.501825660175989;
constexpr double knownLongitude = 6.601222961009616;

// An independent projection: the USGS transverse Mercator series (Snyder, "Map Projections:
// A Working Manual", 1987, eq. 8-9 to 8-10), good to a millimetre near a zone.
std::array<double, 2> snyder(double latitude, double longitude, double centralMeridian) {
    const double a = 6378137.0;
    const double f = 1 / 298.257223563;
    const double e2 = f * (2 - f);
    const double ep2 = e2 / (1 - e2);
    const double p = latitude * pi / 180;
    const double n = a / std::sqrt(1 - e2 * std::sin(p) * std::sin(p));
    const double t = std::tan(p) * std::tan(p);
    const double c = ep2 * std::cos(p) * std::cos(p);
    const double d = std::remainder(longitude - centralMeridian, 360.0) * pi / 180 * std::cos(p);
    const double m =
        a * ((1 - e2 / 4 - 3 * e2 * e2 / 64 - 5 * e2 * e2 * e2 / 256) * p -
             (3 * e2 / 8 + 3 * e2 * e2 / 32 + 45 * e2 * e2 * e2 / 1024) * std::sin(2 * p) +
             (15 * e2 * e2 / 256 + 45 * e2 * e2 * e2 / 1024) * std::sin(4 * p) -
             35 * e2 * e2 * e2 / 3072 * std::sin(6 * p));
    const double x = 0.9996 * n *
                     (d + (1 - t + c) * std::pow(d, 3) / 6 +
                      (5 - 18 * t + t * t + 72 * c - 58 * ep2) * std::pow(d, 5) / 120);
    const double y =
        0.9996 * (m + n * std::tan(p) *
                          (d * d / 2 + (5 - t + 9 * c + 4 * c * c) * std::pow(d, 4) / 24 +
                           (61 - 58 * t + t * t + 600 * c - 330 * ep2) * std::pow(d, 6) / 720));
    return {x, y};
}

// The GPS of a robot whose GPS stands `east` and `north` of the world's origin, in an ENU,
// NUE or EUN world, after one step.
const Device& wgs84_gps(std::unique_ptr<WorldBackend>& backend, const std::string& frame,
                        const std::string& reference, double east, double north) {
    const double behind = -epuck::turretSlot[0];  // along -x, the way it faces
    const std::string placement =
        frame == "ENU"   ? std::to_string(east + behind) + " " + std::to_string(north) + " 0"
        : frame == "NUE" ? std::to_string(north + behind) + " 0 " + std::to_string(east)
                         : std::to_string(east + behind) + " 0 " + std::to_string(north);
    std::string text = testing_support::world_text(
        frame, "E-puck { controller \"probe\" translation " + placement + " rotation " +
                   upright(frame) + " turretSlot [ GPS { } ] }\n");
    text.replace(text.find("WorldInfo { "), 12,
                 "WorldInfo { gpsCoordinateSystem \"WGS84\" gpsReference " + reference + " ");
    backend = make_world_backend(parse_world_file(text, "w.wbt"), settings_for_probe());
    for (Device& device : backend->robot().all()) {
        device.samplingPeriodMs = 32;
    }
    backend->step(32);
    return *backend->robot().get(backend->robot().find("gps"));
}

// Latitude and longitude in degrees, altitude in metres, the reference the origin's: the
// world's east and north offsets are those of the reference's UTM grid point.
TEST(Wgs84Gps, GivesTheDegreesOfTheGridPointOfItsOffsetFromTheReference) {
    for (const std::string frame : {"ENU", "NUE", "EUN"}) {
        std::unique_ptr<WorldBackend> backend;
        const Device& gps = wgs84_gps(backend, frame, "46.5 6.6 400", 100, 200);
        EXPECT_TRUE(gps.wgs84);
        EXPECT_NEAR(gps.reading[0], knownLatitude, 1e-11) << frame;
        EXPECT_NEAR(gps.reading[1], knownLongitude, 1e-11) << frame;
        EXPECT_NEAR(gps.reading[2], 400 + epuck::turretSlot[2], 1e-9) << frame;
    }
    const struct {
        std::string reference;
        double east, north;
        double centralMeridian;  // of the reference's zone
    } cases[] = {
        {"46.5 6.6 400", 100, 200, 9},
        {"46.5 6.6 400", -3000, 4000, 9},
        {"-33.9 18.4 0", 250, -80, 21},         // southern
        {"0.0001 179.999 10", 2000, -30, 177},  // across the antimeridian and the equator
        {"89.9 45 0", -500, 700, 45},           // 11 km from the pole
        {"60 5.99 0", 900, 0, 3},               // at its zone's edge
    };
    for (const auto& c : cases) {
        std::unique_ptr<WorldBackend> backend;
        const Device& gps = wgs84_gps(backend, "ENU", c.reference, c.east, c.north);
        double reference[3];
        std::istringstream(c.reference) >> reference[0] >> reference[1] >> reference[2];
        const auto origin = snyder(reference[0], reference[1], c.centralMeridian);
        const auto at = snyder(gps.reading[0], gps.reading[1], c.centralMeridian);
        EXPECT_NEAR(at[0] - origin[0], c.east, 1e-4) << c.reference;
        EXPECT_NEAR(at[1] - origin[1], c.north, 1e-4) << c.reference;
        EXPECT_GT(gps.reading[1], -180) << c.reference;
        EXPECT_LE(gps.reading[1], 180) << c.reference;
    }
}

// Through the controller API: the GPS names its system, and reads in its own degrees or
// metres; degrees are written in degrees, minutes and seconds.
TEST(Wgs84Gps, TheApiNamesItsSystemAndWritesDegrees) {
    using namespace testing_support;
    const struct {
        std::string info;
        std::string first;  // of the probe's lines: the system and what the GPS reads
    } cases[] = {
        {"gpsCoordinateSystem \"WGS84\" gpsReference 46.5 6.6 400", "1 46.5018256601"},
        {"gpsCoordinateSystem \"local\" gpsReference 1 2 3", "0 101 202 3.0486"},
        {"", "0 100 200 0.0486"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        write_file(dir / "w.wbt", "#VRML_SIM R2023b utf8\nWorldInfo { " + c.info +
                                      " }\nE-puck { controller \"gps_probe\" translation 100.0095 "
                                      "200 0 turretSlot [ GPS { } ] }\n");
        const ProgramResult run =
            run_program({bin_dir() / "gps_probe",
                         {"46.501825660175989", "6.6012229610096", "10.9999999", "-0.5"},
                         dir.path(),
                         {{"PUCKSIM_WORLD", (dir / "w.wbt").string()}}});
        ASSERT_EQ(run.exitStatus, 0) << run.err;
        const auto lines = split_lines(run.out);
        ASSERT_EQ(lines.size(), 5u) << run.out;
        std::istringstream first(lines[0]);
        std::istringstream want(c.first);
        int system = -1;
        int wanted = -2;
        first >> system;
        want >> wanted;
        EXPECT_EQ(system, wanted) << c.info;
        for (double value = 0, expected = 0; want >> expected;) {
            first >> value;
            EXPECT_NEAR(value, expected, 1e-9) << c.info << ": " << lines[0];
        }
        EXPECT_EQ(lines[1], "46\u00b030\u20326.57\u2033");
        EXPECT_EQ(lines[2], "6\u00b036\u20324.40\u2033");
        EXPECT_EQ(lines[3], "11\u00b00\u20320.00\u2033");  // 59.99964 seconds round up
        EXPECT_EQ(lines[4], "-0\u00b030\u20320.00\u2033");
    }
}

TEST(Wgs84Gps, AReferenceThatIsNoLatitudeOrAnUnknownSystemIsRefused) {
    const struct {
        std::string info;
        std::string message;
    } cases[] = {
        {"gpsCoordinateSystem \"WGS84\" gpsReference 91 0 0",
         "WorldInfo.gpsReference 91 0 0: a latitude of 91 degrees; expected a latitude from -90 "
         "to 90, a longitude and an altitude, as the GPS is \"WGS84\""},
        {"gpsCoordinateSystem \"UTM\"",
         "WorldInfo.gpsCoordinateSystem \"UTM\": expected \"local\" or \"WGS84\""},
    };
    for (const auto& c : cases) {
        try {
            parse_world_file("#VRML_SIM R2023b utf8\nWorldInfo { " + c.info + " }\nE-puck { }\n",
                             "w.wbt");
            ADD_FAILURE() << c.info;
        } catch (const InputError& error) {
            const std::string what = error.what();
            EXPECT_TRUE(what.starts_with("world file 'w.wbt', line 2, column ")) << what;
            EXPECT_NE(what.find(c.message), std::string::npos) << what;
        }
    }
}

}  // namespace
