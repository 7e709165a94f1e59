// A display that records every call instead of drawing, for tests of the slideshow. The
// answers it gives (window creation, Escape) are scripted; the calls and the script live in
// the recorder the table's context points at.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "platform/display.h"

enum class DisplayCallKind {
    create, show, poll_message, escape_pressed, swap, message_box, restore,
    matrix_mode, ortho, enable, gen_textures, bind_texture, tex_image_2d, tex_parameteri,
    clear, begin, tex_coord_2f, vertex_2f, end,
};

struct DisplayCall {
    DisplayCallKind kind;
    std::vector<double> args;   // the numeric arguments in call order (create: window 0 or 1)
    std::string caption;        // message_box only
    std::string text;
    std::vector<uint8_t> image; // tex_image_2d only: width x height bytes as passed
};

struct DisplayTestScript {
    bool create_result = true;
    const char* create_failure = "";
    // Answers of escape_pressed in turn; false once they run out.
    std::vector<bool> escape_answers;
};

struct DisplayRecorder {
    std::vector<DisplayCall> calls;
    DisplayTestScript script;
    size_t escape_queries = 0;
    uint32_t next_name = 1;   // texture names are handed out from 1
};

// A display table that records into `recorder`.
Display display_test(DisplayRecorder& recorder);
// Forgets the recorded calls, installs the script and restarts texture names at 1.
void display_test_reset(DisplayRecorder& recorder, const DisplayTestScript& script = {});
int display_test_count(const DisplayRecorder& recorder, DisplayCallKind kind);
