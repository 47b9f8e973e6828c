// webots::Emitter: the robot's radio emitter (<webots/emitter.h>).
#pragma once

#include <webots/emitter.h>
#include <webots/Device.hpp>

namespace webots {

class Emitter : public Device {
  public:
    enum { CHANNEL_BROADCAST = WB_CHANNEL_BROADCAST };
    // 1 when the packet is queued for the next step, 0 when it does not fit.
    int send(const void* data, int size) { return wb_emitter_send(getTag(), data, size); }
    void setChannel(int channel) { wb_emitter_set_channel(getTag(), channel); }
    int getChannel() const { return wb_emitter_get_channel(getTag()); }
    void setRange(double range) { wb_emitter_set_range(getTag(), range); }
    double getRange() const { return wb_emitter_get_range(getTag()); }
    int getBufferSize() const { return wb_emitter_get_buffer_size(getTag()); }

  protected:
    explicit Emitter(WbDeviceTag tag) : Device(tag) {}
    friend class Robot;
};

}  // namespace webots
