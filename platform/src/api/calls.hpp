// The model's side of every call of calls.def: a function of the same name and parameters
// in namespace pucksim::calls, which api.cpp's definitions record and call. A call that
// hands out an array returns Numbers, so that the record holds its values.
#pragma once

#include <webots/accelerometer.h>
#include <webots/camera.h>
#include <webots/compass.h>
#include <webots/device.h>
#include <webots/distance_sensor.h>
#include <webots/emitter.h>
#include <webots/gps.h>
#include <webots/gyro.h>
#include <webots/keyboard.h>
#include <webots/led.h>
#include <webots/light_sensor.h>
#include <webots/motor.h>
#include <webots/position_sensor.h>
#include <webots/receiver.h>
#include <webots/robot.h>
#include <webots/speaker.h>

#include <cstddef>
#include <type_traits>

namespace pucksim {

// An array a call returns, and how many values it holds.
struct Numbers {
    const double* values = nullptr;
    int count = 0;
};

// A camera's frame a call returns, and how many bytes it holds; the record keeps a digest.
struct CameraImage {
    const unsigned char* bytes = nullptr;
    std::size_t size = 0;
};

template <class T>
struct ModelResult {
    using type = T;
};
template <>
struct ModelResult<const double*> {
    using type = Numbers;
};
template <>
struct ModelResult<const unsigned char*> {
    using type = CameraImage;
};
template <class T>
using Model = typename ModelResult<T>::type;

namespace calls {
#define PUCKSIM_CALL(result, name, params, args) Model<result> name params;
#define PUCKSIM_OWN(result, name, params)
#include "calls.def"
#undef PUCKSIM_CALL
#undef PUCKSIM_OWN
// The model's side of the two calls that carry bytes, which api.cpp records itself.
int emitter_send(WbDeviceTag tag, const void* data, int size);
const void* receiver_data(WbDeviceTag tag, int& size);
}  // namespace calls

// What an emitter may queue for one step, in bytes, less each packet's header.
inline constexpr std::size_t outboxCapacity = 60 * 1024;

}  // namespace pucksim
