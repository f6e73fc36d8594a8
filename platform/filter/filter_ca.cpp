// libSCCCA.so: the kit's content access. CAOpenContent reads the whole
// document through its input record, picks the reader by the first bytes
// and keeps the content it made under a new handle (one table of the
// process, guarded by a lock); the reads hand it out element by element.
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "filter_internal.h"
#include "filter_readers.h"

namespace {

// Turns an open document into a list of elements kept under a content handle. CAOpenContent gets
// the input record from the data library, reads all bytes into memory, lets one reader fill a
// FilterContent and only then enters it in the table. Reads look the handle up and continue on the
// content itself, while closing removes the table's reference. The lock covers the table, not a
// content's read position.
struct Table {
    std::mutex lock;
    std::unordered_map<uint32_t, std::shared_ptr<FilterContent>> contents;
    uint32_t ulLastHandle = 0;
};

Table& table() {
    static Table s_table;
    return s_table;
}

// The document's bytes from its start, through the input callbacks.
int32_t readDocument(DuvStInsoIo* pstIo, std::string& rBytes) {
    // Content may be opened more than once on a document, so the input is put back to its start
    // each time.
    if (pstIo->pfuSeek(pstIo, FILTER_SEEK_SET, 0) != 0) return DAERR_FILEOPENFAILED;
    char achChunk[65536];
    for (;;) {
        uint32_t ulRead = 0;
        const int32_t lResult = pstIo->pfuRead(pstIo, achChunk, sizeof achChunk, &ulRead);
        // The end shows either as this code or as a successful read of zero bytes; both finish
        // with what was gathered so far.
        if (lResult == FILTER_IO_EOF) return DAERR_OK;
        // A count above the chunk size would make append read beyond achChunk.
        if (lResult != 0 || ulRead > sizeof achChunk) return DAERR_FILEOPENFAILED;
        if (ulRead == 0) return DAERR_OK;
        rBytes.append(achChunk, ulRead);
    }
}

int32_t readContent(const std::string& bytes, int32_t lFallbackFormat, FilterContent& content) {
    // The starting value sends an unknown format to the fallback reader. A package takes the same
    // way when its reader answers DAERR_FILTERNOTAVAIL, while the results for PDF and text are
    // final.
    int32_t lResult = DAERR_FILTERNOTAVAIL;
    switch (filterDetectFormat(bytes)) {
        case FILTER_FORMAT_PDF:
            return filterReadPdf(bytes, content);
        case FILTER_FORMAT_TEXT:
            return filterReadText(bytes, content);
        case FILTER_FORMAT_PACKAGE:
            lResult = filterReadPackage(bytes, content);
            break;
        case FILTER_FORMAT_UNKNOWN:
            break;
    }
    if (lResult != DAERR_FILTERNOTAVAIL) return lResult;
    return filterReadFallback(bytes, lFallbackFormat, content);
}

// The shared pointer is copied under the lock, so a close in another thread can drop the table's
// entry while a running read keeps the content alive.
std::shared_ptr<FilterContent> find(uint32_t ulContent) {
    Table& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    const auto it = t.contents.find(ulContent);
    return it != t.contents.end() ? it->second : nullptr;
}

int32_t readElement(uint32_t ulContent, DuvStInsoContent* pstContent, bool bFirst) {
    return filterGuarded([&]() -> int32_t {
        std::shared_ptr<FilterContent> pContent = find(ulContent);
        return pContent ? pContent->read(pstContent, bFirst) : DAERR_BADPARAM;
    });
}

}  // namespace

FILTER_EXPORT int32_t CAOpenContent(uint32_t ulDocument, uint32_t* pulContent) {
    return filterGuarded([&]() -> int32_t {
        if (pulContent == nullptr) return DAERR_BADPARAM;
        DuvStInsoIo* pstIo = nullptr;
        int32_t lFallback = 0;
        int32_t lResult = filterKitDocument(ulDocument, &pstIo, &lFallback);
        if (lResult != DAERR_OK) return lResult;
        std::string bytes;
        // Reading and parsing come before the lock, so a long document does not hold up other
        // threads' handles.
        lResult = readDocument(pstIo, bytes);
        if (lResult != DAERR_OK) return lResult;
        // Until the reader succeeds the content belongs to this call alone; a failure frees it and
        // leaves *pulContent untouched.
        auto pContent = std::make_shared<FilterContent>();
        lResult = readContent(bytes, lFallback, *pContent);
        if (lResult != DAERR_OK) return lResult;
        Table& t = table();
        std::lock_guard<std::mutex> guard(t.lock);
        const uint32_t ulHandle = filterNewHandle(t.contents, t.ulLastHandle);
        t.contents[ulHandle] = std::move(pContent);
        *pulContent = ulHandle;
        return DAERR_OK;
    });
}

// Erasing nothing means the handle was unknown or already closed, which gives DAERR_BADPARAM.
FILTER_EXPORT int32_t CACloseContent(uint32_t ulContent) {
    return filterGuarded([&]() -> int32_t {
        Table& t = table();
        std::lock_guard<std::mutex> guard(t.lock);
        return t.contents.erase(ulContent) != 0 ? DAERR_OK : DAERR_BADPARAM;
    });
}

FILTER_EXPORT int32_t CAReadFirst(uint32_t ulContent, DuvStInsoContent* pstContent) {
    return readElement(ulContent, pstContent, true);
}

// On a content not read before, this also starts at the first element, because the position begins
// at zero.
FILTER_EXPORT int32_t CAReadNext(uint32_t ulContent, DuvStInsoContent* pstContent) {
    return readElement(ulContent, pstContent, false);
}
