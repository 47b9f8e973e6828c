// webots::Device: what every device of the robot tells of itself. The Robot makes and owns
// one object per device; a controller gets them from its getters and never deletes them.
#pragma once

#include <webots/device.h>

#include <string>

namespace webots {

class Robot;

namespace detail {
// The library's strings, "" where it answers NULL.
inline std::string text(const char* s) {
    return s ? std::string(s) : std::string();
}
}  // namespace detail

class Device {
  public:
    virtual ~Device() = default;
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    // The device's name.
    std::string getName() const { return detail::text(wb_device_get_name(tag_)); }
    // The device's model field, "" when it has none.
    std::string getModel() const { return detail::text(wb_device_get_model(tag_)); }
    // The kind of node the device is, a WB_NODE_* of <webots/nodes.h>.
    int getNodeType() const { return wb_device_get_node_type(tag_); }
    // The tag the C API knows the device by.
    WbDeviceTag getTag() const { return tag_; }

  protected:
    explicit Device(WbDeviceTag tag) : tag_(tag) {}

    // The Robot's object for tag if it is a T, else nullptr (also for tag 0 and with no Robot):
    // a device's getter of its sibling on the same joint hands out the same object as the Robot.
    template <class T>
    static T* ofTag(WbDeviceTag tag) {
        return objectOfTag_ ? dynamic_cast<T*>(objectOfTag_(tag)) : nullptr;
    }

  private:
    friend class Robot;
    // Set by the Robot while it lives.
    static inline Device* (*objectOfTag_)(WbDeviceTag tag) = nullptr;

    WbDeviceTag tag_;
};

}  // namespace webots
