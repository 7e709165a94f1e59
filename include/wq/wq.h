/* wq: an exact XM ("Extended Module") player for embedding; it reads MOD files too, as
 * its XM conversion of them.
 *
 * A module is loaded once and may feed any number of renderers and players. A renderer
 * produces interleaved stereo frames at 44100 Hz on demand (16-bit or float); a player plays
 * through the platform's sound output on a thread of its own. Every renderer of a module
 * produces the same bytes as every other, and as the wq tools.
 *
 * Threads: each handle may be used by one thread at a time; different handles may be used
 * in parallel, also when they share a module (a module is only read once loaded). A module
 * must outlive the renderers and players made from it.
 *
 * Errors: every call that can fail returns a wq_error and, where the caller passes a
 * wq_message, a line of text that says why (the loader's or the output device's own words).
 * Nothing here throws; every call with a null handle returns WQ_ERROR_INVALID_ARGUMENT or a
 * neutral value. Every out parameter a call is given (a handle, a position, a duration) is
 * cleared on failure: a null handle, zeros.
 *
 * Growing structs: a struct whose first field is `size` is set up with its init macro
 * (wq_status s = WQ_STATUS_INIT;), which puts in the size the program was built with. The
 * library writes only the fields that fit in that size, so a program built with an older,
 * smaller struct goes on working with a newer library; a size too small for the `size`
 * field itself is WQ_ERROR_INVALID_ARGUMENT. Calls that came with version 1.1 are marked
 * so; wq_version_number() tells whether the library a program runs with has them.
 * wq_position and wq_duration have no size and keep their layout for ever: wq_status and
 * wq_length are their successors.
 */
#ifndef WQ_WQ_H
#define WQ_WQ_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32) && defined(WQ_SHARED_LIBRARY)
#  if defined(WQ_BUILDING_LIBRARY)
#    define WQ_API __declspec(dllexport)
#  else
#    define WQ_API __declspec(dllimport)
#  endif
#elif defined(__GNUC__) && defined(WQ_BUILDING_LIBRARY)
#  define WQ_API __attribute__((visibility("default")))
#else
#  define WQ_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

#define WQ_VERSION_MAJOR 1
#define WQ_VERSION_MINOR 1
#define WQ_VERSION_PATCH 0
#define WQ_VERSION_STRING "1.1.0"
/* major * 10000 + minor * 100 + patch, for comparisons in the preprocessor. */
#define WQ_VERSION_NUMBER (WQ_VERSION_MAJOR * 10000 + WQ_VERSION_MINOR * 100 + WQ_VERSION_PATCH)

/* The library's own version, which may be newer than the header a program was built with. */
WQ_API const char* wq_version(void);
WQ_API int wq_version_number(void);

/* The output: interleaved stereo, left first. A block is the player's unit of position. */
#define WQ_SAMPLE_RATE 44100
#define WQ_BLOCK_FRAMES 884

typedef enum wq_error {
    WQ_OK = 0,
    WQ_ERROR_INVALID_ARGUMENT = 1,  /* a null handle or pointer, a negative count */
    WQ_ERROR_CANNOT_OPEN = 2,       /* the file or stream could not be opened */
    WQ_ERROR_NOT_XM = 3,            /* not an XM module */
    WQ_ERROR_CHANNEL_COUNT = 4,     /* not 1 to 32 channels */
    WQ_ERROR_SONG_LENGTH = 5,       /* more than 256 orders (a MOD: not 1 to 128) */
    WQ_ERROR_SAMPLE_COUNT = 6,      /* an instrument with more than 16 samples */
    WQ_ERROR_TOO_LARGE = 7,         /* more memory than any real module needs */
    WQ_ERROR_OUT_OF_MEMORY = 8,
    WQ_ERROR_NO_OUTPUT = 9,         /* the sound output did not open */
    WQ_ERROR_NO_THREAD = 10,        /* the player's thread could not be started */
    WQ_ERROR_OUT_OF_RANGE = 11,     /* a seek target outside the song */
    WQ_ERROR_VERSION = 12,          /* an XM format version other than 1.04 */
    WQ_ERROR_BUSY = 13,             /* the player's last seek is not taken up yet: try again */
    WQ_ERROR_MOD_TAG = 14,          /* a MOD of a kind not read (FLT8, 15 samples, ...) */
    WQ_ERROR_MOD_ORDER = 15         /* a MOD order entry of 128 or more */
} wq_error;

/* A short generic text for a code ("out of memory"); "unknown error" for any other number;
 * never null. Takes an int so that any number a program passes is defined behaviour. */
WQ_API const char* wq_error_string(int error);

/* Why a call failed, in one line; "" after a success. A fixed line that will not grow: more
 * about a failure would come through calls of its own. */
typedef struct wq_message {
    char text[256];
} wq_message;

typedef struct wq_module wq_module;
typedef struct wq_renderer wq_renderer;
typedef struct wq_player wq_player;

/* A place in the song and in time. `block` counts output blocks of WQ_BLOCK_FRAMES frames
 * from the start of playback; `seconds` is the time of the frames produced or heard. */
typedef struct wq_position {
    int32_t order;
    int32_t row;
    int64_t block;
    double seconds;
} wq_position;

/* What the song does, exact to the frame: a row starting, a note triggered on a channel's
 * voice (a new note, a retrigger, a delayed note), the end of the song's first pass (where
 * wq_module_duration ends; renderers only). `frame` is the first frame of the tick it
 * happens in, from the song's start; within a frame the row comes first, then notes in
 * channel order. Fields that do not apply to the type are 0. */
typedef enum wq_event_type {
    WQ_EVENT_ROW = 1,   /* order, pattern, row, and the speed and bpm the row's effects leave */
    WQ_EVENT_NOTE = 2,  /* channel (from 0), note (1..96), instrument (from 1), volume */
    WQ_EVENT_END = 3    /* order and row the song comes back to */
} wq_event_type;
typedef struct wq_event {
    int64_t frame;
    double seconds;     /* frame / 44100 */
    int32_t type;       /* a wq_event_type */
    int32_t channel;
    int32_t note;
    int32_t instrument;
    int32_t volume;     /* 0..64; a set volume above 64 stays */
    int32_t order;
    int32_t pattern;
    int32_t row;
    int32_t speed;
    int32_t bpm;
} wq_event;

/* Set up a growing struct: its size, the rest zero. */
#ifdef __cplusplus
}  /* a template has C++ linkage */
/* The same in C++, where a designated initializer draws -Wextra's missing-field warning. */
template <class T> inline T wq_sized_struct() { T value{}; value.size = sizeof(T); return value; }
#  define WQ_SIZED_INIT(type) wq_sized_struct<type>()
extern "C" {
#else
#  define WQ_SIZED_INIT(type) { .size = sizeof(type) }
#endif
#define WQ_STATUS_INIT WQ_SIZED_INIT(wq_status)
#define WQ_LENGTH_INIT WQ_SIZED_INIT(wq_length)
#define WQ_CHANNEL_INIT WQ_SIZED_INIT(wq_channel)

/* (1.1) Where a renderer or a player stands, with what the song plays there. A renderer's is
 * the place of its next frame, a player's the place heard now (as wq_player_heard). Order,
 * row and tick are those of the tick that covers the frame (a renderer after a row seek:
 * the row sought, tick 0); pattern is the one the order names; speed (ticks a row) and bpm
 * are those of the last block begun (a player: the block heard). `block` counts blocks from
 * the song's start (a renderer: begun; a player: the block heard), `frame` the song's frames
 * (seeks included, pauses not), `seconds` = frame / 44100. `muted` is the mute mask in
 * force (a player: the one last set); `paused` and `ended` are a player's (see
 * wq_player_set_repeat). */
typedef struct wq_status {
    uint32_t size;
    int32_t order;
    int32_t row;
    int32_t pattern;
    int32_t tick;
    int32_t speed;
    int32_t bpm;
    int32_t paused;
    int64_t block;
    int64_t frame;
    double seconds;
    uint32_t muted;
    int32_t ended;
} wq_status;

/* (1.1) What one channel plays: the note (1..96) and instrument (from 1) of the sound on it,
 * both 0 when it sounds none; its volume (0..64; a set volume above 64 stays) and panning
 * (0 left .. 255 right); its peak level 0..255 over the block heard (players only; 0 for
 * renderers and while muted); whether it is muted. A renderer's is the state after the
 * last tick run, a player's that of the block heard. */
typedef struct wq_channel {
    uint32_t size;
    int32_t note;
    int32_t instrument;
    int32_t volume;
    int32_t panning;
    int32_t level;
    int32_t muted;
} wq_channel;

/* ---- Modules ---------------------------------------------------------------------- */

WQ_API wq_error wq_module_load_file(const char* path, wq_module** module, wq_message* why);
/* The bytes are copied as they are read: the caller may free them after the call. */
WQ_API wq_error wq_module_load_memory(const void* data, size_t size, wq_module** module,
                                      wq_message* why);

/* A module read through callbacks of the caller's own: open(name, user) returns a handle
 * (null: cannot open), read returns the bytes read (0 at the end), seek takes origin 0 (from
 * the start) or 1 (from the current place) and returns 0 on success, tell returns the
 * place. */
typedef struct wq_stream_callbacks {
    void* (*open)(const char* name, void* user);
    int (*close)(void* handle, void* user);
    int32_t (*read)(void* buffer, int32_t count, void* handle, void* user);
    int (*seek)(void* handle, int32_t offset, int origin, void* user);
    int32_t (*tell)(void* handle, void* user);
    void* user;
} wq_stream_callbacks;
WQ_API wq_error wq_module_load_stream(const wq_stream_callbacks* callbacks, const char* name,
                                      wq_module** module, wq_message* why);

/* 1 when the file ended before the content its headers declare (the rest plays as
 * silence and empty cells). */
WQ_API int wq_module_ended_early(const wq_module* module);
/* Frees the module. Renderers and players made from it must be freed first. */
WQ_API void wq_module_free(wq_module* module);

WQ_API const char* wq_module_name(const wq_module* module);
WQ_API const char* wq_module_tracker(const wq_module* module);
WQ_API int32_t wq_module_channel_count(const wq_module* module);
WQ_API int32_t wq_module_order_count(const wq_module* module);
WQ_API int32_t wq_module_pattern_count(const wq_module* module);
WQ_API int32_t wq_module_instrument_count(const wq_module* module);
/* Names of instrument 0..count-1 and of its samples; "" outside the range. */
WQ_API const char* wq_module_instrument_name(const wq_module* module, int32_t instrument);
WQ_API int32_t wq_module_sample_count(const wq_module* module, int32_t instrument);
WQ_API const char* wq_module_sample_name(const wq_module* module, int32_t instrument,
                                         int32_t sample);

/* The length of one pass through the song, found without mixing: it ends where the song
 * first comes back to a place it has played (the point where `xmrender` ends), at most
 * one hour. `blocks` whole blocks; `seconds` = blocks * WQ_BLOCK_FRAMES / 44100. */
typedef struct wq_duration {
    int64_t blocks;
    int64_t frames;
    double seconds;
    int capped; /* 1 when the song ran for the hour without coming back */
} wq_duration;
WQ_API wq_error wq_module_duration(const wq_module* module, wq_duration* duration);

/* (1.1) The length of `passes` passes in a row (at least 1; each after the first starts at
 * the row the last came back to), as a render playing the song that many times through
 * takes: what wq_player_set_repeat(passes - 1) plays. `blocks`, `frames` and `seconds` as in
 * wq_duration, each pass capped at an hour (`capped` 1 when one ran for the hour without
 * coming back: the song then never ends). `end_frame` is the first frame of the tick in
 * which the last pass comes back, to the row `return_order`, `return_row` (-1 each when it
 * does not). */
typedef struct wq_length {
    uint32_t size;
    int32_t passes;
    int64_t blocks;
    int64_t frames;
    double seconds;
    int64_t end_frame;
    int32_t capped;
    int32_t return_order;
    int32_t return_row;
} wq_length;
WQ_API wq_error wq_module_length(const wq_module* module, int32_t passes, wq_length* length);

/* ---- Renderers --------------------------------------------------------------------- */

/* A renderer at the song's start. */
WQ_API wq_error wq_renderer_create(const wq_module* module, wq_renderer** renderer,
                                   wq_message* why);
WQ_API void wq_renderer_free(wq_renderer* renderer);

/* Renders `frames` stereo frames (2 * frames values) and returns the count rendered: all of
 * them (the song plays on past its end as the player does; stop at wq_module_duration for
 * one pass), or a negative wq_error for a bad argument. The float output is the mix before
 * the 16-bit conversion, full scale at 1.0 and not clipped: multiplied by 32768 (exactly)
 * and rounded as the player does, it gives the 16-bit frames. */
WQ_API int64_t wq_renderer_read_s16(wq_renderer* renderer, int16_t* out, int64_t frames);
WQ_API int64_t wq_renderer_read_float(wq_renderer* renderer, float* out, int64_t frames);

/* Where the next frame comes from: order and row as the player reports them for the last
 * block begun (after a row seek, the row sought, until frames are read); block counts the
 * blocks begun since the song's start (a seek counts those it passed over); seconds is the
 * frames rendered since the song's start (or the seek target's place) / 44100. */
WQ_API wq_error wq_renderer_position(const wq_renderer* renderer, wq_position* position);

/* Moves to the start of a row, or to a time (rounded down to a block), without mixing the
 * way there. What is rendered after a seek is byte for byte what a render from the start
 * gives from that point on. A row: the first time one pass of the song reaches it, landing
 * on the start of the block in which the row begins (up to 20 ms early);
 * WQ_ERROR_OUT_OF_RANGE when the pass never does (at once for an order beyond the order
 * list). A time: from the song's start, going on
 * past the end of a pass as a continuous render does, at most one hour
 * (WQ_ERROR_OUT_OF_RANGE beyond). After an error the renderer is unchanged. */
WQ_API wq_error wq_renderer_seek_order_row(wq_renderer* renderer, int32_t order, int32_t row);
WQ_API wq_error wq_renderer_seek_seconds(wq_renderer* renderer, double seconds);

/* (1.1) Where the renderer stands (see wq_status). */
WQ_API wq_error wq_renderer_status(const wq_renderer* renderer, wq_status* status);
/* (1.1) Channels whose bit is set (bit c: channel c, from 0) are silent from the next tick
 * on, until unmuted; a seek keeps the mask. wq_renderer_solo leaves one channel heard (a
 * negative channel: all of them). The mask in force, 0 for a null renderer. */
WQ_API wq_error wq_renderer_set_muted(wq_renderer* renderer, uint32_t channels);
WQ_API wq_error wq_renderer_solo(wq_renderer* renderer, int32_t channel);
WQ_API uint32_t wq_renderer_muted(const wq_renderer* renderer);
/* (1.1) What channel `channel` (from 0) plays; WQ_ERROR_OUT_OF_RANGE outside the song's
 * channels. */
WQ_API wq_error wq_renderer_channel(const wq_renderer* renderer, int32_t channel, wq_channel* state);

/* The events of the frames read so far and not yet taken, oldest first: up to `capacity`
 * into `events`, each `event_size` bytes apart and filled up to that size (pass
 * sizeof(wq_event): a later, larger wq_event stays readable by older programs). Returns the
 * count, or a negative wq_error. After a seek they begin at the place sought. Read at least
 * every ten blocks or so; events that found no room are counted. */
WQ_API int32_t wq_renderer_read_events(wq_renderer* renderer, wq_event* events,
                                       int32_t capacity, size_t event_size);
WQ_API int64_t wq_renderer_events_lost(const wq_renderer* renderer);

/* ---- Players ----------------------------------------------------------------------- */

/* Starts playing the module from its start on the platform's sound output. */
WQ_API wq_error wq_player_start(const wq_module* module, wq_player** player, wq_message* why);
/* Stops the sound and frees the player. */
WQ_API void wq_player_free(wq_player* player);
/* The place that is audible now. */
WQ_API wq_error wq_player_position(const wq_player* player, wq_position* position);

/* When the player counts a sound as heard: the sound output's played count (taken every
 * 5 ms or so) less the output's own latency, which the player asks of the backend, and
 * the caller's, set here for the rest of the chain (a display's lag, a wireless headset):
 * 0 or more frames, at most about 1.9 s with the output's. */
WQ_API wq_error wq_player_set_latency(wq_player* player, int32_t frames);

#define WQ_HEARD_INIT WQ_SIZED_INIT(wq_heard)
/* The place heard now, exact to the frame. The caller sets `size` to sizeof(wq_heard); the
 * library fills the fields that fit in it, so the struct may grow. `frame` counts the song's
 * frames (a seek moves it to the place sought, a pause holds it), and order, row and tick are
 * those of the tick that covers it. */
typedef struct wq_heard {
    uint32_t size;
    int32_t order;
    int32_t row;
    int32_t tick;
    int64_t frame;
    double seconds;
    int32_t paused;
    int32_t latency_frames;         /* the caller's */
    int32_t output_latency_frames;  /* the sound output's own */
} wq_heard;
WQ_API wq_error wq_player_heard(const wq_player* player, wq_heard* heard);

/* The events heard since the last call, oldest first, as wq_renderer_read_events (rows and
 * notes; the pass end is the renderer's): each handed out once the played count reaches its
 * place plus the latency, never earlier, each once. Events older than about 2 s that were
 * never read are dropped and counted. */
WQ_API int32_t wq_player_read_events(wq_player* player, wq_event* events, int32_t capacity,
                                     size_t event_size);
WQ_API int64_t wq_player_events_lost(const wq_player* player);

/* (1.1) The controls. A player takes each up within a few milliseconds and refills its
 * output from about 80 ms after the sound heard, so the sound already on its way stays as
 * it is; wq_player_status and wq_player_heard follow what is heard.
 *
 * Pause (1) holds the song where it is, with silence; resume (0) goes on from there. */
WQ_API wq_error wq_player_set_paused(wq_player* player, int paused);
/* Moves to the start of a row (where one pass first plays it; WQ_ERROR_OUT_OF_RANGE when it
 * never does) or to a time from the song's start (as wq_renderer_seek_seconds), and plays on
 * from there (a paused player stays paused, at the place sought): the blocks are those a
 * renderer gives after the same seek. WQ_ERROR_BUSY while the last seek is not yet taken
 * up (a few milliseconds). */
WQ_API wq_error wq_player_seek_order_row(wq_player* player, int32_t order, int32_t row);
WQ_API wq_error wq_player_seek_seconds(wq_player* player, double seconds);
/* How many times the song plays on after its first pass: 0 stops at the end of one pass (as
 * wq_module_duration finds it), n plays n more passes, -1 (the start's setting) for ever.
 * At the end the player holds the song there with silence and its status says `ended`; a
 * seek back, or a larger count, plays on. A song that never comes back plays for ever. */
WQ_API wq_error wq_player_set_repeat(wq_player* player, int32_t repeat);
/* As wq_renderer_set_muted, wq_renderer_solo and wq_renderer_muted. */
WQ_API wq_error wq_player_set_muted(wq_player* player, uint32_t channels);
WQ_API wq_error wq_player_solo(wq_player* player, int32_t channel);
WQ_API uint32_t wq_player_muted(const wq_player* player);
/* (1.1) Where the player stands now (see wq_status), and what a channel plays in the block
 * heard (see wq_channel). */
WQ_API wq_error wq_player_status(const wq_player* player, wq_status* status);
WQ_API wq_error wq_player_channel(const wq_player* player, int32_t channel, wq_channel* state);

#ifdef __cplusplus
}
#endif

#endif
