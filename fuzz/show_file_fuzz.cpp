// Arbitrary bytes as a show file. A file is either taken, with every picture of its table
// in the pack or "keep" and an end inside the song's range, or refused with the number of
// a line the file has; the same bytes always give the same answer, and a refusal leaves
// the show as it was.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/show_file.h"
#include "module/pack_format.h"

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    ShowFile show;
    show.end_order = 77;
    const ShowFileResult result = show_file_parse(text, show);
    ShowFile again;
    const ShowFileResult second = show_file_parse(text, again);
    require(result.reason == second.reason && std::strcmp(result.text, second.text) == 0);
    if (!result.ok()) {
        require(result.reason == ShowFileError::bad_line);
        require(show.end_order == 77 && show.pictures.empty());
        // "line N: ", N at most one more than the line ends before it (LF, CR LF or a lone CR).
        require(std::strncmp(result.text, "line ", 5) == 0);
        const long line = std::strtol(result.text + 5, nullptr, 10);
        size_t lines = 1;
        for (size_t i = 0; i < text.size(); ++i)
            lines += text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'));
        require(line >= 1 && size_t(line) <= lines);
        return 0;
    }
    require(show.pictures == again.pictures);
    require(show.pictures.empty() || show.pictures.size() == 256 * 256);
    for (int8_t picture : show.pictures) require(picture == show_file_keep || (picture >= 0 && picture < picture_count));
    require(show.end_with_song == again.end_with_song);
    if (!show.end_with_song) {
        require(show.end_line >= 1);
        require(show.end_order >= 0 && show.end_order <= 255 && show.end_row >= 0 && show.end_row <= 255);
    }
    for (int32_t order : {-1, 0, 9, 255, 256})
        for (int32_t row : {-1, 0, 31, 255, 256}) {
            const int32_t picture = show_file_picture(show, order, row, 5);
            require(picture >= 0 && picture < picture_count);
        }
    return 0;
}
