// Message box as one line on standard error.
#include "win/win_msgbox.h"

#include <cstdio>
#include <cstring>

// Trims the text, writes it after the caption as one line on standard error and answers OK at
// once; null arguments count as empty strings.
extern "C" int winMessageBox(const char* pszText, const char* pszCaption, uint32_t) {
    const char* text = pszText != nullptr ? pszText : "";
    const char* caption = pszCaption != nullptr ? pszCaption : "";
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    const char* begin = text;
    const char* end = text + std::strlen(text);
    while (begin < end && blank(*begin)) ++begin;
    while (end > begin && blank(end[-1])) --end;

    // Holds the stream across all the writes, so other threads' output cannot split the line. The
    // lock is recursive, so the stdio calls inside can take it again.
    flockfile(stderr);
    std::fputs(caption, stderr);
    std::fputs(": ", stderr);
    bool lastWasBreak = false;
    for (const char* p = begin; p < end; ++p) {
        bool lineEnd = *p == '\r' || *p == '\n';
        if (lineEnd && lastWasBreak) continue;  // one blank per run of line ends
        std::fputc(lineEnd ? ' ' : *p, stderr);
        lastWasBreak = lineEnd;
    }
    std::fputc('\n', stderr);
    std::fflush(stderr);
    funlockfile(stderr);
    return WIN_IDOK;
}
