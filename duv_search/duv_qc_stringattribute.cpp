// Turns a string attribute condition into the engine's item condition. The value goes straight
// from its code page to UTF-8 without normalization, then masks, case flag and the attribute's
// number are filled in. The item points into a value buffer owned by this object, so it holds only
// until the next call, a reset or destruction. The attribute name is kept as text and looked up in
// the index each time.
#define DUV_SOURCE "duv_search/duv_qc_stringattribute"

#include "duv_qc_stringattribute.h"

#include <string.h>

#include "duv_exception.h"
#include "duv_index.h"
#include "duv_index_config.h"
#include "duv_index_search.h"
#include "duv_memory.h"
#include "duv_namemap.h"
#include "duv_qc_convert.h"
#include "duv_trace.h"

namespace {

// Message 65 of the catalog: "Attribute data are too long".
const uint32_t s_ulMsgAttributeTooLong = 65;

// The capacity counts the terminating zero, so "author" gives 7. The caller owns the buffer.
char* nameBuffer(const char* pszName, uint16_t& rusCapacity) {
    const size_t ulSize = strlen(pszName) + 1;
    char* pszBuffer = static_cast<char*>(duvAllocate(ulSize));
    memcpy(pszBuffer, pszName, ulSize);
    rusCapacity = static_cast<uint16_t>(ulSize);
    return pszBuffer;
}

}  // namespace

DuvClQcStringAttribute::DuvClQcStringAttribute(const DuvClQcSearchString& clSearchString, const char* pszName,
                                               DuvClErrorInfo* pclErrorInfo, DuvClContext* pclContext)
    : iv_clSearchString(clSearchString),
      iv_stItem(),
      iv_pszName(nullptr),
      iv_usNameCapacity(0),
      iv_pclErrorInfo(pclErrorInfo),
      iv_pclContext(pclContext),
      iv_pchValue(nullptr) {
    iv_pszName = nameBuffer(pszName, iv_usNameCapacity);
}

DuvClQcStringAttribute::~DuvClQcStringAttribute() {
    ZolClMemoryManager::free(iv_pszName);
    releaseValue();
}

// char_ptr points into the value buffer, so both are cleared together.
void DuvClQcStringAttribute::releaseValue() {
    ZolClMemoryManager::free(iv_pchValue);
    iv_pchValue = nullptr;
    iv_stItem.char_ptr = nullptr;
}

// The name buffer is kept with its capacity and zeroed, which leaves an empty name until setName
// is called.
void DuvClQcStringAttribute::reset() {
    memset(iv_pszName, 0, iv_usNameCapacity);
    releaseValue();
    memset(&iv_stItem, 0, sizeof iv_stItem);
}

// The size includes the terminating zero, as the capacity does, so the two compare directly.
// pszName must not point into this object's own name, because a name that fits is copied after the
// buffer has been zeroed.
void DuvClQcStringAttribute::setName(const char* pszName) {
    const size_t ulSize = strlen(pszName) + 1;
    if (ulSize <= iv_usNameCapacity) {
        memset(iv_pszName, 0, iv_usNameCapacity);
        memcpy(iv_pszName, pszName, ulSize);
        return;
    }
    uint16_t usCapacity = 0;
    char* pszNew = nameBuffer(pszName, usCapacity);
    ZolClMemoryManager::free(iv_pszName);
    iv_pszName = pszNew;
    iv_usNameCapacity = usCapacity;
}

const HvkItemCond& DuvClQcStringAttribute::obtainItemCondition(const ZolClCCSID& clQueryCCSID,
                                                               ZolClCodePage2UTF8Converter& rclUtf8,
                                                               DuvClIndexSearch& rclIndexSearch) {
    DuvClFunctionTrace clTrace(DUV_HERE, ZOL_TRACE_DETAIL_LOW, DUV_COMP_QUERY);
    const DuvClQcSearchString& s = iv_clSearchString;
    duvQcPrepareConverter(rclUtf8, s.effectiveCCSID(clQueryCCSID));

    releaseValue();
    // Members filled only under a condition below, such as the masks, must not keep values from an
    // earlier call.
    memset(&iv_stItem, 0, sizeof iv_stItem);
    const uint64_t ullRoom = rclUtf8.getMaximumSizeForSize(s.getLength());
    // The converter is told about ullRoom bytes only; the extra zeroed byte keeps the value
    // terminated even when it fills the room.
    iv_pchValue = static_cast<char*>(duvAllocate(ullRoom + 1));
    memset(iv_pchValue, 0, ullRoom + 1);
    iv_stItem.char_ptr = iv_pchValue;
    const uint64_t ullBytes = duvQcConvert(rclUtf8, iv_pchValue, ullRoom, s.getValue(), s.getLength());
    iv_stItem.char_len = static_cast<uint16_t>(ullBytes);
    // The limit applies to the converted bytes, and conversion can lengthen a value: 100 letters
    // 'é' in a single-byte code page become 200 bytes.
    if (ullBytes > MAX_VALUE_BYTES) {
        char szValue[DuvClQcSearchString::MAX_VALUE_LENGTH + 1] = {};
        memcpy(szValue, s.getValue(), s.getLength());
        DuvClException clException(DuvEnReasonCode_Invalid_string_attribute, szValue);
        clException.addMessage(s_ulMsgAttributeTooLong);
        DUV_THROW(clException);
    }
    if (s.hasMasks()) {
        // The converter is still prepared for the string's code page from the value, so the masks
        // need no second preparation.
        iv_stItem.char_mask[1] = s.convertMask(rclUtf8, true);
        iv_stItem.char_mask[0] = s.convertMask(rclUtf8, false);
    }
    iv_stItem.item_type = 'C';
    iv_stItem.char_precision = 100;
    iv_stItem.char_casesens = s.settleCase(rclIndexSearch.getIndex()->getConfig()->getRespectCase());
    uint16_t usNumber = 0;
    rclIndexSearch.getIndex()->getAttributeNameMaps()->lookUpNumber(iv_pszName, DuvEnAttributeType_String,
                                                                    usNumber);
    iv_stItem.item_number = static_cast<int16_t>(usNumber);
    return iv_stItem;
}
