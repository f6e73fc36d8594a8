// What the kit's two libraries share: the content library's access to an
// open document of the data library (exported by libSCCDA.so beside its
// entry points; not part of the kit's interface), the guard of every
// entry point and the choice of a new handle.
#ifndef FILTER_INTERNAL_H
#define FILTER_INTERNAL_H

#include <stdint.h>

#include <new>

#include "filter/filter_kit.h"

#define FILTER_EXPORT extern "C" __attribute__((visibility("default")))

// DAERR_OK with the document's input record and fallback format, or
// DAERR_BADPARAM for a handle that names no open document.
FILTER_EXPORT int32_t filterKitDocument(uint32_t ulDocument, DuvStInsoIo** ppstIo, int32_t* plFallbackFormat);

// Runs an entry point's body: no exception leaves the kit.
template <class F>
int32_t filterGuarded(F f) noexcept {
    try {
        return f();
    } catch (const std::bad_alloc&) {
        return DAERR_MEMORY;
    } catch (...) {
        return DAERR_UNKNOWN;
    }
}

// The handle after rulLast that the table does not use (never 0); called
// under the table's lock.
template <class Map>
uint32_t filterNewHandle(const Map& table, uint32_t& rulLast) {
    uint32_t ulHandle = rulLast;
    do {
        ++ulHandle;
    } while (ulHandle == 0 || table.count(ulHandle) != 0);
    rulLast = ulHandle;
    return ulHandle;
}

#endif
