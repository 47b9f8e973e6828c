// What every call of the API does first, and the messages of its misuse: one on standard
// error naming the function, and a safe result (nothing done, or NaN), as the simulator
// answers it.
#include "runtime.hpp"

#include <string>

#include "warnings.hpp"

namespace pucksim {

Runtime& rt() {
    static Runtime* runtime = new Runtime;
    return *runtime;
}

void initialise() {
    Runtime& r = rt();
    r.initialised = true;
    r.wallStart = std::chrono::steady_clock::now();
    r.lastFlush = r.wallStart;
}

Runtime& started(const char* function) {
    Runtime& r = rt();
    if (!r.initialised) {
        warn(Warning::notInitialised, {}, [&] {
            return std::string(function) + "() called before wb_robot_init(); initialising now";
        });
        initialise();
    }
    return r;
}

Device* device_for(Runtime& r, const char* function, unsigned short tag,
                   std::optional<DeviceKind> kind, const char* fallback) {
    Device* device = r.robot().get(tag);
    if (device == nullptr) {
        warn(Warning::noSuchTag, {function, tag}, [&] {
            return std::string(function) + "(): " +
                   (tag == 0 ? std::string("invalid device tag 0")
                             : "no device has tag " + std::to_string(tag)) +
                   "; " + fallback;
        });
        return nullptr;
    }
    if (kind && device->kind != *kind) {
        warn(Warning::wrongKind, {function, tag}, [&] {
            return std::string(function) + "(): '" + device->name + "' is a " +
                   std::string(kind_name(device->kind)) + ", not a " +
                   std::string(kind_name(*kind)) + "; " + fallback;
        });
        return nullptr;
    }
    return device;
}

const Device* readable(Runtime& r, const char* function, unsigned short tag, DeviceKind kind,
                       const char* enableFunction) {
    const Device* device = device_for(r, function, tag, kind, "returning NaN");
    if (device != nullptr && !device->enabled()) {
        warn(Warning::notEnabled, {device->name}, [&] {
            return std::string(function) + "(): '" + device->name + "' is not enabled (call " +
                   enableFunction + "() first); returning NaN";
        });
        return nullptr;
    }
    return device;
}

void set_sampling_period(Runtime& r, const char* function, unsigned short tag, int periodMs,
                         DeviceKind kind) {
    Device* device = device_for(r, function, tag, kind, "call ignored");
    if (device == nullptr) {
        return;
    }
    if (periodMs < 0) {
        // Each kind of sensor has its own enable function: the device tells them apart.
        warn(Warning::badPeriod, {device->name, periodMs}, [&] {
            return std::string(function) + "(): '" + device->name + "': sampling period " +
                   std::to_string(periodMs) + " ms; expected 0 (disable) or more; call ignored";
        });
        return;
    }
    // Enabled again at the same period, a sensor goes on as it was.
    if (periodMs == device->samplingPeriodMs) {
        return;
    }
    device->samplingPeriodMs = periodMs;
    device->sinceReadingMs = 0;
    device->read = false;
    if (periodMs == 0) {
        device->reading = {notANumber, notANumber, notANumber};
    }
}

int sampling_period_of(Runtime& r, const char* function, unsigned short tag, DeviceKind kind) {
    const Device* device = device_for(r, function, tag, kind, "returning 0");
    return device != nullptr ? device->samplingPeriodMs : 0;
}

}  // namespace pucksim
