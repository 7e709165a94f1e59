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
#define WQ_VERSION_MINOR 0
#define WQ_VERSION_PATCH 0
#define WQ_VERSION_STRING "1.0.0"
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
    WQ_ERROR_MOD_TAG = 13,          /* a MOD of a kind not read (FLT8, 15 samples, ...) */
    WQ_ERROR_MOD_ORDER = 14         /* a MOD order entry of 128 or more */
} wq_error;

/* A short generic text for a code ("out of memory"); "unknown error" for any other number;
 * never null. Takes an int so that any number a program passes is defined behaviour. */
WQ_API const char* wq_error_string(int error);

/* Why a call failed, in one line; "" after a success. */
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

#ifdef __cplusplus
}
#endif

#endif
