/* Attribute values found in a document's text: a collector per attribute
 * type gathers the text of one occurrence (at most 128 units; more is cut
 * with warning 36) and at its end turns it into items of the engine
 * interface's current document, numbered by the attribute's number.
 *
 * - string: one text item, the text as UTF-8;
 * - number and date: the context's registered callback, else the
 *   built-in reader (duv_attribute_parse.h), called from the front of the
 *   text until it is used up; every valid value is one numeric item
 *   (dates coded by duvCodeDate). A reader's false, or a consumed length
 *   beyond the text, is warning 31 (date) or 32 (number) with message 40
 *   and ends the attribute; a length of 0 ends it quietly.
 *
 * The text buffer (129 units) belongs to the text-layer document, which
 * shares it among its three collectors; at most one is open at a time.
 * Items and converted texts live in the update pool. */
#ifndef DUV_ATTRIBUTE_H
#define DUV_ATTRIBUTE_H

#include <stddef.h>
#include <stdint.h>

#include "duvapi.h"
#include "zol_lang.h"

class DuvClErrorInfo;
class DuvClIndex;

class DuvClAttribute {
public:
    enum : uint64_t { TEXT_MAX = 128 };

    DuvClAttribute(DuvClIndex& index, const ZolClLanguage* pclLanguage, uint32_t ulDoNotTextIndex);
    virtual ~DuvClAttribute();
    DuvClAttribute(const DuvClAttribute&) = delete;
    DuvClAttribute& operator=(const DuvClAttribute&) = delete;

    /* Starts collecting into the buffer (TEXT_MAX + 1 units). */
    void begin(const char* pszName, uint32_t ulNumber, const ZolClLanguage& language,
               uint32_t ulDoNotTextIndex, DuvTyUTF16Unit* pBuffer);
    /* Collects up to TEXT_MAX units in all; the first overflow cuts the
     * text and records warning 36. */
    void appendText(const DuvTyUTF16Unit* pText, uint64_t ullCount);
    /* Processes collected text; an attribute without text adds nothing. */
    void end();

    const DuvTyUTF16Unit* text() const;
    uint64_t getLength() const { return iv_ullLength; }
    bool isDoNotTextIndex() const { return iv_ulDoNotTextIndex != 0; }
    bool isTruncated() const { return iv_fTruncated != 0; }

    /* One call of a number or date reader: the value (a date coded), the
     * valid flag and the units consumed; false for a syntax error. */
    class Reader {
    public:
        virtual bool read(const DuvTyUTF16Unit* pText, uint64_t ullLength, double& rdValue,
                          DuvTyFlag& rfValid, uint64_t& rullParsed) = 0;

    protected:
        ~Reader() = default;
    };

protected:
    virtual void process() = 0;

    DuvClErrorInfo& errorInfo() const;
    /* Runs the reader over the collected text, one numeric item per valid
     * value; a failure records warning enReason with message 40. pszOrigin
     * names the trace records and the warning. */
    void readItems(Reader& reader, DuvEnReasonCode enReason, const char* pszOrigin);
    /* The trace records of a registered callback. */
    void traceCallback(const void* pvCallback, const char* pszOrigin) const;

    DuvClIndex& iv_rclIndex;
    uint32_t iv_ulDoNotTextIndex;
    /* A copy: the parsers' names live for their call only. */
    char* iv_pszName;
    size_t iv_ulNameRoom;
    uint32_t iv_ulNumber;
    const ZolClLanguage* iv_pclLanguage;
    ZolClLanguage iv_clLanguage;
    DuvTyUTF16Unit* iv_pText;
    uint64_t iv_ullLength;
    uint8_t iv_fTruncated;
};

class DuvClAttributeString : public DuvClAttribute {
public:
    using DuvClAttribute::DuvClAttribute;
    ~DuvClAttributeString() override;

protected:
    void process() override;
};

class DuvClAttributeNumber : public DuvClAttribute {
public:
    using DuvClAttribute::DuvClAttribute;
    ~DuvClAttributeNumber() override;

protected:
    void process() override;
};

class DuvClAttributeDate : public DuvClAttribute {
public:
    using DuvClAttribute::DuvClAttribute;
    ~DuvClAttributeDate() override;

protected:
    void process() override;
};

#endif
