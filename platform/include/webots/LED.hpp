// webots::LED: one of the e-puck's LEDs (<webots/led.h>).
#pragma once

#include <webots/led.h>
#include <webots/Device.hpp>

namespace webots {

class LED : public Device {
  public:
    // 0 turns it off; k >= 1 the k-th colour, an intensity 0..255, or 0xRRGGBB, by its kind.
    void set(int value) { wb_led_set(getTag(), value); }
    int get() const { return wb_led_get(getTag()); }

  protected:
    explicit LED(WbDeviceTag tag) : Device(tag) {}
    friend class Robot;
};

}  // namespace webots
