/* Receivers: the e-puck's "receiver". Enabled, it queues the packets that reach it, in the
   order they were sent; the head is read, then dropped with wb_receiver_next_packet. */
#ifndef PUCKSIM_WB_RECEIVER_H
#define PUCKSIM_WB_RECEIVER_H

#include "types.h"

#ifdef __cplusplus
extern "C" {
#endif

#ifndef WB_CHANNEL_BROADCAST
#define WB_CHANNEL_BROADCAST -1
#endif

void wb_receiver_enable(WbDeviceTag tag, int sampling_period);
void wb_receiver_disable(WbDeviceTag tag);
int wb_receiver_get_sampling_period(WbDeviceTag tag);
int wb_receiver_get_queue_length(WbDeviceTag tag);
/* Drops the head of the queue. */
void wb_receiver_next_packet(WbDeviceTag tag);
/* The head's bytes, valid until wb_receiver_next_packet; NULL on an empty queue. */
const void* wb_receiver_get_data(WbDeviceTag tag);
int wb_receiver_get_data_size(WbDeviceTag tag);
/* 1 / r^2, r the distance between emitter and receiver when it arrived. */
double wb_receiver_get_signal_strength(WbDeviceTag tag);
/* The unit vector towards the emitter in the receiver's frame: x ahead, y left, z up. */
const double* wb_receiver_get_emitter_direction(WbDeviceTag tag);
/* -1 (WB_CHANNEL_BROADCAST) listens to every channel. */
void wb_receiver_set_channel(WbDeviceTag tag, int channel);
int wb_receiver_get_channel(WbDeviceTag tag);

#ifdef __cplusplus
}
#endif

#endif /* PUCKSIM_WB_RECEIVER_H */
