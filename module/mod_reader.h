// The MOD reader: a 31-sample MOD read as this player's XM conversion of it, the same Song
// an XM file gives, played by the unchanged engine. Not an Amiga emulation: the conversion
// is fixed (module/mod_reader.cpp says how), so what a MOD plays is what its XM plays.
#pragma once
#include <cstdint>

#include "module/song.h"
#include "module/song_load.h"
#include "module/stream.h"

// What the 4 bytes at 1080 say.
struct ModTag {
    enum Kind : uint8_t {
        none,       // no MOD tag: the file is something else
        read,       // a tag this player reads, with its channel count
        refused,    // a MOD tag (or a tag's family) this player does not read
    } kind;
    int channels;   // 1..32 for `read`; for a channel tag out of range, the count it names;
                    // -1 for a refused tag of another kind
};

// Classifies `tag` (4 bytes): M.K., M!K!, M&K!, FLT4, 4CHN, N.T. (4 channels), 6CHN,
// 8CHN, OCTA, CD81, xCHN (1..9), xxCH and xxCN (10..32) are read; other members of these
// families (FLT8, 0CHN, 33CH, TDZ4, ...) are refused.
ModTag mod_tag_classify(const uint8_t* tag);

// True when the first `size` bytes of a file (at least 1084 for a tagged MOD) look like a
// MOD: a tag of either kind, or the header of a 15-sample MOD, which has no tag.
bool mod_file_claims(const uint8_t* head, int32_t size);

// Reads a MOD from an open stream into `song` (zeroed). On failure the result's song is
// null and `song` holds what was built, for the caller to release. After a successful load
// the Song keeps every limit xm_reader.h lists, with 31 instruments of one sample each.
SongLoad mod_read_song(Song* song, StreamHandle* stream);
