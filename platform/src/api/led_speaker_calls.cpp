// The LEDs, and the speaker, whose sounds and speech are taken and recorded but not heard:
// a headless run has no sound.
#include <string>

#include "calls.hpp"
#include "runtime.hpp"
#include "warnings.hpp"

namespace pucksim::calls {
namespace {

Device* led(const char* function, WbDeviceTag tag, const char* fallback) {
    return device_for(rt(), function, tag, DeviceKind::led, fallback);
}

Device* speaker(const char* function, WbDeviceTag tag, const char* fallback) {
    return device_for(rt(), function, tag, DeviceKind::speaker, fallback);
}

// What the speaker was set to; one speaker per robot, so one state.
struct Voice {
    std::string engine = "pico";
    std::string language = "en-US";
};

Voice& voice() {
    static Voice* v = new Voice;
    return *v;
}

constexpr const char* languages[] = {"en-US", "en-UK", "de-DE", "es-ES", "fr-FR", "it-IT"};

}  // namespace

// Off is 0. An on/off LED takes the number of a colour of its list (1 for the e-puck's);
// an RGB LED 0xRRGGBB.
void wb_led_set(WbDeviceTag tag, int value) {
    Device* d = led("wb_led_set", tag, "call ignored");
    if (d == nullptr) {
        return;
    }
    const int highest = d->colorCount == 0 ? 0xffffff : d->gradual ? 255 : d->colorCount;
    if (value < 0 || value > highest) {
        warn(Warning::badValue, {d->name, 5}, [&] {
            return "wb_led_set(): '" + d->name + "': value " + std::to_string(value) +
                   "; expected 0 (off) to " + std::to_string(highest) + "; call ignored";
        });
        return;
    }
    d->ledValue = value;
}

int wb_led_get(WbDeviceTag tag) {
    const Device* d = led("wb_led_get", tag, "returning 0");
    return d != nullptr ? d->ledValue : 0;
}

void wb_speaker_play_sound(WbDeviceTag left, WbDeviceTag right, const char*, double, double, double,
                           bool) {
    if (left != 0) {
        speaker("wb_speaker_play_sound", left, "call ignored");
    }
    if (right != 0) {
        speaker("wb_speaker_play_sound", right, "call ignored");
    }
}

void wb_speaker_stop(WbDeviceTag tag, const char*) {
    speaker("wb_speaker_stop", tag, "call ignored");
}

// Nothing is heard, so nothing is ever still playing: a loop waiting for a sound to end
// goes on.
bool wb_speaker_is_sound_playing(WbDeviceTag tag, const char*) {
    speaker("wb_speaker_is_sound_playing", tag, "returning false");
    return false;
}

bool wb_speaker_set_engine(WbDeviceTag tag, const char* engine) {
    if (speaker("wb_speaker_set_engine", tag, "returning false") == nullptr || engine == nullptr) {
        return false;
    }
    const std::string name = engine;
    if (name != "pico" && name != "microsoft") {
        return false;
    }
    voice().engine = name;
    return true;
}

bool wb_speaker_set_language(WbDeviceTag tag, const char* language) {
    if (speaker("wb_speaker_set_language", tag, "returning false") == nullptr ||
        language == nullptr) {
        return false;
    }
    for (const char* known : languages) {
        if (std::string(known) == language) {
            voice().language = known;
            return true;
        }
    }
    return false;
}

const char* wb_speaker_get_engine(WbDeviceTag tag) {
    if (speaker("wb_speaker_get_engine", tag, "returning NULL") == nullptr) {
        return nullptr;
    }
    return voice().engine.c_str();
}

const char* wb_speaker_get_language(WbDeviceTag tag) {
    if (speaker("wb_speaker_get_language", tag, "returning NULL") == nullptr) {
        return nullptr;
    }
    return voice().language.c_str();
}

bool wb_speaker_is_speaking(WbDeviceTag tag) {
    speaker("wb_speaker_is_speaking", tag, "returning false");
    return false;
}

void wb_speaker_speak(WbDeviceTag tag, const char*, double) {
    speaker("wb_speaker_speak", tag, "call ignored");
}

}  // namespace pucksim::calls
