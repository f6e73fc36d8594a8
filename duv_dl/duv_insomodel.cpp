// The model of filtered documents: its definition language, the two
// tables by property number and the lookup the filter parser makes.
#define DUV_SOURCE "duv_dl/duv_insomodel"

#include "duv_insomodel.h"

#include <string.h>

#include "duv_exception.h"
#include "duv_memory.h"
#include "duv_trace.h"

// Reads the definition of a model for filtered documents and stores its items in two fixed arrays
// indexed by property number, one for fields and one for attributes. startElement passes each
// definition element to readDefinition, which validates an item and gives it to addItem;
// definitionComplete then enters the items into the arrays and rejects duplicates. matchProperty
// is a plain index access, so it finds nothing before that step. The arrays only point at the
// items and can be cleared without freeing anything.
DuvClInsoModel::DuvClInsoModel(DuvClErrorData* pErrorData)
    : DuvClDocumentModel(pErrorData, DuvEnDocumentFormat_Inso), iv_usNumFieldDefs(0), iv_usNumAttrDefs(0) {
    clearTables();
}

// Null marks a free slot, which both the duplicate check and the lookup rely on.
void DuvClInsoModel::clearTables() {
    for (int i = 0; i < DUV_INSO_PROPERTY_MAX; ++i) iv_apFieldItems[i] = iv_apAttributeItems[i] = nullptr;
}

// Drops the table entries and counts; the items themselves are not touched here.
void DuvClInsoModel::resetDefinition() {
    clearTables();
    iv_usNumFieldDefs = iv_usNumAttrDefs = 0;
}

void DuvClInsoModel::startElement(const char* pszElement, const char** ppszAttributes) {
    DuvClFunctionTrace clTrace(DUV_HERE, ZOL_TRACE_DETAIL_HIGH, DUV_COMP_MODEL);
    if (isDefinitionElement(pszElement, "INSOModel")) readDefinition(pszElement, ppszAttributes);
}

void DuvClInsoModel::readDefinition(const char* pszElement, const char** ppszAttributes) {
    DuvClFunctionTrace clTrace(DUV_HERE, ZOL_TRACE_DETAIL_HIGH, DUV_COMP_MODEL);
    DuvTyOwned<DuvClInsoModelItem> pItem = duvMakeOwned<DuvClInsoModelItem>();
    // The returned flag later decides whether a missing type is an error.
    const bool bField = countDefinition(clTrace, pszElement, "INSOFieldDefinition", "INSOAttributeDefinition",
                                        iv_usNumFieldDefs, iv_usNumAttrDefs);

    bool bType = false;
    // The list alternates names and values and ends with a null name, hence the step of two.
    for (const char** ppsz = ppszAttributes; ppsz[0] != nullptr; ppsz += 2) {
        const char* pszAttribute = ppsz[0];
        const char* pszValue = ppsz[1];
        // The name is traced only after readCommonAttribute has accepted it, when the item already
        // holds it.
        if (readCommonAttribute(*pItem, bField, pszAttribute, pszValue, bType)) {
            if (strcmp(pszAttribute, "name") == 0)
                clTrace.string("item name after setName", pItem->iv_pszName);
        } else if (strcmp(pszAttribute, "tag") == 0) {
            if (strlen(pszValue) > MAX_TAG_LENGTH)
                duvThrowDefinitionError(DUV_HERE, DuvEnReasonCode_Docmodel_tag_too_long,
                                        DUV_MSG_INVALID_PARAMETER, pszAttribute,
                                        DUV_MSG_INVALID_PARAMETER_VALUE, pszValue);
            // The tag text is turned into a number once, here, so lookups need no string
            // comparison. The result 0 stands for a name that is not known.
            pItem->iv_lPropertyNumber = duvInsoPropertyNumber(pszValue);
            if (pItem->iv_lPropertyNumber == 0)
                duvThrowDefinitionError(DUV_HERE, DuvEnReasonCode_Docmodel_invalid_parameter_value,
                                        DUV_MSG_INVALID_PARAMETER, pszAttribute,
                                        DUV_MSG_INVALID_PARAMETER_VALUE, pszValue);
        } else {
            duvThrowDefinitionError(DUV_HERE, DuvEnReasonCode_Docmodel_invalid_parameter,
                                    DUV_MSG_INVALID_PARAMETER, pszAttribute);
        }
    }
    if (pItem->iv_pszName == nullptr)
        duvThrowDefinitionError(DUV_HERE, DuvEnReasonCode_Docmodel_missing_parameter,
                                DUV_MSG_MISSING_PARAMETER, "name");
    // An unknown tag has already thrown inside the loop, so 0 at this point means that no tag
    // attribute was given.
    if (pItem->iv_lPropertyNumber == 0)
        duvThrowDefinitionError(DUV_HERE, DuvEnReasonCode_Docmodel_missing_parameter,
                                DUV_MSG_MISSING_PARAMETER, "tag");
    // Fields may omit the type, attributes may not.
    if (!bField && !bType)
        duvThrowDefinitionError(DUV_HERE, DuvEnReasonCode_Docmodel_missing_parameter,
                                DUV_MSG_MISSING_PARAMETER, "type");

    clTrace.string("add model item", pItem->iv_pszName);
    // Ownership leaves pItem here, so the item must not be used through it afterwards.
    addItem(pItem.release());
}

// Starts from empty tables, so running it again over the same items does not report them as
// duplicates of themselves.
void DuvClInsoModel::definitionComplete() {
    DuvClFunctionTrace clTrace(DUV_HERE, ZOL_TRACE_DETAIL_HIGH, DUV_COMP_MODEL);
    clearTables();
    for (uint16_t us = 0; us < getNumItems(); ++us) {
        auto* pItem = static_cast<DuvClInsoModelItem*>(getItem(us));
        const bool bField = pItem->isField();
        // Numbers start at 1 and slots at 0, so property 1 uses slot 0. The reference to the slot
        // lets the assignment below write into the chosen table.
        DuvClInsoModelItem*& rpEntry =
            (bField ? iv_apFieldItems : iv_apAttributeItems)[pItem->iv_lPropertyNumber - 1];
        // Each property may have one field and one attribute, but not two of the same kind. The
        // message gives the property's name, not the item's.
        if (rpEntry != nullptr)
            duvThrowDefinitionError(DUV_HERE,
                                    bField ? DuvEnReasonCode_Docmodel_duplicate_field_definition
                                           : DuvEnReasonCode_Docmodel_duplicate_attr_definition,
                                    DUV_MSG_DUPLICATE_DEFINITION,
                                    duvInsoPropertyName(pItem->iv_lPropertyNumber));
        rpEntry = pItem;
    }
}

// Returns null both for a number out of range and for a property without a definition of the
// requested kind.
const DuvClInsoModelItem* DuvClInsoModel::matchProperty(int32_t lNumber, bool bMatchFields) const {
    DuvClFunctionTrace clTrace(DUV_HERE, ZOL_TRACE_DETAIL_HIGH, DUV_COMP_MODEL);
    if (clTrace.isOn()) {
        clTrace.i32("tag number", lNumber);
        clTrace.flag("bMatchFields", bMatchFields);
    }
    const DuvClInsoModelItem* pItem = nullptr;
    // The number comes from the caller, so it is checked before it becomes an index; 0 would
    // otherwise address slot -1.
    if (lNumber >= 1 && lNumber <= DUV_INSO_PROPERTY_MAX)
        pItem = (bMatchFields ? iv_apFieldItems : iv_apAttributeItems)[lNumber - 1];
    if (clTrace.isOn())
        clTrace.string(pItem != nullptr ? "matching item" : "no match",
                       pItem != nullptr ? pItem->iv_pszName : "");
    return pItem;
}
