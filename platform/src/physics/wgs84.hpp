// Latitude and longitude of a world's points, for a GPS of gpsCoordinateSystem "WGS84".
//
// The simulator's documents say only that it maps a position to WGS84 through a Universal
// Transverse Mercator projection, with gpsReference the latitude, longitude and altitude of
// the world's origin; the formulas and the choice of zone are not given. So the world's
// floor is taken as a sheet of the UTM grid: the origin at the reference's easting and
// northing in the reference's own zone, the world's east axis along the grid's easting,
// its north axis along the northing, the metres of the world the grid's metres. A point is
// then the inverse projection of the reference's grid point plus its east and north
// offsets, in that same zone however far it goes, so the map has no seam; its altitude is
// the reference's plus its height. A robot driving along the world's east axis keeps its
// grid northing, and so drifts from its parallel by the grid's convergence (1.7 degrees at
// 46.5 N, 6.6 E), as a map on that grid would have it.
//
// The projection is the transverse Mercator of k0 = 0.9996 through Krueger's series to the
// sixth order in the third flattening (Karney, "Transverse Mercator with an accuracy of a
// few nanometers", J. Geodesy 85, 2011): within a few thousand kilometres of the central
// meridian it is exact to well under a micrometre.
#pragma once

#include <array>
#include <cmath>
#include <numbers>

namespace pucksim::wgs84 {

inline constexpr double a = 6378137.0;          // the ellipsoid's equatorial radius, m
inline constexpr double f = 1 / 298.257223563;  // its flattening
inline constexpr double k0 = 0.9996;            // UTM's scale on the central meridian

struct Geodetic {
    double latitude = 0.0;   // degrees
    double longitude = 0.0;  // degrees, in (-180, 180]
    double altitude = 0.0;   // metres
};

// The transverse Mercator of the ellipsoid about a central meridian.
class TransverseMercator {
  public:
    TransverseMercator() {
        const double n = f / (2 - f);
        const double n2 = n * n;
        const double n3 = n2 * n;
        const double n4 = n3 * n;
        const double n5 = n4 * n;
        const double n6 = n5 * n;
        e_ = std::sqrt(f * (2 - f));
        scale_ = k0 * a / (1 + n) * (1 + n2 / 4 + n4 / 64 + n6 / 256);
        alpha_ = {
            n / 2 - 2 * n2 / 3 + 5 * n3 / 16 + 41 * n4 / 180 - 127 * n5 / 288 + 7891 * n6 / 37800,
            13 * n2 / 48 - 3 * n3 / 5 + 557 * n4 / 1440 + 281 * n5 / 630 - 1983433 * n6 / 1935360,
            61 * n3 / 240 - 103 * n4 / 140 + 15061 * n5 / 26880 + 167603 * n6 / 181440,
            49561 * n4 / 161280 - 179 * n5 / 168 + 6601661 * n6 / 7257600,
            34729 * n5 / 80640 - 3418889 * n6 / 1995840,
            212378941 * n6 / 319334400};
        beta_ = {n / 2 - 2 * n2 / 3 + 37 * n3 / 96 - n4 / 360 - 81 * n5 / 512 + 96199 * n6 / 604800,
                 n2 / 48 + n3 / 15 - 437 * n4 / 1440 + 46 * n5 / 105 - 1118711 * n6 / 3870720,
                 17 * n3 / 480 - 37 * n4 / 840 - 209 * n5 / 4480 + 5569 * n6 / 90720,
                 4397 * n4 / 161280 - 11 * n5 / 504 - 830251 * n6 / 7257600,
                 4583 * n5 / 161280 - 108847 * n6 / 3991680,
                 20648693 * n6 / 638668800};
    }

    // Easting and northing (m, from the central meridian and the equator) of a latitude
    // and a longitude from the central meridian, in radians.
    std::array<double, 2> forward(double latitude, double longitude) const {
        const double tau = conformal(std::tan(latitude));
        const double xi0 = std::atan2(tau, std::cos(longitude));
        const double eta0 = std::asinh(std::sin(longitude) / std::hypot(tau, std::cos(longitude)));
        double xi = xi0;
        double eta = eta0;
        for (int j = 1; j <= 6; ++j) {
            xi += alpha_[static_cast<std::size_t>(j - 1)] * std::sin(2 * j * xi0) *
                  std::cosh(2 * j * eta0);
            eta += alpha_[static_cast<std::size_t>(j - 1)] * std::cos(2 * j * xi0) *
                   std::sinh(2 * j * eta0);
        }
        return {scale_ * eta, scale_ * xi};
    }

    // The latitude and the longitude from the central meridian (rad) of a grid point.
    std::array<double, 2> inverse(double easting, double northing) const {
        const double xi = northing / scale_;
        const double eta = easting / scale_;
        double xi0 = xi;
        double eta0 = eta;
        for (int j = 1; j <= 6; ++j) {
            xi0 -= beta_[static_cast<std::size_t>(j - 1)] * std::sin(2 * j * xi) *
                   std::cosh(2 * j * eta);
            eta0 -= beta_[static_cast<std::size_t>(j - 1)] * std::cos(2 * j * xi) *
                    std::sinh(2 * j * eta);
        }
        const double tauPrime = std::sin(xi0) / std::hypot(std::sinh(eta0), std::cos(xi0));
        const double longitude = std::atan2(std::sinh(eta0), std::cos(xi0));
        // The geodetic latitude whose conformal one this is, by Newton's method: each
        // step squares the error, and the start is within 0.2 degrees.
        const double e2 = e_ * e_;
        double tau = tauPrime / (1 - e2);
        for (int i = 0; i < 6; ++i) {
            const double t = conformal(tau);
            const double slope =
                (1 - e2) * std::hypot(1.0, t) * std::hypot(1.0, tau) / (1 + (1 - e2) * tau * tau);
            const double step = (tauPrime - t) / slope;
            tau += step;
            if (!(std::fabs(step) > 1e-15 * std::max(1.0, std::fabs(tau)))) {
                break;
            }
        }
        return {std::atan(tau), longitude};
    }

  private:
    // tan of the conformal latitude, from tan of the geodetic one.
    double conformal(double tau) const {
        const double sigma = std::sinh(e_ * std::atanh(e_ * tau / std::hypot(1.0, tau)));
        return tau * std::hypot(1.0, sigma) - sigma * std::hypot(1.0, tau);
    }

    double e_ = 0.0;
    double scale_ = 0.0;  // k0 times the rectifying radius
    std::array<double, 6> alpha_{};
    std::array<double, 6> beta_{};
};

// The UTM zone (1 to 60) whose six degrees hold a longitude, and its central meridian.
inline int utm_zone(double longitude) {
    const double from = std::fmod(longitude + 180.0, 360.0);
    const int zone = static_cast<int>(std::floor((from < 0 ? from + 360.0 : from) / 6.0)) % 60;
    return zone + 1;
}

inline double central_meridian(int zone) {
    return -183.0 + 6.0 * zone;
}

// The world's floor laid on the UTM grid of its reference (see above).
class Map {
  public:
    // `reference`: latitude and longitude (degrees), altitude (m) of the world's origin.
    explicit Map(const std::array<double, 3>& reference)
        : centre_(central_meridian(utm_zone(reference[1]))), altitude_(reference[2]) {
        constexpr double rad = std::numbers::pi / 180.0;
        origin_ =
            tm_.forward(reference[0] * rad, std::remainder(reference[1] - centre_, 360.0) * rad);
    }

    // The point `east` and `north` metres from the origin on the floor, `up` above it.
    Geodetic at(double east, double north, double up) const {
        constexpr double deg = 180.0 / std::numbers::pi;
        const auto [latitude, longitude] = tm_.inverse(origin_[0] + east, origin_[1] + north);
        double lon = std::remainder(centre_ + longitude * deg, 360.0);
        if (lon == -180.0) {
            lon = 180.0;
        }
        return {latitude * deg, lon, altitude_ + up};
    }

  private:
    TransverseMercator tm_;
    double centre_;  // the zone's central meridian, degrees
    double altitude_;
    std::array<double, 2> origin_{};
};

}  // namespace pucksim::wgs84
