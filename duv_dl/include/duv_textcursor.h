/* A cursor over the UTF-16 text of a document input scanner: the text is
 * taken once, in place, and read through five positions that the owner
 * moves:
 *   end            one past the last unit
 *   current        the next unit to read
 *   mark           the start of the token being read
 *   pending start  the start of text read but not yet passed on
 *   pending end    the end of that text
 * The tag is the owner's: it reuses a cursor only while the tag it would
 * build one with is the same. The cursor frees nothing of the text. */
#ifndef DUV_TEXTCURSOR_H
#define DUV_TEXTCURSOR_H

#include <stdint.h>

#include "duvapi.h"

class DuvClDocInputScanner;

class DuvClTextCursor {
public:
    /* Takes the scanner's text (DuvClDocInputScanner::obtainText); a text
     * already handed out leaves every position null. */
    DuvClTextCursor(DuvClDocInputScanner& source, uint64_t ullTag);
    virtual ~DuvClTextCursor();
    DuvClTextCursor(const DuvClTextCursor&) = delete;
    DuvClTextCursor& operator=(const DuvClTextCursor&) = delete;

    /* The same for the next document; the tag stays. */
    void attach(DuvClDocInputScanner& source);

    uint64_t getTag() const { return iv_ullTag; }

    DuvClDocInputScanner* iv_pclSource;
    uint64_t iv_ullTag;
    const DuvTyUTF16Unit* iv_pEnd;
    const DuvTyUTF16Unit* iv_pCurrent;
    const DuvTyUTF16Unit* iv_pMark;
    const DuvTyUTF16Unit* iv_pPendingStart;
    const DuvTyUTF16Unit* iv_pPendingEnd;
};

#endif
