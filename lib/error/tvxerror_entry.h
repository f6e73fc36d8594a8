// Entry helpers shared by the error library's sources: emptying and clearing
// an entry, heap copies, and the insert and trace-text rules.
#ifndef LIB_ERROR_TVXERROR_ENTRY_H
#define LIB_ERROR_TVXERROR_ENTRY_H

#include <cstddef>

#include "tvxerror.h"

namespace tvxerr {

// Makes the entry empty without freeing anything it held.
void emptyEntry(TvxErrorEntry& entry);
// Frees what the entry owns, then empties it.
void clearEntry(TvxErrorEntry& entry);
// A zero-terminated heap copy of length bytes; null when memory is short.
char* copyText(const char* text, size_t length);
// The insert rule: at most ten, an empty text becomes " ". 0 added, 1 not.
uint32_t addInsert(TvxErrorEntry& entry, const char* text, size_t length);
uint32_t addInsertNumber(TvxErrorEntry& entry, int32_t value);
// Appends a trace text: 0, or 2 when memory is short.
uint32_t addTraceText(TvxErrorEntry& entry, const char* text);

inline TvxErrorEntry& currentEntry(TvxErrorInfo& rec) { return rec.entries[rec.current]; }
inline const TvxErrorEntry& currentEntry(const TvxErrorInfo& rec) { return rec.entries[rec.current]; }
inline bool isError(int32_t kind) { return (kind & 1) == 0; }

}  // namespace tvxerr

#endif
