/* The text document of the index update driver in libTVXUTIL.so (C++ only):
 * one row of an indexed table or view as the update needs it, refilled by
 * every fetch of the document factory that owns it (tvxtxfac.h).
 *
 * A row brings the text value, the attribute values (DOUBLE) and the cache
 * column values, in that order of the select list and of binding, and the
 * key values with the packed key. A CLOB, BLOB or DBCLOB text arrives as a
 * locator; its data is read whole on the first request of the row and kept
 * for the row's later requests.
 *
 *   CCSID of the text  the index's text column CCSID; 65500 for a graphic
 *                      column in a database of code page 954, 964 or 1208.
 *   conversion         none for 1208 and for every CCSID that
 *                      TvxUtilities::ccsidIsSupported accepts; any other
 *                      text is handed out in UTF-8 with CCSID 1208.
 *
 * Texts handed out point into the document's or the converter's buffers and
 * stay valid until the next fetch, the next conversion or the document's
 * end. Per row: any of getDocumentText, isTextEmpty, getRawKey; then
 * freeLocators before the next fetch. Operations return 0 for success and
 * take the caller's TvxError last; the constructor reports only through it
 * (105 reasons 2, 3, 4, 5, 7 when memory runs out). */
#ifndef TVXTXDOC_H
#define TVXTXDOC_H

#include <cstdint>
#include <string>

#include "tvxcli.h"
#include "tvxcolumns.h"
#include "tvxerror.h"
#include "tvxixex.h"
#include "tvxkeys.h"

class TVXUTIL_EXPORT TvxTextDocument {
public:
    /* The largest LOB text a document reads: its buffer holds the bytes, a
     * terminator and the converter's room beside them. A longer LOB is 105
     * (reason 1) for its row. */
    static constexpr int32_t kMaximumLobLength = 0x7FFFFFF0;

    /* The index information must outlive the document. */
    TvxTextDocument(TvxCLIConnection& connection, const TvxTextIndexExtendedInformation& information,
                    TvxError& error);
    TvxTextDocument(const TvxTextDocument&) = delete;
    TvxTextDocument& operator=(const TvxTextDocument&) = delete;
    virtual ~TvxTextDocument();

    /* Appends the text expression, ",attributes" and ",cache columns" (each
     * only when the index has such columns). */
    unsigned getSelectColumns(std::string& columns, TvxError& error);
    /* Text, attributes, cache columns, as the select list names them. */
    unsigned bindOutputColumns(TvxCLISelectAbstractStmt& statement, TvxError& error);
    /* The row's text, converted to UTF-8 when the document converts; the
     * CCSID is written on every return. A NULL text has length 0. */
    unsigned getDocumentText(const char*& pText, int32_t& pLength, uint32_t& pCcsid, TvxError& pError);
    /* Reads the text (a LOB once per row); `empty` only on success. */
    unsigned isTextEmpty(bool& empty, TvxError& error);
    /* Frees the row's locator when its data was read, once. */
    unsigned freeLocators(TvxError& error);
    /* The packed key of the row. */
    unsigned getRawKey(const char*& key, int32_t& length, TvxError& error) const;

    /* What the index driver reads of the row. */
    const TvxKeyColumns& getKeyColumns() const { return *ivKeyColumns; }
    const TvxResultColumns& getResultColumns() const { return *ivResultColumns; }
    const TvxAttributeColumns& getAttributeColumns() const { return *ivAttributeColumns; }
    int32_t getFormat() const { return ivFormat; }
    int32_t getCcsid() const { return ivCcsid; }
    const std::string& getLanguage() const { return ivLanguage; }
    const TvxTextIndexExtendedInformation& getInformation() const { return *ivInformation; }

    /* Test seam: the LOB length above which a read is refused; 0 restores
     * kMaximumLobLength. */
    static void setMaximumLobLength(int32_t bytes);

protected:
    /* The stored bytes, unconverted. */
    unsigned getRawText(const char*& text, int32_t& length, TvxError& error);
    /* getRawText, then the conversion; only on a document with a converter. */
    unsigned getRawTextUTF8(const char*& text, int32_t& length, TvxError& error);

    TvxCLIDataType* ivBuffer;
    TvxKeyColumns* ivKeyColumns;
    TvxResultColumns* ivResultColumns;
    TvxAttributeColumns* ivAttributeColumns;
    const TvxTextIndexExtendedInformation* ivInformation;
    int32_t ivFormat;
    int32_t ivCcsid;
    std::string ivLanguage;
    bool ivLobDataRead;
    TvxDataConverter* ivConverter;

    friend class TvxXDQFactoryTextDocument;

private:
    unsigned build(TvxCLIConnection& connection, TvxError& error);
    unsigned readLob(TvxCLILobLocator& locator, TvxError& error);
    unsigned convert(const char*& text, int32_t& length, TvxError& error);
};

#endif
