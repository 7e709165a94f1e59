/* print_events IN.xm [LATENCY_MS]: plays one pass of a module and prints its rows and notes
 * as they are heard, through the wq C API. LATENCY_MS adds a lag of the caller's own (a
 * display, a wireless headset) to what the sound output reports. */
#define _POSIX_C_SOURCE 199309L   /* nanosleep */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <wq/wq.h>

#ifdef _WIN32
#include <windows.h>
static void wait_ms(int ms) { Sleep((DWORD)ms); }
#else
#include <time.h>
static void wait_ms(int ms) {
    struct timespec t = {ms / 1000, (long)(ms % 1000) * 1000000L};
    nanosleep(&t, NULL);
}
#endif

static void print_event(const wq_event* e) {
    if (e->type == WQ_EVENT_ROW)
        printf("%9.3f s  row    order %3d  pattern %3d  row %3d  speed %2d  bpm %3d\n", e->seconds,
               (int)e->order, (int)e->pattern, (int)e->row, (int)e->speed, (int)e->bpm);
    else if (e->type == WQ_EVENT_NOTE)
        printf("%9.3f s  note   channel %2d  note %2d  instrument %3d  volume %2d\n", e->seconds,
               (int)e->channel, (int)e->note, (int)e->instrument, (int)e->volume);
}

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        fprintf(stderr, "usage: print_events IN.xm [LATENCY_MS]\n");
        return 2;
    }
    wq_message why;
    wq_module* module = NULL;
    if (wq_module_load_file(argv[1], &module, &why) != WQ_OK) {
        fprintf(stderr, "print_events: %s: %s\n", argv[1], why.text);
        return 1;
    }
    wq_duration duration;
    wq_module_duration(module, &duration);
    wq_player* player = NULL;
    if (wq_player_start(module, &player, &why) != WQ_OK) {
        fprintf(stderr, "print_events: %s\n", why.text);
        wq_module_free(module);
        return 1;
    }
    if (argc == 3) wq_player_set_latency(player, atoi(argv[2]) * WQ_SAMPLE_RATE / 1000);
    wq_heard heard;
    memset(&heard, 0, sizeof heard);
    heard.size = sizeof heard;   /* the fields this program knows of */
    wq_event events[64];
    /* A poll every 10 ms: an event comes at most that late after it is heard. */
    while (wq_player_heard(player, &heard) == WQ_OK && heard.seconds < duration.seconds) {
        int32_t n;
        while ((n = wq_player_read_events(player, events, 64, sizeof events[0])) > 0)
            for (int32_t i = 0; i < n; ++i) print_event(&events[i]);
        fflush(stdout);
        wait_ms(10);
    }
    wq_player_free(player);
    wq_module_free(module);
    return 0;
}
