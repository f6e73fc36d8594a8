// The XML model: its definition language, the winning item, built names.
#define DUV_SOURCE "duv_dl/duv_xmlmodel"

#include "duv_xmlmodel.h"

#include <locale.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "duv_exception.h"
#include "duv_memory.h"
#include "duv_trace.h"

namespace {

const char s_szVariableStart[] = "$(";

// The C locale's number reading, whatever the process locale; made once,
// kept for the life of the process.
double readNumber(const char* pszText) {
    static const locale_t s_clCLocale = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(0));
    if (s_clCLocale == static_cast<locale_t>(0)) return strtod(pszText, nullptr);
    return strtod_l(pszText, nullptr, s_clCLocale);
}

// The variable that follows the first "$(" of a name, read from its "(".
enum Variable { VARIABLE_NONE, VARIABLE_NAME, VARIABLE_LOCALNAME, VARIABLE_PATH };

Variable variableAt(const char* pszParen, size_t& rulLength) {
    static const struct {
        const char* psz;
        Variable enVariable;
    } s_astVariables[] = {
        {"(NAME)", VARIABLE_NAME}, {"(LOCALNAME)", VARIABLE_LOCALNAME}, {"(PATH)", VARIABLE_PATH}};
    for (const auto& st : s_astVariables) {
        rulLength = strlen(st.psz);
        if (strncmp(pszParen, st.psz, rulLength) == 0) return st.enVariable;
    }
    rulLength = 0;
    return VARIABLE_NONE;
}

// Appends to a 1023-byte text, cutting what does not fit.
class NameBuilder {
public:
    NameBuilder(char* pchBuffer, size_t ulCapacity)
        : m_pch(pchBuffer), m_ulCapacity(ulCapacity), m_ulLength(0) {}
    void append(const char* pch, size_t ulLength) {
        const size_t ulRoom = m_ulCapacity - m_ulLength;
        if (ulLength > ulRoom) ulLength = ulRoom;
        memcpy(m_pch + m_ulLength, pch, ulLength);
        m_ulLength += ulLength;
    }
    void append(const char* psz) { append(psz, strlen(psz)); }
    void grow(size_t ulLength) { m_ulLength += ulLength; }
    size_t length() const { return m_ulLength; }
    bool full() const { return m_ulLength >= m_ulCapacity; }
    const char* finish() {
        m_pch[m_ulLength] = '\0';
        return m_pch;
    }

private:
    char* m_pch;
    size_t m_ulCapacity;
    size_t m_ulLength;
};

}  // namespace

// ---------------------------------------------------------------- items

DuvClXmlModelItem::~DuvClXmlModelItem() = default;

void DuvClXmlModelItem::checkName() const {
    const char* pszVariable = strstr(iv_pszName, s_szVariableStart);
    size_t ulLength = 0;
    if (pszVariable != nullptr && variableAt(pszVariable + 1, ulLength) == VARIABLE_NONE)
        duvThrowDefinitionError(DUV_HERE, DuvEnReasonCode_Docmodel_invalid_name, DUV_MSG_INVALID_PARAMETER,
                                "name", DUV_MSG_INVALID_PARAMETER_VALUE, iv_pszName);
}

void DuvClXmlModelItem::copyDefinition(DuvClXmlModelItem& target) const {
    target.setName(iv_pszName);
    target.iv_enItemType = iv_enItemType;
    target.iv_bExclude = iv_bExclude;
    target.iv_fPriority = iv_fPriority;
}

// ---------------------------------------------------------------- model

DuvClXmlModel::DuvClXmlModel(DuvClErrorData* pErrorData)
    : DuvClDocumentModel(pErrorData, DuvEnDocumentFormat_Xml),
      iv_usNumFieldDefs(0),
      iv_usNumAttrDefs(0),
      iv_szItemName() {}

void DuvClXmlModel::startElement(const char* pszElement, const char** ppszAttributes) {
    DuvClFunctionTrace clTrace(DUV_HERE, ZOL_TRACE_DETAIL_HIGH, DUV_COMP_MODEL);
    if (isDefinitionElement(pszElement, "XMLModel")) readDefinition(pszElement, ppszAttributes);
}

void DuvClXmlModel::readDefinition(const char* pszElement, const char** ppszAttributes) {
    DuvClFunctionTrace clTrace(DUV_HERE, ZOL_TRACE_DETAIL_HIGH, DUV_COMP_MODEL);
    DuvTyOwned<DuvClXmlModelItem> pItem = duvMakeOwned<DuvClXmlModelItem>();
    const bool bField = countDefinition(clTrace, pszElement, "XMLFieldDefinition", "XMLAttributeDefinition",
                                        iv_usNumFieldDefs, iv_usNumAttrDefs);

    bool bType = false, bLocator = false, bPriority = false;
    const char* pszCursor = nullptr;
    for (const char** ppsz = ppszAttributes; ppsz[0] != nullptr; ppsz += 2) {
        const char* pszAttribute = ppsz[0];
        const char* pszValue = ppsz[1];
        if (readCommonAttribute(*pItem, bField, pszAttribute, pszValue, bType)) {
            if (strcmp(pszAttribute, "name") == 0) pItem->checkName();
        } else if (strcmp(pszAttribute, "locator") == 0) {
            pItem->iv_clLocator.setLocator(pszValue, pszCursor);
            bLocator = true;
        } else if (strcmp(pszAttribute, "priority") == 0) {
            // A NaN passes no range test and could never win: refused like a value out of range.
            const double dPriority = readNumber(pszValue);
            if (isnan(dPriority) || dPriority < -1.0 || dPriority > 1.0)
                duvThrowDefinitionError(DUV_HERE, DuvEnReasonCode_Docmodel_invalid_parameter_value,
                                        DUV_MSG_INVALID_PARAMETER, "priority",
                                        DUV_MSG_INVALID_PARAMETER_VALUE, pszValue);
            pItem->iv_fPriority = static_cast<float>(dPriority);
            bPriority = true;
        } else {
            duvThrowDefinitionError(DUV_HERE, DuvEnReasonCode_Docmodel_invalid_parameter,
                                    DUV_MSG_INVALID_PARAMETER, pszAttribute);
        }
    }
    if (pItem->iv_pszName == nullptr)
        duvThrowDefinitionError(DUV_HERE, DuvEnReasonCode_Docmodel_missing_parameter,
                                DUV_MSG_MISSING_PARAMETER, "name");
    if (!bLocator)
        duvThrowDefinitionError(DUV_HERE, DuvEnReasonCode_Docmodel_missing_parameter,
                                DUV_MSG_MISSING_PARAMETER, "locator");
    if (!bField && !bType)
        duvThrowDefinitionError(DUV_HERE, DuvEnReasonCode_Docmodel_missing_parameter,
                                DUV_MSG_MISSING_PARAMETER, "type");
    if (!bPriority) pItem->setDefaultPriority();

    const DuvClXmlModelItem* pFirst = pItem.get();
    clTrace.string("add model item", pFirst->iv_pszName);
    addItem(pItem.release());
    while (pszCursor != nullptr) {
        DuvTyOwned<DuvClXmlModelItem> pSplit = duvMakeOwned<DuvClXmlModelItem>();
        pFirst->copyDefinition(*pSplit);
        pSplit->iv_clLocator.setLocator(pszCursor, pszCursor);
        if (!bPriority) pSplit->setDefaultPriority();
        clTrace.string("add model item (for split locator)", pSplit->iv_pszName);
        addItem(pSplit.release());
    }
}

const DuvClXmlModelItem* DuvClXmlModel::findItem(const DuvClXPathNodeStack& stack, bool bFields) const {
    DuvClFunctionTrace clTrace(DUV_HERE, ZOL_TRACE_DETAIL_HIGH, DUV_COMP_MODEL);
    if (clTrace.isOn()) {
        char szPath[ITEM_NAME_SIZE];
        stack.buildPath(szPath, sizeof szPath);
        clTrace.string("path to match", szPath);
    }
    const DuvClXmlModelItem* pBest = nullptr;
    float fBest = -1.0f;
    for (uint16_t us = 0; us < getNumItems(); ++us) {
        const DuvClXmlModelItem* pItem = getXmlItem(us);
        if (pItem->iv_fPriority >= fBest && pItem->isField() == bFields &&
            pItem->iv_clLocator.matches(stack)) {
            pBest = pItem;
            fBest = pItem->iv_fPriority;
        }
    }
    if (pBest != nullptr) clTrace.string("matching item", pBest->iv_pszName);
    return pBest;
}

const char* DuvClXmlModel::buildItemName(const DuvClXmlModelItem& item, const DuvClXPathNodeStack& stack) {
    const char* pszName = item.iv_pszName;
    const char* pszVariable = strstr(pszName, s_szVariableStart);
    if (pszVariable == nullptr) return pszName;
    NameBuilder clName(iv_szItemName, ITEM_NAME_SIZE - 1);
    clName.append(pszName, static_cast<size_t>(pszVariable - pszName));
    if (clName.full()) return clName.finish();

    const char* pszParen = pszVariable + 1;
    size_t ulVariable = 0;
    const Variable enVariable = variableAt(pszParen, ulVariable);
    const DuvClXPathNode* pNode = stack.getTail();
    const char* pszNodeName = pNode != nullptr && pNode->iv_pszName != nullptr ? pNode->iv_pszName : "";
    if (enVariable == VARIABLE_NAME) {
        clName.append(pszNodeName);
    } else if (enVariable == VARIABLE_LOCALNAME) {
        const char* pszColon = strchr(pszNodeName, ':');
        clName.append(pszColon != nullptr ? pszColon + 1 : pszNodeName);
    } else if (enVariable == VARIABLE_PATH) {
        clName.grow(stack.buildPath(iv_szItemName + clName.length(), ITEM_NAME_SIZE - clName.length()));
    } else {
        // checkName admits no other word; a name set by other means keeps its text.
        clName.append(pszVariable);
        return clName.finish();
    }
    clName.append(pszParen + ulVariable);
    return clName.finish();
}
