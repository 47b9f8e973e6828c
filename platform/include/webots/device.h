/* What every device tells of itself. */
#ifndef PUCKSIM_WB_DEVICE_H
#define PUCKSIM_WB_DEVICE_H

#include "nodes.h"
#include "types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The device's name, or NULL for an invalid tag; owned by the library. */
const char* wb_device_get_name(WbDeviceTag tag);
/* The device's model field ("" when it has none), or NULL for an invalid tag. */
const char* wb_device_get_model(WbDeviceTag tag);
/* The kind of node the device is, WB_NODE_NO_NODE for an invalid tag. */
WbNodeType wb_device_get_node_type(WbDeviceTag tag);

#ifdef __cplusplus
}
#endif

#endif /* PUCKSIM_WB_DEVICE_H */
