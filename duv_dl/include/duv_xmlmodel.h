/* The document model of XML documents: field and attribute definitions,
 * each naming the nodes it applies to by a locator (see
 * duv_xpathmatcher.h), one item per locator alternative.
 *
 * Definition: root "XMLModel", then "XMLFieldDefinition" and
 * "XMLAttributeDefinition" elements with the attributes name (required;
 * may hold one variable $(NAME), $(LOCALNAME) or $(PATH)), locator
 * (required), type (attribute definitions, required), exclude (field
 * definitions) and priority (-1 to 1; default the locator's own). Among
 * the items that match a node the highest priority wins, on a tie the one
 * defined later. */
#ifndef DUV_XMLMODEL_H
#define DUV_XMLMODEL_H

#include <stdint.h>

#include "duv_documentmodel.h"
#include "duv_xpathmatcher.h"

class DuvClXmlModelItem : public DuvClModelItem {
public:
    DuvClXmlModelItem() : iv_fPriority(0.0f) {}
    ~DuvClXmlModelItem() override;

    /* Throws 200 when the first "$(" of the name begins no variable. */
    void checkName() const;
    /* Name (a new copy), type, exclude flag and priority into target. */
    void copyDefinition(DuvClXmlModelItem& target) const;
    void setDefaultPriority() { iv_fPriority = iv_clLocator.defaultPriority(); }

    const DuvClXPathMatcher& getLocator() const { return iv_clLocator; }
    float getPriority() const { return iv_fPriority; }

    DuvClXPathMatcher iv_clLocator;
    float iv_fPriority;
};

class DuvClXmlModel : public DuvClDocumentModel {
public:
    enum { ITEM_NAME_SIZE = 1024 };

    explicit DuvClXmlModel(DuvClErrorData* pErrorData);

    void startElement(const char* pszElement, const char** ppszAttributes) override;

    /* The field (bFields) or attribute definition for the innermost node
     * of the stack, or null. */
    const DuvClXmlModelItem* findItem(const DuvClXPathNodeStack& stack, bool bFields) const;
    /* The name for a node that findItem matched: the item's own, or built
     * in this model's buffer (at most 1023 bytes; valid until the next
     * call). */
    const char* buildItemName(const DuvClXmlModelItem& item, const DuvClXPathNodeStack& stack);

    uint16_t getNumFieldDefs() const { return iv_usNumFieldDefs; }
    uint16_t getNumAttrDefs() const { return iv_usNumAttrDefs; }
    const DuvClXmlModelItem* getXmlItem(uint16_t usPosition) const {
        return static_cast<const DuvClXmlModelItem*>(getItem(usPosition));
    }

protected:
    void resetDefinition() override {
        iv_usNumFieldDefs = 0;
        iv_usNumAttrDefs = 0;
    }

private:
    void readDefinition(const char* pszElement, const char** ppszAttributes);

    uint16_t iv_usNumFieldDefs;
    uint16_t iv_usNumAttrDefs;
    char iv_szItemName[ITEM_NAME_SIZE];
};

#endif
