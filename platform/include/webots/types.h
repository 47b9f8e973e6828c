/* Types shared by every header of the controller C API. */
#ifndef PUCKSIM_WB_TYPES_H
#define PUCKSIM_WB_TYPES_H

#include <stdbool.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Handle of a robot device; 0 is never a valid device. */
typedef unsigned short WbDeviceTag;

/* Kind of joint a motor drives or a position sensor reads. */
typedef enum { WB_ROTATIONAL = 0, WB_LINEAR = 1 } WbJointType;

#ifdef __cplusplus
}
#endif

#endif /* PUCKSIM_WB_TYPES_H */
