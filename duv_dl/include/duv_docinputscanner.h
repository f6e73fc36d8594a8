/* The document input scanner: one document's raw bytes brought to UTF-16
 * for the parsers, byte-order marks removed, or (for documents the filter
 * kit reads) the raw range carried as it is.
 *
 * One converter and one output buffer serve every document of the owner:
 * the converter is re-initialised only when the CCSID number changes, the
 * buffer grows with 16 KiB of headroom and never shrinks. The text is
 * handed out once, in place. The skipped-byte count is the number of raw
 * bytes at the front that have no counterpart in the text (byte-order
 * marks of the input, and a mark the conversion produced, counted at its
 * width in the source encoding), so that text positions map back to byte
 * positions. */
#ifndef DUV_DOCINPUTSCANNER_H
#define DUV_DOCINPUTSCANNER_H

#include <stddef.h>
#include <stdint.h>

#include "duvapi.h"
#include "zol_cpconv.h"

class DuvClDocInputScanner {
public:
    DuvClDocInputScanner();
    virtual ~DuvClDocInputScanner();
    DuvClDocInputScanner(const DuvClDocInputScanner&) = delete;
    DuvClDocInputScanner& operator=(const DuvClDocInputScanner&) = delete;

    /* Before every document: no input, no text; buffer and converter stay. */
    void reset();
    /* The raw document, not converted. */
    void setInputRange(const char* pData, size_t ulLength);
    const char* obtainInput(size_t& rulLength) const;
    /* Converts the whole document. Throws reason 11 for a CCSID that
     * cannot be converted and the reason of a conversion error. */
    void convertToUtf16(const char* pData, size_t ulLength, const ZolClCCSID& ccsid);
    /* The text once (length in UTF-16 units), then null with length 0. */
    const DuvTyUTF16Unit* obtainText(size_t& rulLength);
    size_t obtainSkippedByteCount() const { return iv_ulSkippedBytes; }

    uint64_t getBufferCapacity() const { return iv_ullBufferCapacity; }
    const ZolClCodePage2UnicodeConverter& getConverter() const { return iv_clConverter; }

private:
    ZolClCodePage2UnicodeConverter iv_clConverter;
    const char* iv_pInputStart;
    const char* iv_pInputEnd;
    const char* iv_pInputPosition;
    DuvTyUTF16Unit* iv_pTextBuffer;
    uint64_t iv_ullBufferCapacity;
    uint64_t iv_ullTextLength;
    DuvTyUTF16Unit* iv_pTextEnd;
    DuvTyUTF16Unit* iv_pTextStart;
    bool iv_bComplete;
    size_t iv_ulSkippedBytes;
};

#endif
