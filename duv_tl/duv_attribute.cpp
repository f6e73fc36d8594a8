// Gathers the text of one document attribute as UTF-16 and turns it into item values for the
// engine's kernel interface. One object serves many attributes in turn: begin sets name, number,
// language and text buffer, appendText adds pieces, and end hands a non-empty text to process. The
// string variant makes one character item of the whole text, while readItems cuts the text into
// numeric items with the help of a reader. Truncated text and a failed reader are recorded as
// warnings in the error information of the index's context.
#define DUV_SOURCE "duv_tl/duv_attribute"

#include "duv_attribute.h"

#include <string.h>

#include <unicode/ustring.h>

#include "duv_context.h"
#include "duv_errinfo.h"
#include "duv_exception.h"
#include "duv_index.h"
#include "duv_kernel_interface.h"
#include "duv_memory.h"
#include "duv_trace.h"
#include "zol_cpconv.h"
#include "zol_mempool.h"

namespace {

enum : uint32_t { MSG_ATTRIBUTE_NAME = 5, MSG_VALUE = 6, MSG_CALLBACK_FAILED = 40 };

const DuvTyUTF16Unit s_emptyText[1] = {0};

}  // namespace

// A null language becomes ZolClLanguage(0u) in the object's own copy. Name room 0 makes the first
// begin allocate, since even an empty name needs one byte.
DuvClAttribute::DuvClAttribute(DuvClIndex& index, const ZolClLanguage* pclLanguage, uint32_t ulDoNotTextIndex)
    : iv_rclIndex(index),
      iv_ulDoNotTextIndex(ulDoNotTextIndex),
      iv_pszName(nullptr),
      iv_ulNameRoom(0),
      iv_ulNumber(0),
      iv_pclLanguage(pclLanguage),
      iv_clLanguage(pclLanguage != nullptr ? *pclLanguage : ZolClLanguage(0u)),
      iv_pText(nullptr),
      iv_ullLength(0),
      iv_fTruncated(0) {}

DuvClAttribute::~DuvClAttribute() { ZolClMemoryManager::free(iv_pszName); }

// The text buffer is borrowed, as the destructor frees only the name. It must hold TEXT_MAX + 1
// units, because end writes a zero behind a full text.
void DuvClAttribute::begin(const char* pszName, uint32_t ulNumber, const ZolClLanguage& language,
                           uint32_t ulDoNotTextIndex, DuvTyUTF16Unit* pBuffer) {
    const size_t ulNeeded = strlen(pszName) + 1;
    if (ulNeeded > iv_ulNameRoom) {
        // Allocated before the old buffer is freed, so an exception here leaves the previous name
        // intact.
        char* pszRoom = static_cast<char*>(duvAllocate(ulNeeded));
        ZolClMemoryManager::free(iv_pszName);
        iv_pszName = pszRoom;
        iv_ulNameRoom = ulNeeded;
    }
    memcpy(iv_pszName, pszName, ulNeeded);
    iv_ullLength = 0;
    iv_fTruncated = 0;
    iv_ulNumber = ulNumber;
    iv_clLanguage = language;
    iv_ulDoNotTextIndex = ulDoNotTextIndex;
    iv_pText = pBuffer;
}

DuvClErrorInfo& DuvClAttribute::errorInfo() const { return *iv_rclIndex.getContext()->getErrorInfo(); }

void DuvClAttribute::appendText(const DuvTyUTF16Unit* pText, uint64_t ullCount) {
    // Once cut, later pieces are dropped until begin clears the flag, so an attribute warns at
    // most once.
    if (iv_fTruncated) return;
    bool fCut = false;
    // Text that exactly fills TEXT_MAX is not a truncation. With TEXT_MAX - 10 units stored, a
    // piece of 25 adds its first 10 and is cut.
    if (iv_ullLength + ullCount > TEXT_MAX) {
        iv_fTruncated = 1;
        fCut = true;
        ullCount = TEXT_MAX - iv_ullLength;
    }
    memcpy(iv_pText + iv_ullLength, pText, ullCount * sizeof(DuvTyUTF16Unit));
    iv_ullLength += ullCount;
    if (!fCut) return;

    // A UTF-16 unit needs at most 3 bytes of UTF-8 (a surrogate pair takes 4 for two units), plus
    // the final zero.
    char achValue[TEXT_MAX * 3 + 1];
    int32_t lValueLength = 0;
    UErrorCode enStatus = U_ZERO_ERROR;
    u_strToUTF8(achValue, sizeof achValue, &lValueLength, iv_pText, static_cast<int32_t>(iv_ullLength),
                &enStatus);
    // A cut between the halves of a surrogate pair makes ICU fail; the warning then shows an empty
    // value.
    if (U_FAILURE(enStatus)) lValueLength = 0;
    achValue[lValueLength] = 0;
    DuvClErrorInfo& info = errorInfo();
    info.setContext(nullptr);
    info.addMessage(MSG_ATTRIBUTE_NAME) << ": " << iv_pszName;
    info.addMessage(MSG_VALUE) << ": " << achValue;
    info.setError(DUV_HERE, DuvEnReasonCode_Attribute_truncated, DuvEnReturnCode_Warning,
                  DuvEnErrorAction_Inform);
}

void DuvClAttribute::end() {
    // An empty attribute produces no item. The zero written below is not counted in the length.
    if (iv_ullLength == 0) return;
    iv_pText[iv_ullLength] = 0;
    process();
}

// Before begin the buffer pointer is null, and an empty text is never terminated by end, hence the
// shared empty string.
const DuvTyUTF16Unit* DuvClAttribute::text() const { return iv_ullLength != 0 ? iv_pText : s_emptyText; }

void DuvClAttribute::traceCallback(const void* pvCallback, const char* pszOrigin) const {
    duvTraceData(ZOL_TRACE_DETAIL_HIGH, DUV_COMP_UPDATE, ZOL_TRACE_UNICODE, pszOrigin, "Attribute text",
                 iv_pText, iv_ullLength * 2);
    // The parameter's own address is passed, so the 8 bytes traced are the callback pointer
    // itself.
    duvTraceData(ZOL_TRACE_DETAIL_MED, DUV_COMP_UPDATE, ZOL_TRACE_ADDRESS, pszOrigin,
                 "Callback function pointer", &pvCallback, 8);
}

// Each round reads one value and moves on by the units consumed: if the reader takes 3 units of
// "12 7" and then 1, two rounds cover the text. Units of an invalid value are skipped without an
// item; items appended before a failure stay.
void DuvClAttribute::readItems(Reader& reader, DuvEnReasonCode enReason, const char* pszOrigin) {
    DuvClKernelInterface& kernel = *iv_rclIndex.getKernelInterface();
    const DuvTyUTF16Unit* pText = iv_pText;
    uint64_t ullRemaining = iv_ullLength;
    while (ullRemaining > 0) {
        double dValue = 0;
        DuvTyFlag fValid = 0;
        uint64_t ullParsed = 0;
        // A consumed length beyond the text would read past it.
        if (!reader.read(pText, ullRemaining, dValue, fValid, ullParsed) || ullParsed > ullRemaining) {
            DuvClErrorInfo& info = errorInfo();
            info.setContextMessage(MSG_CALLBACK_FAILED, nullptr);
            info.setError(pszOrigin, enReason, DuvEnReturnCode_Warning, DuvEnErrorAction_Inform);
            return;
        }
        duvTraceData(ZOL_TRACE_DETAIL_HIGH, DUV_COMP_UPDATE, ZOL_TRACE_W64, pszOrigin,
                     "Returned uParsedLength", &ullParsed, 8);
        if (fValid) {
            HvkItemValue stItem;
            memset(&stItem, 0, sizeof stItem);
            stItem.item_type = 'N';
            stItem.item_number = static_cast<int16_t>(iv_ulNumber);
            stItem.num_value = dValue;
            kernel.appendItem(stItem);
        }
        // Without progress the loop would never end; a valid value read in this round has already
        // been appended.
        if (ullParsed == 0) return;
        pText += ullParsed;
        ullRemaining -= ullParsed;
    }
}

DuvClAttributeString::~DuvClAttributeString() = default;

void DuvClAttributeString::process() {
    DuvClKernelInterface& kernel = *iv_rclIndex.getKernelInterface();
    ZolClCodePage2UTF8Converter& converter = *kernel.getConverter();
    // The converter belongs to the kernel interface and may still be set to another source code
    // page.
    if (converter.getSourceCCSID().getNumber() != ZolClCCSID::CCSID_UCS2)
        converter.initNewCodePage2Unicode(ZolClCCSID(ZolClCCSID::CCSID_UCS2));
    // Lengths are in bytes here, two per UTF-16 unit.
    const uint64_t ullRoom = converter.getMaximumSizeForSize(iv_ullLength * 2);
    char* pchUtf8 = static_cast<char*>(kernel.getPool()->allocate(ullRoom));
    const uint64_t ullBytes =
        converter.convertBytes(pchUtf8, ullRoom, static_cast<const void*>(iv_pText), iv_ullLength * 2);
    // Checked before the item is built, so a failed conversion appends nothing.
    duvThrowOnZolError(DUV_HERE, converter.getError());
    HvkItemValue stItem;
    memset(&stItem, 0, sizeof stItem);
    stItem.item_type = 'C';
    stItem.item_number = static_cast<int16_t>(iv_ulNumber);
    // The item points into the kernel's pool, so that memory must stay valid as long as the item
    // is used.
    stItem.char_ptr = pchUtf8;
    stItem.char_len = static_cast<int16_t>(ullBytes);
    kernel.appendItem(stItem);
}
