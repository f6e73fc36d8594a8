/* The document factories of the index update driver in libTVXUTIL.so (C++
 * only): the select over every row of an indexed table or view, and the
 * select of one row by its key, each filling one TvxTextDocument
 * (tvxtxdoc.h) per fetch.
 *
 *   by iterator  Select <text>[,<attributes>][,<cache columns>],
 *                SYSTARQ.PACK_TEXT_KEY(<key arguments>),"K1" ,"K2"  from
 *                "schema"."table"[ where nodenumber("column") = CURRENT
 *                NODE][ order by <initial sort order>] for read only
 *                (the partition condition on a base table only)
 *   by key       Select <text>[,<attributes>][,<cache columns>] from
 *                "schema"."table" where <key equality> for read only
 *   by keys      Select <text>[,<attributes>][,<cache columns>],
 *                SYSTARQ.PACK_TEXT_KEY(<key arguments>),"K1" ,"K2"  from
 *                "schema"."table" where <one of 100 keys> order by "K1"
 *                ,"K2"  for read only (the markers of keys not given null)
 *
 * Names are delimited identifiers with inner double quotes doubled. The
 * attribute, cache and sort texts come from catalog rows and run under the
 * worker's authority: a text that is not a plain expression (see
 * TvxTextIndexExtendedInformation::isPlainExpression) is 103 (reason 1)
 * and no statement is made.
 *
 * Commit interval C > 0: the factory commits its connection before fetch
 * C + 1, 2(C + 1), ...; C <= 0 never. The cursor is opened without hold
 * only when the caller keeps the connection free of commits (the caller
 * flag) and C is 0; every other combination holds it across commits.
 *
 * A fetch hands out the document, also at the end of the data (the document
 * then holds the row before) and for a row that the host delivered with a
 * warning of class 01H (result 1, sqlWarning true); no other failure hands
 * one out. Operations return 0 for success and take the caller's TvxError
 * last; constructors report through it only. */
#ifndef TVXTXFAC_H
#define TVXTXFAC_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tvxcli.h"
#include "tvxformats.h"
#include "tvxixex.h"
#include "tvxkeys.h"
#include "tvxtxdoc.h"

class TVXUTIL_EXPORT TvxXDQFactoryTextDocument {
public:
    /* The caller's, cleared before the first fetch. */
    struct TvxTextDocumentFetchState {
        bool endOfData;
        bool sqlWarning;
    };

    /* Stores what it is given; cannot fail. The objects must outlive the
     * factory. */
    TvxXDQFactoryTextDocument(TvxCLIConnection& connection,
                              const TvxTextIndexExtendedInformation& information, TvxFormatTable& formatTable,
                              bool callerFlag, int32_t commitCount, TvxError& error);
    TvxXDQFactoryTextDocument(const TvxXDQFactoryTextDocument&) = delete;
    TvxXDQFactoryTextDocument& operator=(const TvxXDQFactoryTextDocument&) = delete;
    virtual ~TvxXDQFactoryTextDocument();

    /* The next row into the document; `document` is null unless handed out. */
    virtual unsigned fetch(TvxTextDocument*& document, TvxTextDocumentFetchState* state, TvxError& error);

protected:
    /* 103 (reason 1) unless the attribute and cache texts, and with
     * `sortOrder` the initial sort order, are plain expressions. */
    unsigned checkCatalogTexts(bool sortOrder, TvxError& error) const;
    /* "schema"."table". */
    std::string tableReference() const;
    /* The hold attribute unless the cursor goes without, then the execution. */
    unsigned openCursor(TvxError& error);
    /* The commit interval's step before a fetch: 1 when its commit failed. */
    unsigned commitAtInterval(TvxError& error);
    /* The statement's next row into the document, its deferred XML values
     * with it; the document's LOB is unread again. */
    static unsigned fetchRow(TvxCLISelectAbstractStmt& statement, TvxTextDocument& document, bool* endOfData,
                             TvxError& error);
    /* The fetch's first step: the locator of the row before freed. */
    unsigned freePreviousLocator(TvxError& error);
    /* The fetch's steps after the commit interval, `rc` the result so far:
     * the row, and the document of a row delivered with a warning. */
    unsigned fetchAfterInterval(unsigned rc, TvxTextDocument*& document, TvxTextDocumentFetchState* state,
                                TvxError& error);
    /* Friends of the document only through this class. */
    static TvxKeyColumns& keyColumnsOf(TvxTextDocument& document) { return *document.ivKeyColumns; }

    TvxCLIConnection* ivConnection;
    std::string ivTableSchema;
    std::string ivTableName;
    TvxFormatTable* ivFormatTable;
    const TvxTextIndexExtendedInformation* ivInformation;
    bool ivCursorWithoutHold;
    int32_t ivCommitCount;
    int32_t ivFetchCount;
    bool ivFirstFetch;
    TvxCLISelectAbstractStmt* ivSelectStatement;
    TvxTextDocument* ivTextDocument;
};

/* Every row of the table, in the initial sort order when there is one; the
 * constructor opens the cursor. */
class TVXUTIL_EXPORT TvxXDQFactoryTextDocumentByIterator : public TvxXDQFactoryTextDocument {
public:
    TvxXDQFactoryTextDocumentByIterator(TvxCLIConnection& connection,
                                        const TvxTextIndexExtendedInformation& information,
                                        TvxFormatTable& formatTable, bool callerFlag, int32_t commitCount,
                                        TvxError& error);
    ~TvxXDQFactoryTextDocumentByIterator() override;
};

/* One row per key: setSelectKey, then one fetch (endOfData when the row is
 * gone). The statement is built at the first key and executed again for
 * every later one; a key whose execution fails drops it, and the next key
 * builds it again.
 *
 * Or many keys at a time: setSelectKeys with up to kKeysPerBlock keys, then
 * fetchNextKey once per key, in their order, hands out what setSelectKey
 * and fetch would for that key. One select reads the rows of all of them,
 * ordered by the key columns as the log orders its keys, into a document of
 * the block's own; a key whose row that select does not bring in turn (the
 * row went, or the rows came in another order) is read alone, as is every
 * key after a failure of the block's statement, so a key's outcome never
 * depends on the others. A row read ahead for a later key is given up when
 * the connection ends its unit of work before the key comes (its locator
 * ended with it). The commit interval counts keys either way. */
class TVXUTIL_EXPORT TvxXDQFactoryTextDocumentByKey : public TvxXDQFactoryTextDocument {
public:
    /* With a document of its own. */
    TvxXDQFactoryTextDocumentByKey(TvxCLIConnection& connection,
                                   const TvxTextIndexExtendedInformation& information,
                                   TvxFormatTable& formatTable, bool callerFlag, int32_t commitCount,
                                   TvxError& error);
    /* With the caller's document, which stays the caller's. */
    TvxXDQFactoryTextDocumentByKey(TvxCLIConnection& connection,
                                   const TvxTextIndexExtendedInformation& information,
                                   TvxFormatTable& formatTable, bool callerFlag, int32_t commitCount,
                                   TvxTextDocument* document, TvxError& error);
    ~TvxXDQFactoryTextDocumentByKey() override;

    /* Copies the key into the document and executes the select for it. */
    unsigned setSelectKey(const TvxKeyColumns* key, TvxError& error);

    static constexpr size_t kKeysPerBlock = 100;
    /* The next keys, copied (103, reason 3, for more than kKeysPerBlock). */
    unsigned setSelectKeys(const std::vector<const TvxKeyColumns*>& keys, TvxError& error);
    /* The row of the next key that setSelectKeys gave (103, reason 4, when
     * none is left). */
    unsigned fetchNextKey(TvxTextDocument*& document, TvxTextDocumentFetchState* state, TvxError& error);

protected:
    unsigned newSelectStatement(const TvxFormatRow& formatRow, TvxError& error);
    unsigned newSelectKeyNotify(TvxError& error);

    bool ivOwnsTextDocument;

private:
    struct Block;

    /* The format row looked up, the statement made, the cursor opened. */
    unsigned makeAndOpen(TvxError& error);
    /* The block's document and statement, bound, the hold attribute set. */
    unsigned makeBlockSelect(TvxError& error);
    /* Whether the block's select brings the key's row now, into the block's
     * document; its failures are traced and make it give up. */
    bool takeFromBlock(const TvxKeyColumns& key);

    std::unique_ptr<Block> ivBlock;
};

#endif
