// The one shape a failure has, from the loader to the tools: the reason as a code of the
// layer that failed (an enum whose value 0 is `none`) and one line of text for the user.
// Each boundary (the C API, a tool's exit status, the slideshow's ERROR box) maps the
// code once; the text travels as it is.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstring>

// As long as the C API's message (wq_message), so a text crosses that boundary whole.
constexpr int result_text_size = 256;

template <typename Reason>
struct Result {
    Reason reason{};                  // Reason{} (none) after a success
    char text[result_text_size]{};    // "" after a success, e.g. "not an XM module"
    bool ok() const { return reason == Reason{}; }
};

template <typename Reason>
Result<Reason> result_ok()
{
    return Result<Reason>{};
}

// Ends a text that did not fit with "...", cut before a whole UTF-8 character.
inline void result_mark_cut(char (&text)[result_text_size])
{
    size_t end = result_text_size - 4;
    while (end > 0 && (static_cast<uint8_t>(text[end]) & 0xC0) == 0x80) end--;
    std::memcpy(text + end, "...", 4);
}

// The result for `reason`: its words, then `detail` after a colon when detail is not empty.
// A path or a word of the user's inside them goes in whole when the line holds it; only a
// longer one is cut, and the cut is shown with "...".
template <typename Reason>
Result<Reason> result_failed(Reason reason, const char* words, const char* detail = "")
{
    Result<Reason> result{reason, ""};
    int length = 0;
    if (detail != nullptr && detail[0] != '\0')
        length = std::snprintf(result.text, sizeof result.text, "%s: %s", words, detail);
    else
        length = std::snprintf(result.text, sizeof result.text, "%s", words);
    if (length >= static_cast<int>(sizeof result.text)) result_mark_cut(result.text);
    return result;
}
