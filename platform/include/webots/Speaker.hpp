// webots::Speaker: sounds and speech (<webots/speaker.h>).
#pragma once

#include <webots/speaker.h>
#include <webots/Device.hpp>

#include <string>

namespace webots {

class Speaker : public Device {
  public:
    // Plays the sound file on left and right (either may be nullptr); again updates it.
    static void playSound(Speaker* left, Speaker* right, const std::string& sound, double volume,
                          double pitch, double balance, bool loop) {
        wb_speaker_play_sound(left ? left->getTag() : 0, right ? right->getTag() : 0, sound.c_str(),
                              volume, pitch, balance, loop);
    }
    // An empty sound stops every sound.
    void stop(const std::string& sound) { wb_speaker_stop(getTag(), orNull(sound)); }
    // An empty sound asks for any sound or speech.
    bool isSoundPlaying(const std::string& sound) const {
        return wb_speaker_is_sound_playing(getTag(), orNull(sound));
    }
    bool setEngine(const std::string& engine) {
        return wb_speaker_set_engine(getTag(), engine.c_str());
    }
    bool setLanguage(const std::string& language) {
        return wb_speaker_set_language(getTag(), language.c_str());
    }
    std::string getEngine() const { return detail::text(wb_speaker_get_engine(getTag())); }
    std::string getLanguage() const { return detail::text(wb_speaker_get_language(getTag())); }
    bool isSpeaking() const { return wb_speaker_is_speaking(getTag()); }
    void speak(const std::string& text, double volume) {
        wb_speaker_speak(getTag(), text.c_str(), volume);
    }

  protected:
    explicit Speaker(WbDeviceTag tag) : Device(tag) {}
    friend class Robot;

  private:
    // The C API's NULL for "every sound".
    static const char* orNull(const std::string& s) { return s.empty() ? nullptr : s.c_str(); }
};

}  // namespace webots
