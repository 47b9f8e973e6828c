// webots::Keyboard: the simulator window's keyboard (<webots/keyboard.h>); not a device, the
// Robot's getKeyboard() hands out its one object.
#pragma once

#include <webots/keyboard.h>

namespace webots {

class Robot;

class Keyboard {
  public:
    static constexpr int END = WB_KEYBOARD_END;
    static constexpr int HOME = WB_KEYBOARD_HOME;
    static constexpr int LEFT = WB_KEYBOARD_LEFT;
    static constexpr int UP = WB_KEYBOARD_UP;
    static constexpr int RIGHT = WB_KEYBOARD_RIGHT;
    static constexpr int DOWN = WB_KEYBOARD_DOWN;
    static constexpr int PAGEUP = WB_KEYBOARD_PAGEUP;
    static constexpr int PAGEDOWN = WB_KEYBOARD_PAGEDOWN;
    static constexpr int NUMPAD_HOME = WB_KEYBOARD_NUMPAD_HOME;
    static constexpr int NUMPAD_LEFT = WB_KEYBOARD_NUMPAD_LEFT;
    static constexpr int NUMPAD_UP = WB_KEYBOARD_NUMPAD_UP;
    static constexpr int NUMPAD_RIGHT = WB_KEYBOARD_NUMPAD_RIGHT;
    static constexpr int NUMPAD_DOWN = WB_KEYBOARD_NUMPAD_DOWN;
    static constexpr int NUMPAD_END = WB_KEYBOARD_NUMPAD_END;
    static constexpr int KEY = WB_KEYBOARD_KEY;
    static constexpr int SHIFT = WB_KEYBOARD_SHIFT;
    static constexpr int CONTROL = WB_KEYBOARD_CONTROL;
    static constexpr int ALT = WB_KEYBOARD_ALT;

    Keyboard(const Keyboard&) = delete;
    Keyboard& operator=(const Keyboard&) = delete;

    void enable(int samplingPeriod) { wb_keyboard_enable(samplingPeriod); }
    void disable() { wb_keyboard_disable(); }
    int getSamplingPeriod() const { return wb_keyboard_get_sampling_period(); }
    // The next key held, OR-ed with its modifiers, or -1 when there is no more.
    int getKey() const { return wb_keyboard_get_key(); }

  private:
    Keyboard() = default;
    friend class Robot;
};

}  // namespace webots
