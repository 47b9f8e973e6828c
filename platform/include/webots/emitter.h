/* Emitters: the e-puck's "emitter", a radio. In a world of several robots its packets reach
   the other robots' receivers on its channel within its range, a basic step after they are
   sent; a robot alone has no one to hear them. */
#ifndef PUCKSIM_WB_EMITTER_H
#define PUCKSIM_WB_EMITTER_H

#include "types.h"

#ifdef __cplusplus
extern "C" {
#endif

#ifndef WB_CHANNEL_BROADCAST
#define WB_CHANNEL_BROADCAST -1
#endif

/* Queues a packet of `size` >= 1 bytes for the next step: 1, or 0 when it does not fit. */
int wb_emitter_send(WbDeviceTag tag, const void* data, int size);
/* -1 (WB_CHANNEL_BROADCAST) sends to every channel. */
void wb_emitter_set_channel(WbDeviceTag tag, int channel);
int wb_emitter_get_channel(WbDeviceTag tag);
/* Metres; -1 is unbounded. */
void wb_emitter_set_range(WbDeviceTag tag, double range);
double wb_emitter_get_range(WbDeviceTag tag);
/* Bytes; -1 is unlimited. */
int wb_emitter_get_buffer_size(WbDeviceTag tag);

#ifdef __cplusplus
}
#endif

#endif /* PUCKSIM_WB_EMITTER_H */
