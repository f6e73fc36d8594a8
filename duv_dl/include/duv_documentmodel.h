/* The base of every document model: the list of definition items, the
 * reading of a model definition (an XML text in UTF-8, start tags only)
 * and the error context of a model that failed.
 *
 * A model is made empty by its kind, named by the collection and filled by
 * parseDefinition, which hands every start tag to the kind's startElement.
 * Every parse starts from an empty model: the items and the parser that an
 * earlier failed parse left behind are released first. On success the
 * parser is freed and the model is loaded; on failure the parser stays, so
 * that addErrorContext can name the place, and the items read before the
 * failure stay until the next parse or the model's end.
 *
 * No exception runs through the XML parser's frames: the start handler
 * catches it with the parser's position at that moment, stops the parser,
 * and parseDefinition raises it again once the parser has returned.
 *
 * Items: 0 <= count <= capacity <= 65535; the capacity is 0 or 31 + 16n;
 * they keep the order of their start tags. */
#ifndef DUV_DOCUMENTMODEL_H
#define DUV_DOCUMENTMODEL_H

#include <stddef.h>
#include <stdint.h>

#include <exception>

#include <expat.h>

#include "duv_errdata.h"
#include "duvapi.h"

class DuvClFunctionTrace;

/* The item type of a field definition; attribute definitions carry their
 * DuvEnAttributeType. */
enum : int32_t { DUV_ITEM_TYPE_FIELD = 100003 };

/* Catalog messages of model definition errors. */
enum : uint32_t {
    DUV_MSG_DOCUMENT_MODEL = 10,
    DUV_MSG_SYNTAX_ERROR_AT = 46,
    DUV_MSG_TAG_UNEXPECTED = 47,
    DUV_MSG_EMPTY_NAME = 48,
    DUV_MSG_MISSING_PARAMETER = 49,
    DUV_MSG_INVALID_PARAMETER = 50,
    DUV_MSG_INVALID_PARAMETER_VALUE = 51,
    DUV_MSG_INVALID_XPATH = 52,
    DUV_MSG_INVALID_XPATH_TOKEN = 53
};

/* One field or attribute definition of a model. */
class DuvClModelItem {
public:
    DuvClModelItem() : iv_pszName(nullptr), iv_enItemType(DUV_ITEM_TYPE_FIELD), iv_bExclude(false) {}
    virtual ~DuvClModelItem();
    DuvClModelItem(const DuvClModelItem&) = delete;
    DuvClModelItem& operator=(const DuvClModelItem&) = delete;

    const char* getName() const { return iv_pszName; }
    int32_t getItemType() const { return iv_enItemType; }
    bool isField() const { return iv_enItemType == DUV_ITEM_TYPE_FIELD; }
    bool isExcluded() const { return iv_bExclude; }

    /* Replaces the name with a copy of pszName. */
    void setName(const char* pszName);

    char* iv_pszName;
    int32_t iv_enItemType;
    bool iv_bExclude;
};

class DuvClDocumentModel {
public:
    DuvClDocumentModel(DuvClErrorData* pErrorData, DuvEnDocumentFormat enFormat);
    virtual ~DuvClDocumentModel();
    /* One start tag of the definition: its name and the attributes as
     * name, value, ..., null; all UTF-8. */
    virtual void startElement(const char* pszElement, const char** ppszAttributes) = 0;
    /* Runs once after a parse without error; the model counts as loaded
     * only once it has returned. */
    virtual void definitionComplete() {}

    DuvClDocumentModel(const DuvClDocumentModel&) = delete;
    DuvClDocumentModel& operator=(const DuvClDocumentModel&) = delete;

    void setName(const char* pszName);
    /* Parses the whole definition; throws what failed (see the top). */
    void parseDefinition(const char* pchText, size_t ulLength);
    /* Appends the item; the model owns it from now on (also when this
     * throws 205, which empties the model). */
    void addItem(DuvClModelItem* pItem);
    DuvClModelItem* getItem(uint16_t usPosition) const { return iv_ppItems[usPosition]; }
    /* Appends "Document model: <name>" ("***" without a name) and, while a
     * parser is kept, "Syntax error at (row, column): (line,column)". */
    void addErrorContext(DuvClErrorData& errorData) const;
    /* A new NUL-terminated UTF-16 copy of a UTF-8 text, owned by the
     * caller (free with ZolClMemoryManager::free). */
    static DuvTyUTF16Unit* convertUtf8ToUtf16(const char* pszText);

    const char* getName() const { return iv_pszName; }
    DuvEnDocumentFormat getDocumentFormat() const { return iv_enDocumentFormat; }
    bool isLoaded() const { return iv_bLoaded; }
    uint16_t getNumItems() const { return iv_usNumItems; }
    uint16_t getItemArrayCapacity() const { return iv_usItemArrayCapacity; }
    uint16_t getModelIndex() const { return iv_usModelIndex; }
    void setModelIndex(uint16_t usIndex) { iv_usModelIndex = usIndex; }
    DuvClErrorData* getErrorData() const { return iv_pErrorData; }

protected:
    /* Clears what the kind counted during an earlier parse; runs at the
     * start of every parse. */
    virtual void resetDefinition() {}

    /* What every kind's startElement does alike. isDefinitionElement takes
     * the root (209 unless it is pszRoot) and answers false for it; for a
     * later element it answers true. isFieldDefinition answers which of
     * the two definition elements it is (209 for any other). */
    bool isDefinitionElement(const char* pszElement, const char* pszRoot);
    static bool isFieldDefinition(const char* pszElement, const char* pszField, const char* pszAttribute);
    /* isFieldDefinition, and the matching count raised and traced under
     * the caller's guard as "iv_usNumFieldDefs" or "iv_usNumAttrDefs". */
    static bool countDefinition(DuvClFunctionTrace& clTrace, const char* pszElement, const char* pszField,
                                const char* pszAttribute, uint16_t& rusFieldDefs, uint16_t& rusAttrDefs);
    /* Reads "name" (not empty), "type" (attribute definitions only) and
     * "exclude" (field definitions only) into the item; false for any other
     * attribute. rbType is set when a type was read. */
    static bool readCommonAttribute(DuvClModelItem& item, bool bField, const char* pszAttribute,
                                    const char* pszValue, bool& rbType);

    bool iv_bInModel;

private:
    static void XMLCALL startElementHandler(void* pvModel, const XML_Char* pszElement,
                                            const XML_Char** ppszAttributes);
    void growItemArray();
    void releaseItems();
    void releaseParser();

    uint16_t iv_usModelIndex;
    DuvClErrorData* iv_pErrorData;
    DuvEnDocumentFormat iv_enDocumentFormat;
    char* iv_pszName;
    DuvClModelItem** iv_ppItems;
    XML_Parser iv_pParser;
    XML_Memory_Handling_Suite iv_stMemorySuite;
    uint16_t iv_usItemArrayCapacity;
    uint16_t iv_usNumItems;
    bool iv_bLoaded;
    /* What the start handler caught, and where the parser stood then. */
    std::exception_ptr iv_pPendingException;
    bool iv_bHasFailurePosition;
    XML_Size iv_ulFailureLine;
    XML_Size iv_ulFailureColumn;
};

/* The XML parser's memory suite: the base library's memory, answering
 * null where that throws, as no exception may run through the parser. */
const XML_Memory_Handling_Suite& duvXmlMemorySuite();

/* Raises a definition error of return code 8 and action Inform: message
 * ulMessage1, ": " and pszValue1 (the message alone when it is null), then
 * message ulMessage2 with pszValue2 when ulMessage2 is not 0. */
[[noreturn]] void duvThrowDefinitionError(const char* pszOrigin, DuvEnReasonCode enReason,
                                          uint32_t ulMessage1, const char* pszValue1, uint32_t ulMessage2 = 0,
                                          const char* pszValue2 = nullptr);

/* "YES" true, "NO" false, any case; anything else false, flag unchanged. */
bool duvParseYesNo(const char* pszText, bool& rbFlag);
/* "DATE", "NUMBER", "STRING" in any case into the item's type; anything
 * else false, item unchanged. */
bool duvParseAttributeType(const char* pszText, DuvClModelItem& item);

#endif
