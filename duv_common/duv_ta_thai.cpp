// Splits Thai text, which is written without blanks between words, by copying it segment by
// segment and putting a blank after each one. The caller creates an ICU word iterator once, passes
// it to each separation and deletes it at the end. Text that does not fit is reported back through
// rulSource, to be passed in again.
#define DUV_SOURCE "duv_common/duv_ta_thai"

#include "duv_thai.h"

#include <algorithm>

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "duv_origin.h"
#include "duv_trace.h"
#include "zol_icu_interface.h"

icu::BreakIterator* duvCreateThaiWordBreakIterator() {
    DuvClFunctionTrace clTrace(DUV_HERE, ZOL_TRACE_DETAIL_MED, DUV_COMP_UPDATE);
    const icu::Locale clThai("th", "TH");
    UErrorCode enStatus = U_ZERO_ERROR;
    icu::BreakIterator* pclIterator = icu::BreakIterator::createWordInstance(clThai, enStatus);
    clTrace.i32("ICU rc", enStatus);
    // Deleted before the error is handled, since an exception from the next call would lose the
    // pointer.
    if (U_FAILURE(enStatus)) delete pclIterator;
    ZolClIcuInterface::handleIcuErrorCode(enStatus);
    return pclIterator;
}

void duvDeleteBreakIterator(icu::BreakIterator* pclIterator) noexcept { delete pclIterator; }

size_t duvThaiSeparateWords(DuvTyUTF16Unit* pTarget, size_t ulRoom, const DuvTyUTF16Unit* pSource,
                            size_t& rulSource, icu::BreakIterator* pclIterator) {
    const size_t ulCount = rulSource;
    if (ulCount == 1) {
        if (ulRoom == 0) return 0;
        pTarget[0] = pSource[0];
        rulSource = 0;
        return 1;
    }
    if (ulCount == 0) return 0;
    pclIterator->setText(icu::UnicodeString(pSource, static_cast<int32_t>(ulCount)));
    size_t ulWritten = 0;
    size_t ulLeft = ulCount;
    int32_t lStart = pclIterator->first();
    for (int32_t lEnd = pclIterator->next(); lEnd != icu::BreakIterator::DONE;
         lStart = lEnd, lEnd = pclIterator->next()) {
        const size_t ulSegment = static_cast<size_t>(lEnd - lStart);
        // A segment is copied whole or left in the source; one longer than the room consumes
        // nothing.
        if (ulWritten + ulSegment > ulRoom) break;
        std::copy(pSource + lStart, pSource + lEnd, pTarget + ulWritten);
        ulLeft = ulCount - static_cast<size_t>(lEnd);
        // Words of 3 and 2 units with room for 6 give 3 + 1 + 2 = 6: the last word fits without
        // its blank and counts as consumed.
        if (ulWritten + ulSegment + 1 > ulRoom) {
            ulWritten += ulSegment;
            break;
        }
        pTarget[ulWritten + ulSegment] = u' ';
        ulWritten += ulSegment + 1;
    }
    rulSource = ulLeft;
    return ulWritten;
}
