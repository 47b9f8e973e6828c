// The wheels' motors and their position sensors.
#include <cmath>
#include <cstdio>
#include <string>

#include "calls.hpp"
#include "runtime.hpp"
#include "warnings.hpp"

namespace pucksim::calls {
namespace {

// The default wording suits the setters, which do nothing on null. A getter passes its own,
// matching the value it then returns.
Device* motor(const char* function, WbDeviceTag tag, const char* fallback = "call ignored") {
    return device_for(rt(), function, tag, DeviceKind::motor, fallback);
}

// Reads one field of the motor as it stands, so a getter built on this shows what the setters
// stored, after any limiting.
double motor_value(const char* function, WbDeviceTag tag, double Device::*field) {
    const Device* m = motor(function, tag, "returning NaN");
    return m != nullptr ? m->*field : notANumber;
}

// A motor's setting, refused when NaN.
Device* settable(const char* function, WbDeviceTag tag, double value, const char* what, int which) {
    // Null comes back both for a bad tag and for a NaN value, each already reported, so a setter
    // needs just one null check before it goes on.
    Device* m = motor(function, tag);
    if (m != nullptr && std::isnan(value)) {
        // `which` numbers the setting (0 position, 1 velocity, 2 acceleration, 3 torque; the PID
        // gains use 4), so that a NaN in one does not share a key with a NaN in another on the
        // same motor.
        warn(Warning::nanCommand, {m->name, which}, [&] {
            return std::string(function) + "(): '" + m->name + "': " + what + " NaN; call ignored";
        });
        return nullptr;
    }
    return m;
}

// The device beside `tag` in its wheel's joint: a motor's sensor, a sensor's motor.
WbDeviceTag sibling(const char* function, WbDeviceTag tag, DeviceKind kind) {
    Runtime& r = rt();
    // `kind` is what `tag` itself must be, not what is looked for: the search below goes for the
    // opposite kind.
    const Device* device = device_for(r, function, tag, kind, "returning 0");
    if (device == nullptr) {
        return 0;
    }
    // The side is read from the device's name. Whatever is neither the left motor nor the left
    // sensor counts as right, so a further motor or position sensor would be paired with the right
    // wheel.
    const bool left = device->name == epuck::leftMotorName || device->name == epuck::leftSensorName;
    if (kind == DeviceKind::motor) {
        // For example, the left motor's tag with kind `motor` ends here with the tag of the left
        // sensor.
        return r.robot().find(left ? epuck::leftSensorName : epuck::rightSensorName);
    }
    return r.robot().find(left ? epuck::leftMotorName : epuck::rightMotorName);
}

void unmodelled_force(const char* function, WbDeviceTag tag) {
    if (const Device* m = motor(function, tag)) {
        // Keyed by the function alone, so the two wheels share one warning for each of the force
        // and torque calls.
        warn(Warning::unsupported, {function}, [&] {
            return std::string(function) + "(): '" + m->name +
                   "': the wheels are driven by their speeds alone here (2D kinematics), so a "
                   "force or torque is not applied; call ignored";
        });
    }
}

}  // namespace

void wb_motor_set_position(WbDeviceTag tag, double position) {
    Device* m = settable("wb_motor_set_position", tag, position, "position", 0);
    if (m == nullptr) {
        return;
    }
    // The soft limits hold the target while they are on (not both 0).
    if ((m->minPosition != 0.0 || m->maxPosition != 0.0) && !std::isinf(position)) {
        // With limits of -1 and 2, a position of 5 becomes 2. An infinite position skips this,
        // because in Webots it asks for plain speed control, and clamping it would turn it into an
        // ordinary target.
        position = std::clamp(position, m->minPosition, m->maxPosition);
    }
    m->targetPosition = position;
}

void wb_motor_set_velocity(WbDeviceTag tag, double velocity) {
    Device* m = settable("wb_motor_set_velocity", tag, velocity, "velocity", 1);
    if (m == nullptr) {
        return;
    }
    // A speed of exactly the maximum passes without a warning. An infinite one is caught here and
    // limited like any other.
    if (std::fabs(velocity) > m->maxVelocity) {
        warn(Warning::velocityLimit, {m->name}, [&] {
            char text[160];
            std::snprintf(text, sizeof text,
                          "': the requested velocity %g rad/s exceeds the maximum of %g rad/s; "
                          "limited to it (said once per motor)",
                          velocity, m->maxVelocity);
            // The name is joined on outside the fixed buffer, so a long one cannot be cut off by
            // snprintf's limit.
            return "wb_motor_set_velocity(): '" + m->name + text;
        });
        // Limits the size and keeps the sign, and so the direction of turning: with a maximum of
        // 6, a request of -10 becomes -6.
        velocity = std::copysign(m->maxVelocity, velocity);
    }
    m->targetVelocity = velocity;
}

void wb_motor_set_acceleration(WbDeviceTag tag, double acceleration) {
    Device* m = settable("wb_motor_set_acceleration", tag, acceleration, "acceleration", 2);
    if (m == nullptr) {
        return;
    }
    // Just -1 itself is let through below zero, as the mark for no limit; -0.5 is refused, and the
    // earlier setting stays.
    if (acceleration < 0.0 && acceleration != -1.0) {
        warn(Warning::badValue, {m->name, 2}, [&] {
            return "wb_motor_set_acceleration(): '" + m->name +
                   "': expected -1 (no limit) or an acceleration of 0 or more; call ignored";
        });
        return;
    }
    m->acceleration = acceleration;
}

void wb_motor_set_available_force(WbDeviceTag tag, double force) {
    // Force and torque share one stored value. The call stays inside this namespace, so it reaches
    // the model's function and not the recording one of the API; a warning then names the torque
    // call.
    wb_motor_set_available_torque(tag, force);
}

void wb_motor_set_available_torque(WbDeviceTag tag, double torque) {
    Device* m = settable("wb_motor_set_available_torque", tag, torque, "torque", 3);
    if (m == nullptr) {
        return;
    }
    // Unlike a bad acceleration, a torque out of range is held to the nearest bound: with a
    // maximum of 2, a request of 3 gives 2 and one of -1 gives 0.
    if (torque < 0.0 || torque > m->maxTorque) {
        warn(Warning::badValue, {m->name, 3}, [&] {
            char text[160];
            std::snprintf(text, sizeof text,
                          "': available torque %g N m; expected 0 to the maximum of %g; held to "
                          "that range",
                          torque, m->maxTorque);
            return "wb_motor_set_available_torque(): '" + m->name + text;
        });
        torque = std::clamp(torque, 0.0, m->maxTorque);
    }
    m->availableTorque = torque;
}

void wb_motor_set_control_pid(WbDeviceTag tag, double p, double i, double d) {
    Device* m = motor("wb_motor_set_control_pid", tag);
    if (m == nullptr) {
        return;
    }
    // One bad gain refuses all three, so the old set is never mixed with a new one. Infinite gains
    // are refused too, which the NaN test in settable() would not do.
    if (!(std::isfinite(p) && std::isfinite(i) && std::isfinite(d))) {
        warn(Warning::nanCommand, {m->name, 4}, [&] {
            return "wb_motor_set_control_pid(): '" + m->name +
                   "': expected finite gains; call ignored";
        });
        return;
    }
    m->pid = {p, i, d};
    // Raised on each accepted call, even when the gains are the same as before.
    m->pidReset = true;
}

void wb_motor_set_force(WbDeviceTag tag, double) {
    unmodelled_force("wb_motor_set_force", tag);
}

void wb_motor_set_torque(WbDeviceTag tag, double) {
    unmodelled_force("wb_motor_set_torque", tag);
}

double wb_motor_get_target_position(WbDeviceTag tag) {
    return motor_value("wb_motor_get_target_position", tag, &Device::targetPosition);
}

double wb_motor_get_min_position(WbDeviceTag tag) {
    return motor_value("wb_motor_get_min_position", tag, &Device::minPosition);
}

double wb_motor_get_max_position(WbDeviceTag tag) {
    return motor_value("wb_motor_get_max_position", tag, &Device::maxPosition);
}

double wb_motor_get_velocity(WbDeviceTag tag) {
    // This is the commanded speed after limiting, not a measured one: asking for more than the
    // maximum reads back as the maximum.
    return motor_value("wb_motor_get_velocity", tag, &Device::targetVelocity);
}

double wb_motor_get_max_velocity(WbDeviceTag tag) {
    return motor_value("wb_motor_get_max_velocity", tag, &Device::maxVelocity);
}

double wb_motor_get_acceleration(WbDeviceTag tag) {
    return motor_value("wb_motor_get_acceleration", tag, &Device::acceleration);
}

double wb_motor_get_available_force(WbDeviceTag tag) {
    // Reads the same field as the torque getter below, since both setters write to it.
    return motor_value("wb_motor_get_available_force", tag, &Device::availableTorque);
}

double wb_motor_get_available_torque(WbDeviceTag tag) {
    return motor_value("wb_motor_get_available_torque", tag, &Device::availableTorque);
}

double wb_motor_get_max_force(WbDeviceTag tag) {
    return motor_value("wb_motor_get_max_force", tag, &Device::maxTorque);
}

double wb_motor_get_max_torque(WbDeviceTag tag) {
    return motor_value("wb_motor_get_max_torque", tag, &Device::maxTorque);
}

void wb_motor_enable_force_feedback(WbDeviceTag tag, int sampling_period) {
    wb_motor_enable_torque_feedback(tag, sampling_period);
}

void wb_motor_disable_force_feedback(WbDeviceTag tag) {
    // Disabling is enabling with a period of 0, so a bad tag is reported under the name of the
    // enable call.
    wb_motor_enable_torque_feedback(tag, 0);
}

int wb_motor_get_force_feedback_sampling_period(WbDeviceTag tag) {
    return wb_motor_get_torque_feedback_sampling_period(tag);
}

double wb_motor_get_force_feedback(WbDeviceTag tag) {
    return wb_motor_get_torque_feedback(tag);
}

void wb_motor_enable_torque_feedback(WbDeviceTag tag, int sampling_period) {
    Device* m = motor("wb_motor_enable_torque_feedback", tag);
    if (m == nullptr) {
        return;
    }
    // Zero is valid and switches the feedback off. A negative period is refused and leaves the
    // present one in force.
    if (sampling_period < 0) {
        // The period is part of the key, so -1 and -5 count as two different warnings for the same
        // motor.
        warn(Warning::badPeriod, {m->name, sampling_period}, [&] {
            return "wb_motor_enable_torque_feedback(): '" + m->name + "': sampling period " +
                   std::to_string(sampling_period) +
                   " ms; expected 0 (disable) or more; call ignored";
        });
        return;
    }
    m->feedbackPeriodMs = sampling_period;
}

void wb_motor_disable_torque_feedback(WbDeviceTag tag) {
    wb_motor_enable_torque_feedback(tag, 0);
}

int wb_motor_get_torque_feedback_sampling_period(WbDeviceTag tag) {
    const Device* m = motor("wb_motor_get_torque_feedback_sampling_period", tag, "returning 0");
    // A result of 0 can mean disabled feedback or a bad tag; only the message tells them apart.
    return m != nullptr ? m->feedbackPeriodMs : 0;
}

// The 2D kinematics turns the wheels at their speeds and applies no torque to them.
double wb_motor_get_torque_feedback(WbDeviceTag tag) {
    const Device* m = motor("wb_motor_get_torque_feedback", tag, "returning NaN");
    if (m == nullptr) {
        return notANumber;
    }
    // The enabled check comes before the constant result, so a controller that forgot to enable
    // the feedback gets NaN and a warning, not a believable 0.
    if (m->feedbackPeriodMs == 0) {
        warn(Warning::notEnabled, {m->name}, [&] {
            return "wb_motor_get_torque_feedback(): '" + m->name +
                   "': its feedback is not enabled (call wb_motor_enable_torque_feedback() "
                   "first); returning NaN";
        });
        return notANumber;
    }
    // Given as soon as the feedback is enabled, without waiting for a step, since no reading is
    // involved.
    return 0.0;
}

WbJointType wb_motor_get_type(WbDeviceTag tag) {
    // The lookup only reports a bad tag; the answer is the same either way.
    motor("wb_motor_get_type", tag, "returning WB_ROTATIONAL");
    return WB_ROTATIONAL;
}

WbDeviceTag wb_motor_get_position_sensor(WbDeviceTag tag) {
    // Passes the motor's own kind; sibling() turns it into a search for the sensor.
    return sibling("wb_motor_get_position_sensor", tag, DeviceKind::motor);
}

// The e-puck's wheels have no brake.
WbDeviceTag wb_motor_get_brake(WbDeviceTag tag) {
    motor("wb_motor_get_brake", tag, "returning 0");
    return 0;
}

void wb_position_sensor_enable(WbDeviceTag tag, int sampling_period) {
    set_sampling_period(rt(), "wb_position_sensor_enable", tag, sampling_period,
                        DeviceKind::position_sensor);
}

void wb_position_sensor_disable(WbDeviceTag tag) {
    // A period of 0 is what disables the sensor, through the same path as enabling.
    set_sampling_period(rt(), "wb_position_sensor_disable", tag, 0, DeviceKind::position_sensor);
}

int wb_position_sensor_get_sampling_period(WbDeviceTag tag) {
    return sampling_period_of(rt(), "wb_position_sensor_get_sampling_period", tag,
                              DeviceKind::position_sensor);
}

double wb_position_sensor_get_value(WbDeviceTag tag) {
    // Null from readable() means there is no value to give, and it becomes NaN here. The name of
    // the enable call goes along with the request.
    const Device* d = readable(rt(), "wb_position_sensor_get_value", tag,
                               DeviceKind::position_sensor, "wb_position_sensor_enable");
    // The joint's position is a single number, so it sits in the first slot of `reading`.
    return d != nullptr ? d->reading[0] : notANumber;
}

WbJointType wb_position_sensor_get_type(WbDeviceTag tag) {
    device_for(rt(), "wb_position_sensor_get_type", tag, DeviceKind::position_sensor,
               "returning WB_ROTATIONAL");
    return WB_ROTATIONAL;
}

WbDeviceTag wb_position_sensor_get_motor(WbDeviceTag tag) {
    // The reverse of wb_motor_get_position_sensor(): the right sensor's tag gives the right
    // motor's.
    return sibling("wb_position_sensor_get_motor", tag, DeviceKind::position_sensor);
}

WbDeviceTag wb_position_sensor_get_brake(WbDeviceTag tag) {
    // Checks the tag for its message only; 0 stands for no device, as in wb_motor_get_brake().
    device_for(rt(), "wb_position_sensor_get_brake", tag, DeviceKind::position_sensor,
               "returning 0");
    return 0;
}

}  // namespace pucksim::calls
