// Between the two halves of the browser backend: with no threads, the player's poll runs
// from Web Audio's callbacks, and from the display's swap when there is no device to call.
#pragma once

// Runs the player's poll if playback handed one over (AudioOutput::drive_poll) and Web
// Audio's callbacks do not run it; the time it takes is added to the mixer's running total.
void web_audio_frame_poll();
