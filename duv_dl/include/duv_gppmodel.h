/* The document model of structured text (format 100003): fields and
 * attribute values marked by start tags of the user's choice and,
 * optionally, end tags.
 *
 * Definition: root "GPPModel", then "GPPFieldDefinition" and
 * "GPPAttributeDefinition" elements with the attributes name (required),
 * start (required), end (optional; both not empty, at most 1024 bytes of
 * UTF-8), type (attribute definitions, required) and exclude (field
 * definitions). Nesting is not looked at: every element after the root is
 * one definition. Tags are kept in UTF-16 exactly as written: no case
 * change, no trimming.
 *
 * Once read, the tag set is checked by adding every item to a tag finder
 * (duv_gpp_tag_finder.h) that is then dropped, so a model whose start tags
 * clash (650, 651) or whose shared start tag has two end tags (652) is
 * refused while its definition is read. */
#ifndef DUV_GPPMODEL_H
#define DUV_GPPMODEL_H

#include <stdint.h>

#include "duv_documentmodel.h"

class DuvClGppModelItem : public DuvClModelItem {
public:
    DuvClGppModelItem() : iv_pwszStartTag(nullptr), iv_pwszEndTag(nullptr) {}
    ~DuvClGppModelItem() override;

    /* Replace the tag with a NUL-terminated UTF-16 copy of a UTF-8 text. */
    void setStartTag(const char* pszTag);
    void setEndTag(const char* pszTag);

    const DuvTyUTF16Unit* getStartTag() const { return iv_pwszStartTag; }
    /* Null when the definition gives none. */
    const DuvTyUTF16Unit* getEndTag() const { return iv_pwszEndTag; }

    DuvTyUTF16Unit* iv_pwszStartTag;
    DuvTyUTF16Unit* iv_pwszEndTag;
};

class DuvClGppModel : public DuvClDocumentModel {
public:
    enum { MAX_TAG_LENGTH = 1024 };

    explicit DuvClGppModel(DuvClErrorData* pErrorData);

    void startElement(const char* pszElement, const char** ppszAttributes) override;
    /* Checks the tag set; throws the tag finder's 650, 651 or 652. */
    void definitionComplete() override;

    const DuvClGppModelItem* getGppItem(uint16_t usPosition) const {
        return static_cast<const DuvClGppModelItem*>(getItem(usPosition));
    }

private:
    void readDefinition(const char* pszElement, const char** ppszAttributes);
};

#endif
