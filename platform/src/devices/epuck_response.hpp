// What an e-puck's light sensor makes of the light it gets: the lookup of the model's
// sensors, [1 -> 4095, 2 -> 0] of the irradiance, and Gaussian noise of 1 % of the value,
// the reading held to [0, 4095]. Its geometry is in pucksim/epuck.hpp, the light it gets
// in light_model.hpp.
#pragma once

namespace pucksim::epuck {

inline constexpr double lightNoise = 0.01;  // of the value
inline constexpr double brightestReading = 4095.0;

inline double light_response(double irradiance) {
    if (!(irradiance > 1.0)) {
        return irradiance <= 1.0 ? brightestReading : 0.0;  // NaN only from an infinite light
    }
    if (irradiance >= 2.0) {
        return 0.0;
    }
    return brightestReading * (2.0 - irradiance);
}

}  // namespace pucksim::epuck
