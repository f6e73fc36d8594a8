/* The document model of filtered documents: which of the properties the
 * filter kit reports become fields and which attributes.
 *
 * Definition: root "INSOModel", then "INSOFieldDefinition" and
 * "INSOAttributeDefinition" elements with the attributes name (required),
 * tag (required: a property name of duvInsoPropertyTable, at most 30
 * bytes, exact case), type (attribute definitions, required) and exclude
 * (field definitions).
 *
 * Once read, the items are placed into two tables indexed by property
 * number - 1 (fields, attributes), so a lookup is one array read. A
 * property may have one field and one attribute definition, never two of
 * either (217, 218). The tables point into the item list. */
#ifndef DUV_INSOMODEL_H
#define DUV_INSOMODEL_H

#include <stdint.h>

#include "duv_documentmodel.h"
#include "duv_insoprops.h"

enum : uint32_t { DUV_MSG_DUPLICATE_DEFINITION = 54 };

class DuvClInsoModelItem : public DuvClModelItem {
public:
    DuvClInsoModelItem() : iv_lPropertyNumber(0) {}

    int32_t getPropertyNumber() const { return iv_lPropertyNumber; }

    int32_t iv_lPropertyNumber; /* 1..99 once the tag is read */
};

class DuvClInsoModel : public DuvClDocumentModel {
public:
    enum { MAX_TAG_LENGTH = 30 };

    explicit DuvClInsoModel(DuvClErrorData* pErrorData);

    void startElement(const char* pszElement, const char** ppszAttributes) override;
    void definitionComplete() override;

    /* The field (bMatchFields) or attribute definition of a property
     * number, null for none and for a number outside 1..99. */
    const DuvClInsoModelItem* matchProperty(int32_t lNumber, bool bMatchFields) const;

    uint16_t getNumFieldDefs() const { return iv_usNumFieldDefs; }
    uint16_t getNumAttrDefs() const { return iv_usNumAttrDefs; }

protected:
    void resetDefinition() override;

private:
    void readDefinition(const char* pszElement, const char** ppszAttributes);
    void clearTables();

    uint16_t iv_usNumFieldDefs;
    uint16_t iv_usNumAttrDefs;
    DuvClInsoModelItem* iv_apFieldItems[DUV_INSO_PROPERTY_MAX];
    DuvClInsoModelItem* iv_apAttributeItems[DUV_INSO_PROPERTY_MAX];
};

#endif
