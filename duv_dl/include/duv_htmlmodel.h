/* The document model of HTML documents: field and attribute definitions
 * tied to a field tag ("a", "address", "au", "author", "h1" to "h6",
 * "title") or, with the tag "meta" and a meta qualifier, to the meta
 * statements of that name.
 *
 * Definition: root "HTMLModel", then "HTMLFieldDefinition" and
 * "HTMLAttributeDefinition" elements with the attributes name (required),
 * tag (required, at most 1024 bytes, lowered in A to Z), meta-qualifier
 * (only with "meta", at most 1024 bytes, case kept), type (attribute
 * definitions, required) and exclude (field definitions).
 *
 * Once read, the items are sorted into four tables in UTF-16 code-unit
 * order: fields and attributes by tag (definitions without qualifier) and
 * by qualifier (definitions with one). From then on the field and
 * attribute counts hold only the definitions without qualifier. The tables
 * point into the item list and own only themselves; of two definitions
 * with the same key in one table, which a lookup finds is not fixed. */
#ifndef DUV_HTMLMODEL_H
#define DUV_HTMLMODEL_H

#include <stddef.h>
#include <stdint.h>

#include "duv_documentmodel.h"

class DuvClHtmlModelItem : public DuvClModelItem {
public:
    DuvClHtmlModelItem() : iv_pwszTag(nullptr), iv_pwszMetaQualifier(nullptr) {}
    ~DuvClHtmlModelItem() override;

    const DuvTyUTF16Unit* getTag() const { return iv_pwszTag; }
    const DuvTyUTF16Unit* getMetaQualifier() const { return iv_pwszMetaQualifier; }

    DuvTyUTF16Unit* iv_pwszTag;
    DuvTyUTF16Unit* iv_pwszMetaQualifier;
};

/* A lookup key: counted UTF-16 units, not terminated. */
struct DuvStHtmlKey {
    const DuvTyUTF16Unit* pText;
    size_t ulLength;
};

/* Orders of the tables (qsort and bsearch form: the elements are item
 * pointers, the keys DuvStHtmlKey). A key whose units all agree with a
 * longer text is the smaller. */
int duvCompareHtmlItemTags(const void* pvItem1, const void* pvItem2);
int duvCompareHtmlItemMetaQualifiers(const void* pvItem1, const void* pvItem2);
int duvCompareHtmlTagKey(const void* pvKey, const void* pvItem);
int duvCompareHtmlMetaKey(const void* pvKey, const void* pvItem);

class DuvClHtmlModel : public DuvClDocumentModel {
public:
    enum { MAX_VALUE_LENGTH = 1024 };

    explicit DuvClHtmlModel(DuvClErrorData* pErrorData);
    ~DuvClHtmlModel() override;

    void startElement(const char* pszElement, const char** ppszAttributes) override;
    void definitionComplete() override;

    /* The field (bMatchFields) or attribute definition of a lower-case tag
     * name, or null. */
    const DuvClHtmlModelItem* matchTag(const DuvTyUTF16Unit* pTagName, size_t ulLength,
                                       bool bMatchFields) const;
    /* The same for the name of a meta statement, compared as written. */
    const DuvClHtmlModelItem* matchMeta(const DuvTyUTF16Unit* pMetaName, size_t ulLength,
                                        bool bMatchFields) const;

    uint16_t getNumFieldDefs() const { return iv_usNumFieldDefs; }
    uint16_t getNumAttrDefs() const { return iv_usNumAttrDefs; }
    uint16_t getNumMetaFieldDefs() const { return iv_usNumMetaFieldDefs; }
    uint16_t getNumMetaAttrDefs() const { return iv_usNumMetaAttrDefs; }
    const DuvClHtmlModelItem* const* getFieldItems() const { return iv_ppFieldItems; }
    const DuvClHtmlModelItem* const* getAttributeItems() const { return iv_ppAttributeItems; }
    const DuvClHtmlModelItem* const* getMetaFieldItems() const { return iv_ppMetaFieldItems; }
    const DuvClHtmlModelItem* const* getMetaAttributeItems() const { return iv_ppMetaAttributeItems; }

protected:
    void resetDefinition() override;

private:
    void readDefinition(const char* pszElement, const char** ppszAttributes);
    void releaseTables();

    uint16_t iv_usNumFieldDefs;
    uint16_t iv_usNumAttrDefs;
    uint16_t iv_usNumMetaFieldDefs;
    uint16_t iv_usNumMetaAttrDefs;
    DuvClHtmlModelItem** iv_ppFieldItems;
    DuvClHtmlModelItem** iv_ppAttributeItems;
    DuvClHtmlModelItem** iv_ppMetaFieldItems;
    DuvClHtmlModelItem** iv_ppMetaAttributeItems;
};

#endif
