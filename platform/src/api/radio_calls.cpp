// The emitter and the receiver. Packets queue on the devices: an emitter's until its step
// hands them to a world of several robots (a robot alone has no one to hear them, so they
// are dropped), a receiver's as they arrive.
#include <cmath>
#include <string>

#include "calls.hpp"
#include "runtime.hpp"
#include "warnings.hpp"

namespace pucksim::calls {
namespace {

// A tag that names no device, or a device of another kind, gives nullptr once device_for has
// written its message. The fallback text just ends that message: the caller must itself return the
// value that the words promise.
Device* emitter(const char* function, WbDeviceTag tag, const char* fallback) {
    return device_for(rt(), function, tag, DeviceKind::emitter, fallback);
}

Device* receiver(const char* function, WbDeviceTag tag, const char* fallback) {
    return device_for(rt(), function, tag, DeviceKind::receiver, fallback);
}

// The head of an enabled receiver's queue; nullptr, with a message, when there is none.
const Packet* head(const char* function, WbDeviceTag tag, const char* fallback) {
    // The packet stays in the queue and the pointer leads into it, so it must not be used after
    // wb_receiver_next_packet has erased that packet.
    const Device* d = receiver(function, tag, fallback);
    if (d == nullptr) {
        return nullptr;
    }
    if (d->packets.empty()) {
        // The number beside the device's name differs for each badValue message here (91 to 94),
        // so that two kinds of misuse on one device have different keys.
        warn(Warning::badValue, {d->name, 91}, [&] {
            return std::string(function) + "(): '" + d->name + "': the queue is empty; " + fallback;
        });
        return nullptr;
    }
    return &d->packets.front();
}

// Either kind's channel: emitters and receivers set and read it alike.
void set_channel(const char* function, DeviceKind kind, WbDeviceTag tag, int channel) {
    // The kind is passed on so that a receiver's tag given to the emitter's function, or the
    // reverse, is refused and not quietly set.
    Device* d = device_for(rt(), function, tag, kind, "call ignored");
    if (d == nullptr) {
        return;
    }
    // -1 passes and is stored as it is; -2 is refused and the channel set before stays.
    if (channel < -1) {
        warn(Warning::badValue, {d->name, 92}, [&] {
            return std::string(function) + "(): '" + d->name + "': channel " +
                   std::to_string(channel) + "; expected -1 (every channel) or more; call ignored";
        });
        return;
    }
    d->channel = channel;
}

// 0 is also a channel that can be set, so after a bad tag the message is what tells the two apart.
int channel_of(const char* function, DeviceKind kind, WbDeviceTag tag) {
    const Device* d = device_for(rt(), function, tag, kind, "returning 0");
    return d != nullptr ? d->channel : 0;
}

}  // namespace

void wb_emitter_set_channel(WbDeviceTag tag, int channel) {
    set_channel("wb_emitter_set_channel", DeviceKind::emitter, tag, channel);
}

int wb_emitter_get_channel(WbDeviceTag tag) {
    return channel_of("wb_emitter_get_channel", DeviceKind::emitter, tag);
}

// The e-puck's emitter has no maxRange: any range, or -1, is taken.
void wb_emitter_set_range(WbDeviceTag tag, double range) {
    Device* d = emitter("wb_emitter_set_range", tag, "call ignored");
    if (d == nullptr) {
        return;
    }
    // NaN needs its own test: every comparison with it but != is false, so the range test alone
    // would let it through. -0.5 is refused, while -1, 0 and infinity are taken.
    if (std::isnan(range) || (range < 0.0 && range != -1.0)) {
        warn(Warning::badValue, {d->name, 93}, [&] {
            return "wb_emitter_set_range(): '" + d->name + "': range " + std::to_string(range) +
                   "; expected -1 (unbounded) or 0 or more metres; call ignored";
        });
        return;
    }
    d->range = range;
}

double wb_emitter_get_range(WbDeviceTag tag) {
    const Device* d = emitter("wb_emitter_get_range", tag, "returning NaN");
    return d != nullptr ? d->range : notANumber;
}

// The answer does not depend on what is queued: -1 for an emitter, 0 with a message for a bad tag.
int wb_emitter_get_buffer_size(WbDeviceTag tag) {
    const Device* d = emitter("wb_emitter_get_buffer_size", tag, "returning 0");
    return d != nullptr ? -1 : 0;
}

void wb_receiver_enable(WbDeviceTag tag, int sampling_period) {
    set_sampling_period(rt(), "wb_receiver_enable", tag, sampling_period, DeviceKind::receiver);
}

void wb_receiver_disable(WbDeviceTag tag) {
    set_sampling_period(rt(), "wb_receiver_disable", tag, 0, DeviceKind::receiver);
}

int wb_receiver_get_sampling_period(WbDeviceTag tag) {
    return sampling_period_of(rt(), "wb_receiver_get_sampling_period", tag, DeviceKind::receiver);
}

// An empty queue is a plain 0 here, without the message that head() gives, so a controller can
// test the length before it reads a packet.
int wb_receiver_get_queue_length(WbDeviceTag tag) {
    const Device* d = receiver("wb_receiver_get_queue_length", tag, "returning 0");
    return d != nullptr ? static_cast<int>(d->packets.size()) : 0;
}

// head() gives a const packet, so the device is looked up again to be changed. The second lookup
// needs no null check, as head() has just found the same tag. With an empty queue nothing is
// erased.
void wb_receiver_next_packet(WbDeviceTag tag) {
    if (head("wb_receiver_next_packet", tag, "call ignored") != nullptr) {
        Device* d = receiver("wb_receiver_next_packet", tag, "call ignored");
        d->packets.erase(d->packets.begin());
    }
}

int wb_receiver_get_data_size(WbDeviceTag tag) {
    const Packet* p = head("wb_receiver_get_data_size", tag, "returning -1");
    return p != nullptr ? static_cast<int>(p->data.size()) : -1;
}

double wb_receiver_get_signal_strength(WbDeviceTag tag) {
    const Packet* p = head("wb_receiver_get_signal_strength", tag, "returning NaN");
    return p != nullptr ? p->strength : notANumber;
}

// The three numbers lie in the packet itself, so the result holds until that packet is taken off
// the queue.
Numbers wb_receiver_get_emitter_direction(WbDeviceTag tag) {
    const Packet* p = head("wb_receiver_get_emitter_direction", tag, "returning NULL");
    return p != nullptr ? Numbers{p->direction.data(), 3} : Numbers{};
}

void wb_receiver_set_channel(WbDeviceTag tag, int channel) {
    set_channel("wb_receiver_set_channel", DeviceKind::receiver, tag, channel);
}

int wb_receiver_get_channel(WbDeviceTag tag) {
    return channel_of("wb_receiver_get_channel", DeviceKind::receiver, tag);
}

// Used by api.cpp's own definitions of the two calls that carry bytes.
int emitter_send(WbDeviceTag tag, const void* data, int size) {
    Device* d = emitter("wb_emitter_send", tag, "returning 0");
    if (d == nullptr) {
        return 0;
    }
    // This comes before the test for a shared world, so a robot alone also hears of a bad packet.
    // It also keeps the cast of size to std::size_t below from turning a negative number into a
    // huge one.
    if (data == nullptr || size < 1) {
        warn(Warning::badValue, {d->name, 94}, [&] {
            return "wb_emitter_send(): '" + d->name + "': " +
                   (data == nullptr ? std::string("no data") : "size " + std::to_string(size)) +
                   "; expected a packet of 1 byte or more; returning 0";
        });
        return 0;
    }
    // Nothing is queued, yet the answer is 1, as for a packet sent. The backend is tested first
    // because there may be none yet.
    if (!rt().backend || !rt().backend->shares_world()) {
        return 1;
    }
    std::size_t queued = 0;
    for (const Packet& p : d->packets) {
        queued += p.data.size();
    }
    // What one step carries to the world.
    if (queued + static_cast<std::size_t>(size) > outboxCapacity) {
        return 0;
    }
    const auto* bytes = static_cast<const unsigned char*>(data);
    // The channel and range are taken at the time of sending: changing them later on the emitter
    // leaves packets already queued as they are.
    d->packets.push_back({.data = {bytes, bytes + size}, .channel = d->channel, .range = d->range});
    return 1;
}

// size is set on every path, to 0 beside a null pointer, whereas wb_receiver_get_data_size answers
// -1 when there is no packet.
const void* receiver_data(WbDeviceTag tag, int& size) {
    const Packet* p = head("wb_receiver_get_data", tag, "returning NULL");
    size = p != nullptr ? static_cast<int>(p->data.size()) : 0;
    return p != nullptr ? p->data.data() : nullptr;
}

}  // namespace pucksim::calls
