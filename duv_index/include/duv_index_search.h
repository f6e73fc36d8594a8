/* The object behind an index-search handle: an index made ready for
 * reading. It owns nothing; the index, its document maps, its context and
 * the error information stay with the index handle, which outlives it.
 * The error information is the one of the index's context when the handle
 * was made: every export taking the handle resets it and reports into it. */
#ifndef DUV_INDEX_SEARCH_H
#define DUV_INDEX_SEARCH_H

#include "duvapi.h"

class DuvClContext;
class DuvClErrorInfo;
class DuvClIndex;

class DuvClIndexSearch {
public:
    /* Loads the index for reading first (100 for a missing index). */
    explicit DuvClIndexSearch(DuvClIndex* pclIndex);
    virtual ~DuvClIndexSearch();
    DuvClIndexSearch(const DuvClIndexSearch&) = delete;
    DuvClIndexSearch& operator=(const DuvClIndexSearch&) = delete;

    /* Records warning 374 when the name-to-number map holds no document. */
    void warnIfEmpty();

    DuvClIndex* getIndex() const { return iv_pclIndex; }
    DuvClErrorInfo* getErrorInfo() const { return iv_pclErrorInfo; }
    DuvClContext* getContext() const { return iv_pclContext; }

private:
    DuvClIndex* iv_pclIndex;
    DuvClErrorInfo* iv_pclErrorInfo;
    DuvClContext* iv_pclContext;
};

/* The error information an export on the handle reports into; none for a
 * null handle. */
inline DuvClErrorInfo* duvErrorInfoOf(DuvTyIndexSearchHandle hIndexSearch) {
    return hIndexSearch != nullptr ? hIndexSearch->getErrorInfo() : nullptr;
}

#endif
