/* play IN.xm: plays one pass of a module on the sound output through the wq C API,
 * showing the position that is heard. */
#include <stdio.h>

#include <wq/wq.h>

#ifdef _WIN32
#include <windows.h>
static void wait_ms(int ms) { Sleep((DWORD)ms); }
#else
#include <time.h>
static void wait_ms(int ms) {
    /* nanosleep takes whole seconds and a nanosecond remainder below one second, so the
       milliseconds are split; 100 ms becomes {0, 100000000}. */
    struct timespec t = {ms / 1000, (long)(ms % 1000) * 1000000L};
    nanosleep(&t, NULL);
}
#endif

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: play IN.xm\n");
        return 2;
    }
    wq_message why;
    wq_module* module = NULL;
    if (wq_module_load_file(argv[1], &module, &why) != WQ_OK) {
        fprintf(stderr, "play: %s: %s\n", argv[1], why.text);
        return 1;
    }
    wq_duration duration;
    wq_module_duration(module, &duration);
    wq_player* player = NULL;
    if (wq_player_start(module, &player, &why) != WQ_OK) {
        fprintf(stderr, "play: %s\n", why.text);
        wq_module_free(module);
        return 1;
    }
    wq_position heard = {0, 0, 0, 0.0};
    /* The loop stops when the position cannot be read or when the heard time reaches the length
       found before playing began, polling about ten times a second. */
    while (wq_player_position(player, &heard) == WQ_OK && heard.seconds < duration.seconds) {
        printf("\rorder %3d  row %3d  %6.1f / %.1f s", (int)heard.order, (int)heard.row,
               heard.seconds, duration.seconds);
        fflush(stdout);
        wait_ms(100);
    }
    printf("\n");
    /* Freed in the reverse order of creation: the player first, then the module it was started
       from. */
    wq_player_free(player);
    wq_module_free(module);
    return 0;
}
