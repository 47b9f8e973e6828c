/* The keyboard of the simulator's window; a headless run has no key to give.
 *
 * A key is its ASCII code, or one of the special keys below, which lie in Unicode's
 * private-use area so that no character can be taken for one; held modifiers are OR-ed
 * on above the 16 bits of WB_KEYBOARD_KEY.
 */
#ifndef PUCKSIM_WB_KEYBOARD_H
#define PUCKSIM_WB_KEYBOARD_H

#ifdef __cplusplus
extern "C" {
#endif

enum {
    WB_KEYBOARD_END = 0xE000,
    WB_KEYBOARD_HOME = 0xE001,
    WB_KEYBOARD_LEFT = 0xE002,
    WB_KEYBOARD_UP = 0xE003,
    WB_KEYBOARD_RIGHT = 0xE004,
    WB_KEYBOARD_DOWN = 0xE005,
    WB_KEYBOARD_PAGEUP = 0xE006,
    WB_KEYBOARD_PAGEDOWN = 0xE007,
    WB_KEYBOARD_NUMPAD_HOME = 0xE008,
    WB_KEYBOARD_NUMPAD_LEFT = 0xE009,
    WB_KEYBOARD_NUMPAD_UP = 0xE00A,
    WB_KEYBOARD_NUMPAD_RIGHT = 0xE00B,
    WB_KEYBOARD_NUMPAD_DOWN = 0xE00C,
    WB_KEYBOARD_NUMPAD_END = 0xE00D,
    WB_KEYBOARD_KEY = 0xFFFF,
    WB_KEYBOARD_SHIFT = 0x10000,
    WB_KEYBOARD_CONTROL = 0x20000,
    WB_KEYBOARD_ALT = 0x40000
};

/* Starts reading the keyboard every sampling_period ms. */
void wb_keyboard_enable(int sampling_period);
/* Stops reading the keyboard. */
void wb_keyboard_disable(void);
/* The sampling period in ms, 0 when disabled. */
int wb_keyboard_get_sampling_period(void);
/* The next key held (its code OR-ed with the modifiers), or -1 when there is no more. */
int wb_keyboard_get_key(void);

#ifdef __cplusplus
}
#endif

#endif /* PUCKSIM_WB_KEYBOARD_H */
