/* The token splitter; see hvktok.h. */
#include "hvktok.h"

#include <string.h>

char* hvk_StrTok(char* text, const char* delims, char** cursor) {
    char* p = text != nullptr ? text : *cursor;
    if (p == nullptr) return nullptr;
    // A run of delimiters is skipped as one, so "a,,b" split at "," gives "a" and "b", no empty
    // token.
    p += strspn(p, delims);
    if (*p == '\0') {
        *cursor = p;
        return nullptr;
    }
    char* tok = p;
    p += strcspn(p, delims);
    if (*p != '\0') *p++ = '\0';
    *cursor = p;
    return tok;
}
