/* LEDs: the e-puck's ring led0-led7, body led8 and front led9. */
#ifndef PUCKSIM_WB_LED_H
#define PUCKSIM_WB_LED_H

#include "types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* 0 turns it off; k >= 1 the k-th colour, an intensity 0..255, or 0xRRGGBB, by the LED's kind. */
void wb_led_set(WbDeviceTag tag, int value);
/* The value of the last wb_led_set, 0 before any. */
int wb_led_get(WbDeviceTag tag);

#ifdef __cplusplus
}
#endif

#endif /* PUCKSIM_WB_LED_H */
