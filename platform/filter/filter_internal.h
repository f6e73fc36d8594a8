// What the content library takes from the data library about an open
// document. Exported by libSCCDA.so beside its entry points; not part of
// the kit's interface.
#ifndef FILTER_INTERNAL_H
#define FILTER_INTERNAL_H

#include <stdint.h>

#include "filter/filter_kit.h"

#define FILTER_EXPORT extern "C" __attribute__((visibility("default")))

// DAERR_OK with the document's input record and fallback format, or
// DAERR_BADPARAM for a handle that names no open document.
FILTER_EXPORT int32_t filterKitDocument(uint32_t ulDocument, DuvStInsoIo** ppstIo, int32_t* plFallbackFormat);

#endif
