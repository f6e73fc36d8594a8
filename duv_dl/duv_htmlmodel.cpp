// The HTML model: its definition language, its four sorted tables and the
// two lookups the HTML parser makes.
#define DUV_SOURCE "duv_dl/duv_htmlmodel"

#include "duv_htmlmodel.h"

#include <stdlib.h>
#include <string.h>

#include <unicode/ustring.h>

#include "duv_exception.h"
#include "duv_htmltags.h"
#include "duv_memory.h"
#include "duv_trace.h"

namespace {

// Builds four arrays of item pointers from a parsed HTML model definition and answers lookups in
// them by binary search. Definition elements go through startElement to readDefinition, which
// validates one item, passes it to addItem and raises the counters. definitionComplete then uses
// those counters to size the arrays, splits the items by field or attribute and by presence of a
// meta qualifier, and sorts each array. matchTag and matchMeta find nothing until that has run.
// The arrays only point at the items, so releasing them leaves the items alone.
const DuvTyUTF16Unit s_awcMeta[] = u"meta";

// qsort and bsearch pass the address of a table slot, and the slot itself holds a pointer, hence
// the extra dereference.
const DuvClHtmlModelItem* itemAt(const void* pv) {
    return *static_cast<const DuvClHtmlModelItem* const*>(pv);
}

// The key is counted text that need not end in a NUL, while the table text does. The sign tells
// how the key sorts against the text and must agree with the code unit order of u_strcmp used for
// sorting, or bsearch would miss entries.
int compareKey(const void* pvKey, const DuvTyUTF16Unit* pwszText) {
    const DuvStHtmlKey& stKey = *static_cast<const DuvStHtmlKey*>(pvKey);
    for (size_t ul = 0; ul < stKey.ulLength; ++ul) {
        // The text ended first, so the longer key sorts after it: key "h1" against "h" gives 1.
        // Returning here also keeps the loop from reading past the terminator.
        if (pwszText[ul] == 0) return 1;
        if (stKey.pText[ul] != pwszText[ul]) return stKey.pText[ul] < pwszText[ul] ? -1 : 1;
    }
    // The whole key matched. It is equal only if the text ends here too; key "ti" against "title"
    // is a mere prefix and gives -1.
    return pwszText[stKey.ulLength] == 0 ? 0 : -1;
}

size_t lengthOf(const DuvTyUTF16Unit* pwsz) { return static_cast<size_t>(u_strlen(pwsz)); }

// A table of count item pointers, or null for none.
DuvClHtmlModelItem** allocateTable(uint16_t usCount) {
    // A null table is what search recognises as having no entries.
    return usCount == 0
               ? nullptr
               : static_cast<DuvClHtmlModelItem**>(duvAllocate(usCount * sizeof(DuvClHtmlModelItem*)));
}

// bMeta must suit the table, because items in the tag tables have no qualifier whose length could
// be taken. With a count of 0 the null table is not touched.
void traceTable(DuvClFunctionTrace& clTrace, const char* pszLabel, DuvClHtmlModelItem* const* ppItems,
                uint16_t usCount, bool bMeta) {
    clTrace.w16(pszLabel, usCount);
    for (uint16_t us = 0; us < usCount; ++us) {
        clTrace.string("Name", ppItems[us]->iv_pszName);
        const DuvTyUTF16Unit* pwsz = bMeta ? ppItems[us]->iv_pwszMetaQualifier : ppItems[us]->iv_pwszTag;
        clTrace.unicode(bMeta ? "MetaQ" : "Tag", pwsz, lengthOf(pwsz));
    }
}

// If several items share the same text, bsearch may return whichever of them it meets first, so
// the definition order does not decide.
const DuvClHtmlModelItem* search(DuvClHtmlModelItem* const* ppTable, uint16_t usCount,
                                 const DuvTyUTF16Unit* pText, size_t ulLength,
                                 int (*pfuCompare)(const void*, const void*)) {
    // Covers both an empty table and a lookup made before definitionComplete, and keeps a null
    // base away from bsearch.
    if (ppTable == nullptr) return nullptr;
    const DuvStHtmlKey stKey{pText, ulLength};
    // bsearch hands the key to the comparison as first argument and the slot as second; the key
    // comparisons cast their arguments on that basis.
    const void* pvFound = bsearch(&stKey, ppTable, usCount, sizeof *ppTable, pfuCompare);
    return pvFound != nullptr ? itemAt(pvFound) : nullptr;
}

}  // namespace

// Sort order for the two tag tables; both arguments are slots.
int duvCompareHtmlItemTags(const void* pvItem1, const void* pvItem2) {
    return u_strcmp(itemAt(pvItem1)->iv_pwszTag, itemAt(pvItem2)->iv_pwszTag);
}

// Both qualifiers must be non-null, which holds because definitionComplete puts only items with a
// qualifier into the meta tables.
int duvCompareHtmlItemMetaQualifiers(const void* pvItem1, const void* pvItem2) {
    return u_strcmp(itemAt(pvItem1)->iv_pwszMetaQualifier, itemAt(pvItem2)->iv_pwszMetaQualifier);
}

// The arguments differ in type, a DuvStHtmlKey and a slot, so this suits bsearch but not qsort.
int duvCompareHtmlTagKey(const void* pvKey, const void* pvItem) {
    return compareKey(pvKey, itemAt(pvItem)->iv_pwszTag);
}

int duvCompareHtmlMetaKey(const void* pvKey, const void* pvItem) {
    return compareKey(pvKey, itemAt(pvItem)->iv_pwszMetaQualifier);
}

// ---------------------------------------------------------------- items

DuvClHtmlModelItem::~DuvClHtmlModelItem() {
    // Both strings come from convertUtf8ToUtf16 in readDefinition and belong to the item; the
    // qualifier stays null for items defined without one.
    ZolClMemoryManager::free(iv_pwszTag);
    ZolClMemoryManager::free(iv_pwszMetaQualifier);
}

// ---------------------------------------------------------------- model

DuvClHtmlModel::DuvClHtmlModel(DuvClErrorData* pErrorData)
    : DuvClDocumentModel(pErrorData, DuvEnDocumentFormat_Html),
      iv_usNumFieldDefs(0),
      iv_usNumAttrDefs(0),
      iv_usNumMetaFieldDefs(0),
      iv_usNumMetaAttrDefs(0),
      iv_ppFieldItems(nullptr),
      iv_ppAttributeItems(nullptr),
      iv_ppMetaFieldItems(nullptr),
      iv_ppMetaAttributeItems(nullptr) {}

DuvClHtmlModel::~DuvClHtmlModel() { releaseTables(); }

// Runs on destruction, on reset and before the tables are rebuilt. Setting each pointer to null
// stops a later run from freeing the same array again.
void DuvClHtmlModel::releaseTables() {
    // The loop goes over the addresses of the members, so that the members themselves can be
    // cleared and not just copies of them.
    for (DuvClHtmlModelItem*** pppTable :
         {&iv_ppFieldItems, &iv_ppAttributeItems, &iv_ppMetaFieldItems, &iv_ppMetaAttributeItems}) {
        ZolClMemoryManager::free(*pppTable);
        *pppTable = nullptr;
    }
}

// The counters must return to zero along with the tables, since readDefinition adds to them and
// definitionComplete takes its table sizes from them.
void DuvClHtmlModel::resetDefinition() {
    releaseTables();
    iv_usNumFieldDefs = iv_usNumAttrDefs = iv_usNumMetaFieldDefs = iv_usNumMetaAttrDefs = 0;
}

void DuvClHtmlModel::startElement(const char* pszElement, const char** ppszAttributes) {
    DuvClFunctionTrace clTrace(DUV_HERE, ZOL_TRACE_DETAIL_HIGH, DUV_COMP_MODEL);
    if (isDefinitionElement(pszElement, "HTMLModel")) readDefinition(pszElement, ppszAttributes);
}

// The item stays in an owning pointer until every check has passed; a definition error thrown
// before then means it never reaches addItem.
void DuvClHtmlModel::readDefinition(const char* pszElement, const char** ppszAttributes) {
    DuvClFunctionTrace clTrace(DUV_HERE, ZOL_TRACE_DETAIL_HIGH, DUV_COMP_MODEL);
    DuvTyOwned<DuvClHtmlModelItem> pItem = duvMakeOwned<DuvClHtmlModelItem>();
    // The result decides for the rest of the method whether this is a field or an attribute,
    // including which meta counter is raised and whether a type is required.
    const bool bField = countDefinition(clTrace, pszElement, "HTMLFieldDefinition", "HTMLAttributeDefinition",
                                        iv_usNumFieldDefs, iv_usNumAttrDefs);

    bool bType = false;
    // Names and values alternate and a null name ends the list, so name, value, name, value, null
    // makes two rounds.
    for (const char** ppsz = ppszAttributes; ppsz[0] != nullptr; ppsz += 2) {
        const char* pszAttribute = ppsz[0];
        const char* pszValue = ppsz[1];
        // Attributes shared by the model kinds are tried first; bType is passed along so that the
        // check after the loop can tell whether a type was given.
        if (readCommonAttribute(*pItem, bField, pszAttribute, pszValue, bType)) {
            continue;
        } else if (strcmp(pszAttribute, "tag") == 0) {
            // The length is measured in UTF-8 bytes before conversion, so text outside ASCII
            // reaches the limit with fewer characters.
            if (strlen(pszValue) > MAX_VALUE_LENGTH)
                duvThrowDefinitionError(DUV_HERE, DuvEnReasonCode_Docmodel_tag_too_long,
                                        DUV_MSG_INVALID_PARAMETER, pszAttribute,
                                        DUV_MSG_INVALID_PARAMETER_VALUE, pszValue);
            pItem->iv_pwszTag = convertUtf8ToUtf16(pszValue);
            // Only A to Z are folded, in place, so "H1" becomes "h1". The tag table holds
            // lower-case names and is compared exactly, so the check below depends on this step.
            for (DuvTyUTF16Unit* pwc = pItem->iv_pwszTag; *pwc != 0; ++pwc)
                if (*pwc >= u'A' && *pwc <= u'Z') *pwc = static_cast<DuvTyUTF16Unit>(*pwc - u'A' + u'a');
            // Passes tags whose table action is Field, plus "meta", which that table does not
            // list. "h1" is accepted, while "div" is rejected because its action is Whitespace.
            if (!duvHtmlIsFieldTag(pItem->iv_pwszTag) && u_strcmp(pItem->iv_pwszTag, s_awcMeta) != 0)
                duvThrowDefinitionError(DUV_HERE, DuvEnReasonCode_Docmodel_invalid_parameter_value,
                                        DUV_MSG_INVALID_PARAMETER, pszAttribute,
                                        DUV_MSG_INVALID_PARAMETER_VALUE, pszValue);
        } else if (strcmp(pszAttribute, "meta-qualifier") == 0) {
            if (strlen(pszValue) > MAX_VALUE_LENGTH)
                duvThrowDefinitionError(DUV_HERE, DuvEnReasonCode_Docmodel_tag_too_long,
                                        DUV_MSG_INVALID_PARAMETER, pszAttribute,
                                        DUV_MSG_INVALID_PARAMETER_VALUE, pszValue);
            // Unlike the tag, the qualifier keeps its case, so "Author" and "author" are different
            // entries for matchMeta.
            pItem->iv_pwszMetaQualifier = convertUtf8ToUtf16(pszValue);
            // Counts the item as meta in addition to the general count; definitionComplete later
            // subtracts one from the other.
            ++(bField ? iv_usNumMetaFieldDefs : iv_usNumMetaAttrDefs);
        } else {
            duvThrowDefinitionError(DUV_HERE, DuvEnReasonCode_Docmodel_invalid_parameter,
                                    DUV_MSG_INVALID_PARAMETER, pszAttribute);
        }
    }
    // Required attributes are checked after the loop because they may come in any order.
    if (pItem->iv_pszName == nullptr)
        duvThrowDefinitionError(DUV_HERE, DuvEnReasonCode_Docmodel_missing_parameter,
                                DUV_MSG_MISSING_PARAMETER, "name");
    if (pItem->iv_pwszTag == nullptr)
        duvThrowDefinitionError(DUV_HERE, DuvEnReasonCode_Docmodel_missing_parameter,
                                DUV_MSG_MISSING_PARAMETER, "tag");
    // Only attribute definitions must state a type; a field may leave it out.
    if (!bField && !bType)
        duvThrowDefinitionError(DUV_HERE, DuvEnReasonCode_Docmodel_missing_parameter,
                                DUV_MSG_MISSING_PARAMETER, "type");
    // A qualifier is allowed only with the tag "meta". This has to wait for the end of the loop,
    // as the qualifier may precede the tag.
    if (pItem->iv_pwszMetaQualifier != nullptr && u_strcmp(pItem->iv_pwszTag, s_awcMeta) != 0)
        duvThrowDefinitionError(DUV_HERE, DuvEnReasonCode_Docmodel_invalid_parameter,
                                DUV_MSG_INVALID_PARAMETER, "meta-qualifier");

    clTrace.string("add model item", pItem->iv_pszName);
    // release gives up the pointer, so the name is traced before this call.
    addItem(pItem.release());
}

// Must run once after the definitions are read, because it turns the total counts into non-meta
// counts in place. Another pass needs resetDefinition and a fresh reading first.
void DuvClHtmlModel::definitionComplete() {
    DuvClFunctionTrace clTrace(DUV_HERE, ZOL_TRACE_DETAIL_HIGH, DUV_COMP_MODEL);
    releaseTables();
    // Until now the total included meta items: 5 field definitions, 2 of them with a qualifier,
    // leave 3 for the tag table.
    iv_usNumFieldDefs = static_cast<uint16_t>(iv_usNumFieldDefs - iv_usNumMetaFieldDefs);
    iv_usNumAttrDefs = static_cast<uint16_t>(iv_usNumAttrDefs - iv_usNumMetaAttrDefs);
    iv_ppFieldItems = allocateTable(iv_usNumFieldDefs);
    iv_ppAttributeItems = allocateTable(iv_usNumAttrDefs);
    iv_ppMetaFieldItems = allocateTable(iv_usNumMetaFieldDefs);
    iv_ppMetaAttributeItems = allocateTable(iv_usNumMetaAttrDefs);

    // Every definition element made exactly one item, so the counts fit.
    uint16_t usFields = 0, usAttributes = 0, usMetaFields = 0, usMetaAttributes = 0;
    for (uint16_t us = 0; us < getNumItems(); ++us) {
        auto* pItem = static_cast<DuvClHtmlModelItem*>(getItem(us));
        // The qualifier decides, not the tag, so an item with tag "meta" and no qualifier goes
        // into a tag table and is found by matchTag.
        const bool bMeta = pItem->iv_pwszMetaQualifier != nullptr;
        if (pItem->isField())
            (bMeta ? iv_ppMetaFieldItems[usMetaFields++] : iv_ppFieldItems[usFields++]) = pItem;
        else
            (bMeta ? iv_ppMetaAttributeItems[usMetaAttributes++] : iv_ppAttributeItems[usAttributes++]) =
                pItem;
    }
    const size_t ulPointer = sizeof(DuvClHtmlModelItem*);
    // An empty table is null, so each sort is skipped when nothing was stored.
    if (usFields != 0) qsort(iv_ppFieldItems, usFields, ulPointer, &duvCompareHtmlItemTags);
    if (usAttributes != 0) qsort(iv_ppAttributeItems, usAttributes, ulPointer, &duvCompareHtmlItemTags);
    if (usMetaFields != 0)
        qsort(iv_ppMetaFieldItems, usMetaFields, ulPointer, &duvCompareHtmlItemMetaQualifiers);
    if (usMetaAttributes != 0)
        qsort(iv_ppMetaAttributeItems, usMetaAttributes, ulPointer, &duvCompareHtmlItemMetaQualifiers);

    if (clTrace.isOn()) {
        traceTable(clTrace, "Fields (not META)", iv_ppFieldItems, usFields, false);
        traceTable(clTrace, "Attributes (not META)", iv_ppAttributeItems, usAttributes, false);
        traceTable(clTrace, "Meta fields", iv_ppMetaFieldItems, usMetaFields, true);
        traceTable(clTrace, "Meta attributes", iv_ppMetaAttributeItems, usMetaAttributes, true);
    }
}

// The name is compared exactly, and stored tags are lower case, so the caller must pass lower-case
// text. Fields and attributes are searched apart, and null means no match.
const DuvClHtmlModelItem* DuvClHtmlModel::matchTag(const DuvTyUTF16Unit* pTagName, size_t ulLength,
                                                   bool bMatchFields) const {
    DuvClFunctionTrace clTrace(DUV_HERE, ZOL_TRACE_DETAIL_HIGH, DUV_COMP_MODEL);
    clTrace.w64("tag name size", ulLength);
    clTrace.unicode("tag name", pTagName, ulLength);
    clTrace.flag("bMatchFields", bMatchFields);
    const DuvClHtmlModelItem* pItem =
        bMatchFields
            ? search(iv_ppFieldItems, iv_usNumFieldDefs, pTagName, ulLength, &duvCompareHtmlTagKey)
            : search(iv_ppAttributeItems, iv_usNumAttrDefs, pTagName, ulLength, &duvCompareHtmlTagKey);
    if (pItem != nullptr)
        clTrace.string("matching item", pItem->iv_pszName);
    else
        clTrace.string("no match", "");
    return pItem;
}

// Works like matchTag on the two meta tables, but the name must have the same case as the
// qualifier in the definition.
const DuvClHtmlModelItem* DuvClHtmlModel::matchMeta(const DuvTyUTF16Unit* pMetaName, size_t ulLength,
                                                    bool bMatchFields) const {
    DuvClFunctionTrace clTrace(DUV_HERE, ZOL_TRACE_DETAIL_HIGH, DUV_COMP_MODEL);
    clTrace.w64("meta name size", ulLength);
    clTrace.unicode("meta name", pMetaName, ulLength);
    clTrace.flag("bMatchFields", bMatchFields);
    const DuvClHtmlModelItem* pItem = bMatchFields ? search(iv_ppMetaFieldItems, iv_usNumMetaFieldDefs,
                                                            pMetaName, ulLength, &duvCompareHtmlMetaKey)
                                                   : search(iv_ppMetaAttributeItems, iv_usNumMetaAttrDefs,
                                                            pMetaName, ulLength, &duvCompareHtmlMetaKey);
    if (pItem != nullptr)
        clTrace.string("matching item", pItem->iv_pszName);
    else
        clTrace.string("no match", "");
    return pItem;
}
