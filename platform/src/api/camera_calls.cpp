// The camera: enabled and sampled as the other sensors are (sensor_calls.cpp), its frame
// drawn by the backend (devices/camera_view.hpp) when it is due.
#include <algorithm>
#include <cmath>
#include <string>

#include "calls.hpp"
#include "runtime.hpp"
#include "warnings.hpp"

namespace pucksim::calls {
namespace {

// Each call below looks its tag up here, then works on the fields of the Device it gets. On null
// the caller must do what `fallback` says, so that wording and the caller's own return value have
// to change together.
Device* camera(const char* function, WbDeviceTag tag, const char* fallback) {
    return device_for(rt(), function, tag, DeviceKind::camera, fallback);
}

// Taking the field as a pointer to member lets one lookup and one null check serve several
// getters. NaN for a bad tag cannot be mistaken for a setting.
double camera_number(const char* function, WbDeviceTag tag, double Device::*field) {
    const Device* d = camera(function, tag, "returning NaN");
    return d != nullptr ? d->*field : notANumber;
}

// An int has no NaN, so a bad tag gives 0 here.
int camera_side(const char* function, WbDeviceTag tag, int Device::*field) {
    const Device* d = camera(function, tag, "returning 0");
    return d != nullptr ? d->*field : 0;
}

// The e-puck's camera has no Focus node: 0, with the message a bad tag gets.
double no_focus(const char* function, WbDeviceTag tag) {
    // The device is dropped: the lookup is made for its message alone.
    camera(function, tag, "returning 0");
    return 0.0;
}

}  // namespace

// NULL while the camera is disabled (said once) and before its first frame.
CameraImage wb_camera_get_image(WbDeviceTag tag) {
    const Device* d = camera("wb_camera_get_image", tag, "returning NULL");
    if (d == nullptr) {
        return {};
    }
    if (!d->enabled()) {
        warn(Warning::notEnabled, {d->name}, [&] {
            return "wb_camera_get_image(): '" + d->name +
                   "' is not enabled (call wb_camera_enable() first); returning NULL";
        });
        return {};
    }
    // An enabled camera without a frame yet is an ordinary case, so this NULL comes without a
    // warning.
    if (!d->read || d->image.empty()) {
        return {};
    }
    // Points into the device's own image without a copy, so the bytes last only as long as that
    // buffer is left alone.
    return {d->image.data(), d->image.size()};
}

int wb_camera_get_width(WbDeviceTag tag) {
    return camera_side("wb_camera_get_width", tag, &Device::width);
}

int wb_camera_get_height(WbDeviceTag tag) {
    return camera_side("wb_camera_get_height", tag, &Device::height);
}

double wb_camera_get_fov(WbDeviceTag tag) {
    return camera_number("wb_camera_get_fov", tag, &Device::fov);
}

double wb_camera_get_min_fov(WbDeviceTag tag) {
    // The limit is a constant; the tag is looked up only to tell a camera from a bad tag.
    return camera("wb_camera_get_min_fov", tag, "returning NaN") != nullptr ? epuck::cameraMinFov
                                                                            : notANumber;
}

double wb_camera_get_max_fov(WbDeviceTag tag) {
    return camera("wb_camera_get_max_fov", tag, "returning NaN") != nullptr ? epuck::cameraMaxFov
                                                                            : notANumber;
}

// The model's Zoom allows 0.5 to 1.5 rad; a value beyond is held to it.
void wb_camera_set_fov(WbDeviceTag tag, double fov) {
    Device* d = camera("wb_camera_set_fov", tag, "call ignored");
    if (d == nullptr) {
        return;
    }
    // NaN has to be caught first: both comparisons below are false for it, and std::clamp would
    // pass it on into `fov`.
    if (std::isnan(fov)) {
        warn(Warning::badValue, {d->name, 1},
             [&] { return "wb_camera_set_fov(): '" + d->name + "': NaN; call ignored"; });
        return;
    }
    // A value out of range is corrected, not refused: 2.0 rad is stored as 1.5, and 0.2 as 0.5.
    // The 2 in the key keeps this warning apart from the NaN one.
    if (fov < epuck::cameraMinFov || fov > epuck::cameraMaxFov) {
        warn(Warning::badValue, {d->name, 2}, [&] {
            return "wb_camera_set_fov(): '" + d->name + "': " + std::to_string(fov) +
                   " rad is beyond its zoom's range of 0.5 to 1.5 rad; held to it";
        });
    }
    d->fov = std::clamp(fov, epuck::cameraMinFov, epuck::cameraMaxFov);
}

double wb_camera_get_near(WbDeviceTag tag) {
    return camera_number("wb_camera_get_near", tag, &Device::nearPlane);
}

double wb_camera_get_exposure(WbDeviceTag tag) {
    return camera_number("wb_camera_get_exposure", tag, &Device::exposure);
}

void wb_camera_set_exposure(WbDeviceTag tag, double exposure) {
    Device* d = camera("wb_camera_set_exposure", tag, "call ignored");
    if (d == nullptr) {
        return;
    }
    // The negated test catches NaN as well, which `exposure < 0.0` would let in. A refused value
    // leaves the old exposure standing.
    if (!(exposure >= 0.0)) {
        warn(Warning::badValue, {d->name, 3}, [&] {
            return "wb_camera_set_exposure(): '" + d->name + "': " + std::to_string(exposure) +
                   "; expected 0 or more; call ignored";
        });
        return;
    }
    d->exposure = exposure;
}

double wb_camera_get_focal_length(WbDeviceTag tag) {
    return no_focus("wb_camera_get_focal_length", tag);
}

double wb_camera_get_focal_distance(WbDeviceTag tag) {
    return no_focus("wb_camera_get_focal_distance", tag);
}

double wb_camera_get_min_focal_distance(WbDeviceTag tag) {
    return no_focus("wb_camera_get_min_focal_distance", tag);
}

double wb_camera_get_max_focal_distance(WbDeviceTag tag) {
    return no_focus("wb_camera_get_max_focal_distance", tag);
}

void wb_camera_set_focal_distance(WbDeviceTag tag, double) {
    const Device* d = camera("wb_camera_set_focal_distance", tag, "call ignored");
    if (d != nullptr) {
        // Keyed by the function's name, where the camera's other warnings are keyed by the
        // device's.
        warn(Warning::unsupported, {"wb_camera_set_focal_distance"}, [&] {
            return "wb_camera_set_focal_distance(): '" + d->name + "' has no focus; call ignored";
        });
    }
}

}  // namespace pucksim::calls
