/* Speakers: sounds and speech. A headless run plays nothing but keeps what is playing. */
#ifndef PUCKSIM_WB_SPEAKER_H
#define PUCKSIM_WB_SPEAKER_H

#include "types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Plays the sound file on the left and right speakers (0 for one of them); again updates it. */
void wb_speaker_play_sound(WbDeviceTag left, WbDeviceTag right, const char* sound, double volume,
                           double pitch, double balance, bool loop);
/* Stops that sound on the speaker, or every sound when sound is NULL. */
void wb_speaker_stop(WbDeviceTag tag, const char* sound);
/* Whether that sound (any sound or speech when NULL) is playing on the speaker. */
bool wb_speaker_is_sound_playing(WbDeviceTag tag, const char* sound);
/* Chooses the text-to-speech engine ("pico" or "microsoft"); false if unknown. */
bool wb_speaker_set_engine(WbDeviceTag tag, const char* engine);
/* Chooses the speech language ("en-US", "en-UK", "de-DE", "es-ES", "fr-FR", "it-IT"); false if
 * unknown. */
bool wb_speaker_set_language(WbDeviceTag tag, const char* language);
/* The text-to-speech engine; owned by the library. */
const char* wb_speaker_get_engine(WbDeviceTag tag);
/* The speech language; owned by the library. */
const char* wb_speaker_get_language(WbDeviceTag tag);
/* Whether the speaker is speaking a text. */
bool wb_speaker_is_speaking(WbDeviceTag tag);
/* Speaks the text at volume 0..1. */
void wb_speaker_speak(WbDeviceTag tag, const char* text, double volume);

#ifdef __cplusplus
}
#endif

#endif /* PUCKSIM_WB_SPEAKER_H */
