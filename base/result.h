// The one shape a failure has, from the loader to the tools: the reason as a code of the
// layer that failed (an enum whose value 0 is `none`) and one line of text for the user.
// Each boundary (the C API, a tool's exit status, the slideshow's ERROR box) maps the
// code once; the text travels as it is.
#pragma once
#include <cstdio>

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

// The result for `reason`: its words, then `detail` after a colon when detail is not empty.
template <typename Reason>
Result<Reason> result_failed(Reason reason, const char* words, const char* detail = "")
{
    Result<Reason> result{reason, ""};
    if (detail != nullptr && detail[0] != '\0')
        std::snprintf(result.text, sizeof result.text, "%s: %s", words, detail);
    else
        std::snprintf(result.text, sizeof result.text, "%s", words);
    return result;
}
