// The items one start tag opens, and the end-tag agreement they keep.
#define DUV_SOURCE "duv_dl/duv_gpp_tag_info"

#include "duv_gpp_tag_info.h"

#include <unicode/ustring.h>

#include "duv_exception.h"
#include "duv_gppmodel.h"

namespace {

// Two absent end tags agree, and an absent one never agrees with a present one. u_strcmp needs
// both pointers non-null, so the null case is settled first.
bool endTagsAgree(const DuvTyUTF16Unit* pwsz1, const DuvTyUTF16Unit* pwsz2) {
    if (pwsz1 == nullptr || pwsz2 == nullptr) return pwsz1 == pwsz2;
    return u_strcmp(pwsz1, pwsz2) == 0;
}

// 652: the end tag of the item being recorded, then the other one's.
[[noreturn]] void throwConflict(const char* pszOrigin, const DuvClGppModelItem& item,
                                const DuvClGppModelItem& other) {
    DuvClException clException(DuvEnReasonCode_Gpp_end_tags_conflict, nullptr);
    const DuvTyUTF16Unit* pwszOwn = item.getEndTag();
    const DuvTyUTF16Unit* pwszOther = other.getEndTag();
    // Called only for tags that disagree, so at most one of them is null. With no own tag the
    // other one is written alone; with no other tag the null second argument adds nothing.
    if (pwszOwn != nullptr)
        duvAddGppTagContext(clException, pwszOwn, pwszOther);
    else
        duvAddGppTagContext(clException, pwszOther);
    duvThrow(clException, pszOrigin);
}

}  // namespace

// The check comes before the assignment, so a conflict leaves the stored items as they were. Only
// the address is kept: the item has to outlive this object.
void DuvClGppTagInfo::setFieldItem(const DuvClGppModelItem& item) {
    if (iv_pclAttributeItem != nullptr && !endTagsAgree(item.getEndTag(), iv_pclAttributeItem->getEndTag()))
        throwConflict(DUV_HERE, item, *iv_pclAttributeItem);
    iv_pclFieldItem = &item;
}

void DuvClGppTagInfo::setAttributeItem(const DuvClGppModelItem& item) {
    if (iv_pclFieldItem != nullptr && !endTagsAgree(item.getEndTag(), iv_pclFieldItem->getEndTag()))
        throwConflict(DUV_HERE, item, *iv_pclFieldItem);
    iv_pclAttributeItem = &item;
}

std::string duvGppTagText(const DuvTyUTF16Unit* pwszTag) {
    const UChar* pTag = reinterpret_cast<const UChar*>(pwszTag);
    UErrorCode enStatus = U_ZERO_ERROR;
    int32_t lLength = 0;
    // This call only measures: with no buffer ICU reports an overflow, so the status is reset
    // before the real conversion. Unpaired surrogates become U+FFFD instead of failing.
    u_strToUTF8WithSub(nullptr, 0, &lLength, pTag, -1, 0xFFFD, nullptr, &enStatus);
    std::string text(static_cast<size_t>(lLength), '\0');
    enStatus = U_ZERO_ERROR;
    // The buffer has no room for a terminator; ICU answers that with a warning, which U_FAILURE
    // does not count.
    u_strToUTF8WithSub(text.data(), lLength, nullptr, pTag, -1, 0xFFFD, nullptr, &enStatus);
    if (U_FAILURE(enStatus)) text.clear();
    return text;
}

void duvAddGppTagContext(DuvClErrorData& data, const DuvTyUTF16Unit* pwszTag,
                         const DuvTyUTF16Unit* pwszSecond) {
    std::ostream& rStream = data.addMessage(DUV_MSG_TAG) << ": " << duvGppTagText(pwszTag);
    if (pwszSecond != nullptr) rStream << ' ' << duvGppTagText(pwszSecond);
}
