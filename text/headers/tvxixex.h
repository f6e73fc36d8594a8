/* The extended information of a text index in libTVXUTIL.so (C++ only):
 * the catalog record (tvxixdef.h) with what creating and altering an index
 * need beyond its rows: the base table behind the name given, its definer
 * and type, the key with its column descriptions and the partitioning key
 * of the change log, the types of the text, cache and attribute columns,
 * the packed key length, and the partitions the index lives on.
 *
 * The value constructor builds a new index from its command's values; only
 * insertEntries writes it, after checking it against the table and the
 * database (checkAndFinalize, once). The reading constructors read an
 * existing index and check it at once; only updateEntries writes one. A
 * reading constructor whose table is gone records 135 with the table as
 * the definition names it. Statements that check expressions are prepared
 * and described, never executed; nothing here commits or rolls back.
 *
 * INDEXPROPERTIES of the TTEXTCOLUMNS row, read by the search functions
 * (numbers big-endian, every text counted with its terminating zero byte):
 *
 *   offset  width  content
 *        0      1  format version, 1
 *        1      1  1 (local)
 *        2      1  'N' for a nickname, else 0
 *        3      4  the first partition, four decimal digits (0 to 9999)
 *        7      2  the number of partitions
 *        9      7  zero
 *       16      4  MAXIMUMKEYLENGTH (zero while NULL)
 *       20  2 + W  W, the work directory and a zero byte
 *        .  2 + D  D, the index directory and a zero byte
 *        .  2 + P  P, the instance directory and a zero byte (only the zero
 *                  byte when it cannot be had)
 *        .  2 + S  S, the instance name and a zero byte
 *
 * The record, 28 + W + D + P + S bytes, fits in 1024 (239 with its length
 * and 1024); each directory leaves room for the partition suffix the search
 * functions add, so at most 246 bytes (239 with its length and 246). */
#ifndef TVXIXEX_H
#define TVXIXEX_H

#include <cassert>
#include <cstdint>
#include <string>
#include <vector>

#include "tvxcolumns.h"
#include "tvxixdef.h"
#include "tvxkeys.h"

class TVXUTIL_EXPORT TvxTextIndexExtendedInformation : public TvxTextIndexDefinition {
public:
    /* The longest directory the record takes. */
    static constexpr size_t kMaximumDirectoryLength = 246;
    static constexpr size_t kMaximumPropertiesLength = 1024;

    /* A new index: the record's value constructor, then the base table of
     * the name given (a name the catalog does not know leaves the error
     * object as it was; insertEntries then fails on the table). */
    TvxTextIndexExtendedInformation(const std::string& indexIdentifier, const std::string& indexSchema,
                                    const std::string& indexName, const std::string& indexDirectory,
                                    const std::string& workDirectory, const std::string& eventTableSchema,
                                    const std::string& eventTableName, const std::string& eventViewSchema,
                                    const std::string& eventViewName, const std::string& updateFrequency,
                                    const std::string& tableSchema, const std::string& tableName,
                                    const std::string& columnName, int ccsid, const std::string& language,
                                    int format, bool formatSpecified, const std::string& configuration,
                                    TvxCLIConnection& connection, TvxError& error);
    TvxTextIndexExtendedInformation(const std::string& indexIdentifier, TvxCLIConnection& connection,
                                    TvxError& error);
    TvxTextIndexExtendedInformation(const std::string& indexSchema, const std::string& indexName,
                                    TvxCLIConnection& connection, TvxError& error);
    TvxTextIndexExtendedInformation(const TvxTextIndexExtendedInformation&) = delete;
    TvxTextIndexExtendedInformation& operator=(const TvxTextIndexExtendedInformation&) = delete;
    ~TvxTextIndexExtendedInformation() override;

    /* Whether the documents arrive as UCS-2: a graphic text column in a
     * database of code page 954, 964 or 1208. */
    virtual unsigned isTextUCS2Type(TvxCLIConnection& connection, bool& isUCS2, TvxError& error) const;

    /* The catalog rows of a new index (103 for a read one): checks, the
     * properties, the lists, then TTEXTINDEXES, TTEXTCOLUMNS and, for a
     * remote source, TTEXTREPLICATION, stopping at the first failure. */
    unsigned insertEntries(TvxCLIConnection& connection, TvxError& error);
    /* The changeable columns of a read index (103 for a new one): the
     * properties, nine TTEXTINDEXES columns and INDEXPROPERTIES. */
    unsigned updateEntries(TvxCLIConnection& connection, TvxError& error);
    /* `conflict` true when XDQEXT.conflictIndexes counts an index that
     * indexes the same documents the same way, or when an index on the same
     * column has properties of a later version; written on success only. */
    unsigned checkConflictingIndexes(const std::string& modelFile, bool& conflict,
                                     TvxCLIConnection& connection, TvxError& error);

    /* The partitions of the index, never empty. */
    unsigned setNodeInfo(const std::vector<int>& nodes, TvxError&) {
        ivNumberOfNodes = static_cast<int>(nodes.size());
        ivFirstNode = nodes.front();
        return 0;
    }
    const TvxKeyDescription& getKeyDescription() const {
        assert(ivKeyDescription && "ivKeyDescription (tvxixex)");
        return *ivKeyDescription;
    }
    const TvxPrimaryKeyDescription& getPrimaryKeyDescription() const {
        assert(!indexOnView() && "!indexOnView() (tvxixex)");
        assert(ivKeyDescription && "ivKeyDescription (tvxixex)");
        return static_cast<const TvxPrimaryKeyDescription&>(*ivKeyDescription);
    }
    bool indexOnView() const {
        const unsigned char* type = TABLETYPE.getValue();
        return type != nullptr && type[0] == 'V';
    }

    const TvxTextColumnDescription& getTextColumnDescription() const { return ivTextColumnDescription; }
    const TvxResultTableDescription& getResultTableDescription() const { return ivResultTableDescription; }
    const TvxAttributeListDescription& getAttributeListDescription() const {
        return ivAttributeListDescription;
    }
    const std::string& getPartitioningKeyNames() const { return ivPartitioningKeyNames; }
    const std::string& getTableDefiner() const { return ivTableDefiner; }
    const std::string& getKeyColumns() const { return ivKeyColumns; }
    int getKeyColumnsCount() const { return ivKeyColumnsCount; }
    int getNumberOfNodes() const { return ivNumberOfNodes; }
    int getFirstNode() const { return ivFirstNode; }

    /* Whether an expression text (cache columns, attributes, sort order)
     * holds, outside string literals and delimited identifiers, none of
     * ";", "--", a comment opening and the words SELECT, VALUES, WITH, TABLE, FROM,
     * LATERAL: columns, functions and operators, never a subquery or a
     * further statement. An unterminated literal or identifier fails. */
    static bool isPlainExpression(const std::string& text);

protected:
    unsigned checkAndFinalize(TvxCLIConnection& connection, TvxError& error);
    unsigned setIndexProperties(TvxError& error);

    unsigned getAdditionalTableInfo(TvxCLIConnection& connection, TvxError& error);
    unsigned getViewKeyInfo(TvxCLIConnection& connection, TvxError& error);
    unsigned getTypeInformation(TvxCLIConnection& connection, TvxError& error);
    unsigned finalizeXMLFormat(TvxError& error);

    unsigned insertTextIndexesRow(TvxCLIConnection& connection, TvxError& error);
    unsigned insertTextColumnsRow(TvxCLIConnection& connection, TvxError& error);
    unsigned insertTextReplicationRow(TvxCLIConnection& connection, TvxError& error);
    unsigned updateTextIndexesRow(TvxCLIConnection& connection, TvxError& error);

    /* The code page of the connection's database (TvxUtilities), asked by
     * the CCSID check and isTextUCS2Type. */
    virtual unsigned databaseCodePage(TvxCLIConnection& connection, uint32_t& codePage,
                                      TvxError& error) const;

    TvxKeyDescription* ivKeyDescription = nullptr;
    TvxTextColumnDescription ivTextColumnDescription;
    TvxResultTableDescription ivResultTableDescription;
    TvxAttributeListDescription ivAttributeListDescription;
    std::string ivPartitioningKeyNames;
    std::string ivTableDefiner;
    std::string ivKeyColumns;
    int ivKeyColumnsCount = 0;
    int ivNumberOfNodes = 1;
    int ivFirstNode = 0;
    /* A definition read from the catalog named its format. */
    bool ivFormatSpecified = true;

private:
    /* What both reading constructors do once the record is read. */
    void completeRead(uint64_t probe, TvxCLIConnection& connection, TvxError& error);
};

#endif
