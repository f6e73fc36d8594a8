// The structured-text model: its definition language and the check of its
// tag set.
#define DUV_SOURCE "duv_dl/duv_gppmodel"

#include "duv_gppmodel.h"

#include <string.h>

#include "duv_exception.h"
#include "duv_gpp_tag_finder.h"
#include "duv_memory.h"
#include "duv_trace.h"

namespace {

// Converts before it frees, so a conversion that throws leaves the old tag in place. An attribute
// given twice ends with its last value, and the earlier copy is freed.
void replaceTag(DuvTyUTF16Unit*& rpwszTag, const char* pszTag) {
    DuvTyUTF16Unit* pwszCopy = DuvClDocumentModel::convertUtf8ToUtf16(pszTag);
    ZolClMemoryManager::free(rpwszTag);
    rpwszTag = pwszCopy;
}

// The value of "start" or "end": not empty, at most 1024 bytes.
void checkTagValue(const char* pszAttribute, const char* pszValue) {
    if (*pszValue == '\0')
        duvThrowDefinitionError(DUV_HERE, DuvEnReasonCode_Docmodel_invalid_parameter_value,
                                DUV_MSG_INVALID_PARAMETER, pszAttribute, DUV_MSG_INVALID_PARAMETER_VALUE,
                                pszValue);
    // The limit counts the UTF-8 bytes of the definition, not characters: 600 characters of two
    // bytes each make 1200 bytes and are refused.
    if (strlen(pszValue) > DuvClGppModel::MAX_TAG_LENGTH)
        duvThrowDefinitionError(DUV_HERE, DuvEnReasonCode_Docmodel_tag_too_long, DUV_MSG_INVALID_PARAMETER,
                                pszAttribute, DUV_MSG_INVALID_PARAMETER_VALUE, pszValue);
}

}  // namespace

// ---------------------------------------------------------------- items

DuvClGppModelItem::~DuvClGppModelItem() {
    ZolClMemoryManager::free(iv_pwszStartTag);
    ZolClMemoryManager::free(iv_pwszEndTag);
}

void DuvClGppModelItem::setStartTag(const char* pszTag) { replaceTag(iv_pwszStartTag, pszTag); }

void DuvClGppModelItem::setEndTag(const char* pszTag) { replaceTag(iv_pwszEndTag, pszTag); }

// ---------------------------------------------------------------- model

DuvClGppModel::DuvClGppModel(DuvClErrorData* pErrorData)
    : DuvClDocumentModel(pErrorData, DuvEnDocumentFormat_Structured) {}

void DuvClGppModel::startElement(const char* pszElement, const char** ppszAttributes) {
    DuvClFunctionTrace clTrace(DUV_HERE, ZOL_TRACE_DETAIL_HIGH, DUV_COMP_MODEL);
    if (isDefinitionElement(pszElement, "GPPModel")) readDefinition(pszElement, ppszAttributes);
}

// Attributes arrive as name and value pointers in turn, ended by a null name. The item stays owned
// here until it is complete, so a throw on a bad attribute frees it.
void DuvClGppModel::readDefinition(const char* pszElement, const char** ppszAttributes) {
    DuvClFunctionTrace clTrace(DUV_HERE, ZOL_TRACE_DETAIL_HIGH, DUV_COMP_MODEL);
    DuvTyOwned<DuvClGppModelItem> pItem = duvMakeOwned<DuvClGppModelItem>();
    const bool bField = isFieldDefinition(pszElement, "GPPFieldDefinition", "GPPAttributeDefinition");

    bool bType = false;
    for (const char** ppsz = ppszAttributes; ppsz[0] != nullptr; ppsz += 2) {
        const char* pszAttribute = ppsz[0];
        const char* pszValue = ppsz[1];
        // The attributes common to other models are tried first; only what is not taken there is
        // compared with "start" and "end", and anything else is an error.
        if (readCommonAttribute(*pItem, bField, pszAttribute, pszValue, bType)) {
            continue;
        } else if (strcmp(pszAttribute, "start") == 0) {
            checkTagValue(pszAttribute, pszValue);
            pItem->setStartTag(pszValue);
        } else if (strcmp(pszAttribute, "end") == 0) {
            checkTagValue(pszAttribute, pszValue);
            pItem->setEndTag(pszValue);
        } else {
            duvThrowDefinitionError(DUV_HERE, DuvEnReasonCode_Docmodel_invalid_parameter,
                                    DUV_MSG_INVALID_PARAMETER, pszAttribute);
        }
    }
    // Attributes may come in any order, so a missing one can be told only after the loop.
    if (pItem->iv_pszName == nullptr)
        duvThrowDefinitionError(DUV_HERE, DuvEnReasonCode_Docmodel_missing_parameter,
                                DUV_MSG_MISSING_PARAMETER, "name");
    if (pItem->iv_pwszStartTag == nullptr)
        duvThrowDefinitionError(DUV_HERE, DuvEnReasonCode_Docmodel_missing_parameter,
                                DUV_MSG_MISSING_PARAMETER, "start");
    // Only a definition that is not a field needs a type; a field with just a name and a start tag
    // passes.
    if (!bField && !bType)
        duvThrowDefinitionError(DUV_HERE, DuvEnReasonCode_Docmodel_missing_parameter,
                                DUV_MSG_MISSING_PARAMETER, "type");

    clTrace.string("add model item", pItem->iv_pszName);
    // Ownership leaves pItem here. The trace above reads the name while the item is still held.
    addItem(pItem.release());
}

// Adding every item to a finder runs its checks. With "ab" present, "abc" is refused, and so is
// "ab" after "abc", since no tag may begin another. One field and one attribute may share a start
// tag if their end tags agree; two fields or two attributes may not.
void DuvClGppModel::definitionComplete() {
    DuvClFunctionTrace clTrace(DUV_HERE, ZOL_TRACE_DETAIL_HIGH, DUV_COMP_MODEL);
    // The parser builds its own finder; this one only proves the tag set usable.
    DuvClGppTagFinder clFinder;
    for (uint16_t us = 0; us < getNumItems(); ++us) clFinder.addTag(*getGppItem(us));
}
