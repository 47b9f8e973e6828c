// webots::Receiver: the robot's radio receiver (<webots/receiver.h>).
#pragma once

#include <webots/receiver.h>
#include <webots/Device.hpp>

namespace webots {

// Takes in radio packets through a queue that the library holds: after enable and a step, a
// controller loops while getQueueLength is above 0, reads the head packet, then calls nextPacket.
// The data, size, signal strength and direction getters all concern that head packet.
class Receiver : public Device {
  public:
    enum { CHANNEL_BROADCAST = WB_CHANNEL_BROADCAST };
    void enable(int samplingPeriod) { wb_receiver_enable(getTag(), samplingPeriod); }
    void disable() { wb_receiver_disable(getTag()); }
    int getSamplingPeriod() const { return wb_receiver_get_sampling_period(getTag()); }
    int getQueueLength() const { return wb_receiver_get_queue_length(getTag()); }
    // Drops the head packet, so copy what is still needed from getData first. Without this call,
    // the loop would read the same packet again.
    void nextPacket() { wb_receiver_next_packet(getTag()); }
    // The head packet's bytes, valid until nextPacket; nullptr on an empty queue.
    const void* getData() const { return wb_receiver_get_data(getTag()); }
    int getDataSize() const { return wb_receiver_get_data_size(getTag()); }
    double getSignalStrength() const { return wb_receiver_get_signal_strength(getTag()); }
    const double* getEmitterDirection() const {
        return wb_receiver_get_emitter_direction(getTag());
    }
    void setChannel(int channel) { wb_receiver_set_channel(getTag(), channel); }
    int getChannel() const { return wb_receiver_get_channel(getTag()); }

  protected:
    explicit Receiver(WbDeviceTag tag) : Device(tag) {}
    friend class Robot;
};

}  // namespace webots
