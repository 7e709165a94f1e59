// Between the two halves of the browser backend: with no threads, the frame loop keeps the
// player's ring topped up too, so the display's swap runs the poll the audio output keeps.
#pragma once

// Runs the player's poll if playback handed one over (AudioOutput::drive_poll); the time
// it takes is added to the mixer's running total.
void web_audio_frame_poll();
