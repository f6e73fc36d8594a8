/* What one start tag of a structured-text model opens: at most one field
 * item and at most one attribute item. When both are there, their end tags
 * agree (both absent, or equal code unit by code unit), so one end tag
 * closes both. The items belong to the model; the information only points
 * at them. */
#ifndef DUV_GPP_TAG_INFO_H
#define DUV_GPP_TAG_INFO_H

#include <string>

#include "duvapi.h"

class DuvClErrorData;
class DuvClGppModelItem;

/* The catalog message that names a tag in an error context ("Tag"). */
enum : uint32_t { DUV_MSG_TAG = 21 };

class DuvClGppTagInfo {
public:
    DuvClGppTagInfo() : iv_pclFieldItem(nullptr), iv_pclAttributeItem(nullptr) {}
    virtual ~DuvClGppTagInfo() = default;
    DuvClGppTagInfo(const DuvClGppTagInfo&) = delete;
    DuvClGppTagInfo& operator=(const DuvClGppTagInfo&) = delete;

    /* Record the item; 652 (nothing recorded) when the other slot holds an
     * item whose end tag disagrees. The slot's own occupant is the
     * caller's check. */
    void setFieldItem(const DuvClGppModelItem& item);
    void setAttributeItem(const DuvClGppModelItem& item);

    const DuvClGppModelItem* getFieldItem() const { return iv_pclFieldItem; }
    const DuvClGppModelItem* getAttributeItem() const { return iv_pclAttributeItem; }

    const DuvClGppModelItem* iv_pclFieldItem;
    const DuvClGppModelItem* iv_pclAttributeItem;
};

/* A tag as UTF-8 text for a context line (a lone surrogate as U+FFFD). */
std::string duvGppTagText(const DuvTyUTF16Unit* pwszTag);

/* Appends the line "Tag: " and the tag, and when pwszSecond is given a
 * blank and that tag. */
void duvAddGppTagContext(DuvClErrorData& data, const DuvTyUTF16Unit* pwszTag,
                         const DuvTyUTF16Unit* pwszSecond = nullptr);

#endif
