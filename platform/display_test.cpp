/*
 * Implements the recording display table: each entry appends a DisplayCall of its kind to the
 * recorder that the table's context points at, with its numeric arguments widened to double, and
 * answers the few questions a display is asked from the recorder's script. Texture names come from
 * a counter in the recorder, and escape answers are used in turn by a query counter, so both
 * depend on the order of calls since the last reset. Tests then read the calls vector directly or
 * count the calls of one kind.
 */
#include "platform/display_test.h"
#include <cstring>

// The context is the DisplayRecorder that display_test stored in the table; it must outlive every
// use of that table.
static DisplayRecorder& recorder_of(void* context) { return *static_cast<DisplayRecorder*>(context); }

// The returned reference points into calls and holds only until the next record, since a push_back
// may move the vector's storage; callers fill caption, text or image before anything else is
// recorded. Every argument fits a double exactly, because uint32_t, int32_t and float all widen
// without loss.
static DisplayCall& display_test_record(void* context, DisplayCallKind kind, std::vector<double> args = {}) {
    DisplayRecorder& recorder = recorder_of(context);
    recorder.calls.push_back(DisplayCall{kind, std::move(args), {}, {}, {}});
    return recorder.calls.back();
}

static bool display_test_create(void* context, const DisplayOptions& options) {
    // The call is recorded before the scripted answer is read, so a create that is told to fail
    // still shows up in calls.
    display_test_record(context, DisplayCallKind::create, {options.window ? 1.0 : 0.0});
    return recorder_of(context).script.create_result;
}

static const char* display_test_create_failure(void* context) { return recorder_of(context).script.create_failure; }

static void display_test_show(void* context) { display_test_record(context, DisplayCallKind::show); }
static void display_test_poll_message(void* context) { display_test_record(context, DisplayCallKind::poll_message); }

static bool display_test_escape_pressed(void* context) {
    display_test_record(context, DisplayCallKind::escape_pressed);
    DisplayRecorder& recorder = recorder_of(context);
    // Post-increment, so the first query reads answer 0. With answers {false, true}, the calls
    // return false, then true, then false from then on.
    size_t query = recorder.escape_queries++;
    return query < recorder.script.escape_answers.size() && recorder.script.escape_answers[query];
}

static void display_test_swap(void* context) { display_test_record(context, DisplayCallKind::swap); }

static void display_test_message_box(void* context, const char* caption, const char* text) {
    DisplayCall& call = display_test_record(context, DisplayCallKind::message_box);
    // Both strings are copied into std::string, so the caller's buffers need not outlive the call.
    call.caption = caption;
    call.text = text;
}

static void display_test_restore(void* context) { display_test_record(context, DisplayCallKind::restore); }

static void display_test_matrix_mode(void* context, uint32_t mode) {
    display_test_record(context, DisplayCallKind::matrix_mode, {double(mode)});
}

static void display_test_ortho(void* context, double left, double right, double bottom, double top,
                               double near_plane, double far_plane) {
    display_test_record(context, DisplayCallKind::ortho, {left, right, bottom, top, near_plane, far_plane});
}

static void display_test_enable(void* context, uint32_t capability) {
    display_test_record(context, DisplayCallKind::enable, {double(capability)});
}

static void display_test_gen_textures(void* context, int32_t count, uint32_t* names) {
    display_test_record(context, DisplayCallKind::gen_textures, {double(count)});
    // Names carry on from earlier calls: two calls asking for 2 names each hand out 1 and 2, then
    // 3 and 4.
    for (int32_t i = 0; i < count; i++) names[i] = recorder_of(context).next_name++;
}

static void display_test_bind_texture(void* context, uint32_t target, uint32_t name) {
    display_test_record(context, DisplayCallKind::bind_texture, {double(target), double(name)});
}

static void display_test_tex_image_2d(void* context, uint32_t target, int32_t level, int32_t internal_format,
                                      int32_t width, int32_t height, int32_t border,
                                      uint32_t format, uint32_t type, const void* pixels) {
    DisplayCall& call = display_test_record(
        context, DisplayCallKind::tex_image_2d,
        {double(target), double(level), double(internal_format), double(width), double(height),
         double(border), double(format), double(type)});
    // Without pixels, or with a width or height of zero or less, image stays empty and only the
    // arguments are kept.
    if (pixels && width > 0 && height > 0) {
        // One byte per texel whatever format and type say: a 4 by 2 image keeps 8 bytes.
        call.image.resize(size_t(width) * size_t(height));
        std::memcpy(call.image.data(), pixels, call.image.size());
    }
}

static void display_test_tex_parameteri(void* context, uint32_t target, uint32_t name, int32_t value) {
    display_test_record(context, DisplayCallKind::tex_parameteri, {double(target), double(name), double(value)});
}

static void display_test_clear(void* context, uint32_t mask) {
    display_test_record(context, DisplayCallKind::clear, {double(mask)});
}

static void display_test_begin(void* context, uint32_t mode) {
    display_test_record(context, DisplayCallKind::begin, {double(mode)});
}

static void display_test_tex_coord_2f(void* context, float s, float t) {
    display_test_record(context, DisplayCallKind::tex_coord_2f, {s, t});
}

static void display_test_vertex_2f(void* context, float x, float y) {
    display_test_record(context, DisplayCallKind::vertex_2f, {x, y});
}

static void display_test_end(void* context) { display_test_record(context, DisplayCallKind::end); }

Display display_test(DisplayRecorder& recorder) {
    // Value-initialised, so any entry not set below stays null.
    Display display{};
    display.context = &recorder;
    display.create = display_test_create;
    display.create_failure = display_test_create_failure;
    display.show = display_test_show;
    display.poll_message = display_test_poll_message;
    display.escape_pressed = display_test_escape_pressed;
    display.swap = display_test_swap;
    display.message_box = display_test_message_box;
    display.restore = display_test_restore;
    display.matrix_mode = display_test_matrix_mode;
    display.ortho = display_test_ortho;
    display.enable = display_test_enable;
    display.gen_textures = display_test_gen_textures;
    display.bind_texture = display_test_bind_texture;
    display.tex_image_2d = display_test_tex_image_2d;
    display.tex_parameteri = display_test_tex_parameteri;
    display.clear = display_test_clear;
    display.begin = display_test_begin;
    display.tex_coord_2f = display_test_tex_coord_2f;
    display.vertex_2f = display_test_vertex_2f;
    display.end = display_test_end;
    return display;
}

void display_test_reset(DisplayRecorder& recorder, const DisplayTestScript& script) {
    // A fresh recorder also sets escape_queries back to 0, so the scripted answers start again
    // from the first one.
    recorder = DisplayRecorder{};
    recorder.script = script;
}

int display_test_count(const DisplayRecorder& recorder, DisplayCallKind kind) {
    int count = 0;
    // The comparison adds 1 for each call of the kind and 0 for any other call.
    for (const DisplayCall& call : recorder.calls) count += call.kind == kind;
    return count;
}
