/* render_wav IN.xm OUT.wav: renders one pass of a module to a 16-bit stereo 44100 Hz WAV
 * file through the wq C API. The file is byte for byte what xmrender writes. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <wq/wq.h>

static void put_u32(unsigned char* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = (unsigned char)(v >> (8 * i));
}

static void put_u16(unsigned char* p, uint16_t v) {
    p[0] = (unsigned char)v;
    p[1] = (unsigned char)(v >> 8);
}

/* The canonical 44-byte header of a PCM WAV file. */
static void wav_header(unsigned char* h, uint32_t data_bytes) {
    memcpy(h, "RIFF", 4);
    put_u32(h + 4, 36 + data_bytes);
    memcpy(h + 8, "WAVEfmt ", 8);
    put_u32(h + 16, 16);
    put_u16(h + 20, 1);                   /* PCM */
    put_u16(h + 22, 2);                   /* stereo */
    put_u32(h + 24, WQ_SAMPLE_RATE);
    put_u32(h + 28, WQ_SAMPLE_RATE * 4);  /* bytes a second */
    put_u16(h + 32, 4);                   /* bytes a frame */
    put_u16(h + 34, 16);                  /* bits a sample */
    memcpy(h + 36, "data", 4);
    put_u32(h + 40, data_bytes);
}

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: render_wav IN.xm OUT.wav\n");
        return 2;
    }
    wq_message why;
    wq_module* module = NULL;
    if (wq_module_load_file(argv[1], &module, &why) != WQ_OK) {
        fprintf(stderr, "render_wav: %s: %s\n", argv[1], why.text);
        return 1;
    }
    wq_duration duration;
    wq_renderer* renderer = NULL;
    if (wq_module_duration(module, &duration) != WQ_OK ||
        wq_renderer_create(module, &renderer, &why) != WQ_OK) {
        fprintf(stderr, "render_wav: %s: %s\n", argv[1], why.text);
        wq_module_free(module);
        return 1;
    }
    printf("%s: \"%s\", %d channels, %.1f s\n", argv[1], wq_module_name(module),
           (int)wq_module_channel_count(module), duration.seconds);

    FILE* out = fopen(argv[2], "wb");
    if (!out) {
        perror(argv[2]);
        wq_renderer_free(renderer);
        wq_module_free(module);
        return 1;
    }
    unsigned char header[44];
    wav_header(header, (uint32_t)(duration.frames * 4));
    int ok = fwrite(header, sizeof header, 1, out) == 1;

    int16_t frames[WQ_BLOCK_FRAMES * 2];
    unsigned char bytes[sizeof frames];
    for (int64_t left = duration.frames; ok && left > 0;) {
        const int64_t n = left < WQ_BLOCK_FRAMES ? left : WQ_BLOCK_FRAMES;
        if (wq_renderer_read_s16(renderer, frames, n) != n) {
            ok = 0;
            break;
        }
        /* WAV data is little-endian whatever the machine. */
        for (int64_t i = 0; i < n * 2; ++i) put_u16(bytes + 2 * i, (uint16_t)frames[i]);
        ok = fwrite(bytes, (size_t)(n * 4), 1, out) == 1;
        left -= n;
    }
    if (fclose(out) != 0) ok = 0;
    wq_renderer_free(renderer);
    wq_module_free(module);
    if (!ok) {
        fprintf(stderr, "render_wav: cannot write %s\n", argv[2]);
        remove(argv[2]);
        return 1;
    }
    return 0;
}
