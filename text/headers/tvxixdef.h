/* The catalog record of one text index in libTVXUTIL.so (C++ only): its
 * rows of XDQEXT.TTEXTINDEXES, TTEXTCOLUMNS and, for an index fed by a
 * replication capture of a remote source, TTEXTREPLICATION, one value
 * object per column, named by the column; plus flags derived from them.
 *
 * A record is read by identifier or by index schema and name, or built from
 * values for an index being created (the protected value constructor of the
 * extended information). It is a snapshot: nothing re-reads it, and the
 * setters change only the record until its rows are written. Constructors
 * report through the caller's error object only, which the caller tests
 * right after construction; an error object that already holds an error
 * makes them read and set nothing. Operations return 0 for success and take
 * the error object last; none of them commits or rolls back.
 *
 * The readers are inline with the class, so that a deliverable reading a
 * record calls none of the record's own functions in the library. A NULL
 * text reads as "", a NULL number as 0, a NULL flag column as false. */
#ifndef TVXIXDEF_H
#define TVXIXDEF_H

#include <cstdint>
#include <list>
#include <string>

#include "tvxcli.h"
#include "tvxerror.h"

#ifndef TVXUTIL_EXPORT
#define TVXUTIL_EXPORT __attribute__((visibility("default")))
#endif

class TVXUTIL_EXPORT TvxTextIndexDefinition {
public:
    /* The delimiters of the four expression lists in EXPRESSIONLISTS: the
     * list's letter, '0', an apostrophe, then '0' for a start and '1' for an
     * end. */
    static const char* const cvAttributesDelimiterStart;             /* "A0'0" */
    static const char* const cvAttributesDelimiterEnd;               /* "A0'1" */
    static const char* const cvInitialSortOrderDelimiterStart;       /* "S0'0" */
    static const char* const cvInitialSortOrderDelimiterEnd;         /* "S0'1" */
    static const char* const cvResultTableExpressionsDelimiterStart; /* "R0'0" */
    static const char* const cvResultTableExpressionsDelimiterEnd;   /* "R0'1" */
    static const char* const cvViewKeyColumnsDelimiterStart;         /* "V0'0" */
    static const char* const cvViewKeyColumnsDelimiterEnd;           /* "V0'1" */
    static const int cvNumberExpressionlists;                        /* 4 */

    /* 132 (the identifier) when TTEXTINDEXES has no such row, 132 (schema,
     * name) when TTEXTCOLUMNS has none, 238 for inconsistent lists. */
    TvxTextIndexDefinition(const std::string& indexIdentifier, TvxCLIConnection& connection, TvxError& error);
    /* 132 (schema, name) when either row is missing. */
    TvxTextIndexDefinition(const std::string& indexSchema, const std::string& indexName,
                           TvxCLIConnection& connection, TvxError& error);
    /* Member by member; every value keeps its value, length and null state. */
    TvxTextIndexDefinition(const TvxTextIndexDefinition& other);
    TvxTextIndexDefinition& operator=(const TvxTextIndexDefinition&) = delete;
    virtual ~TvxTextIndexDefinition();

    /* Deletes the TTEXTINDEXES row; the catalog's delete triggers take the
     * index's other rows along. No row is no error. */
    unsigned deleteEntries(TvxCLIConnection& connection, TvxError& error);
    /* UPDATEMODE in the record (kept when the statement fails) and the row,
     * and the row's UPDATETIME to the statement's timestamp. */
    unsigned updateUpdateModeAndTime(int updateMode, TvxCLIConnection& connection, TvxError& error);
    unsigned updateUpdateTime(TvxCLIConnection& connection, TvxError& error);
    /* The drop mark, ACTIVEFLAG of the TTEXTCOLUMNS row: 0 as the insert
     * writes it, 1 from the moment a DROP INDEX begins to remove the index's
     * files on a partition until the drop deletes the row. An index so
     * marked may be whole, half removed or gone on its partitions; only DROP
     * INDEX works on it. No row is no error and reads as no mark. */
    unsigned markDropBegun(TvxCLIConnection& connection, TvxError& error) const;
    unsigned readDropBegun(TvxCLIConnection& connection, bool& begun, TvxError& error) const;

    /* ---- Expression lists: a new definition only, else 103. A text that
     * holds one of the eight delimiters is refused with 103. */
    unsigned setAttributes(const std::string& text, int count, TvxError& error);
    /* Switches the cache on: CACHEOPTION 1, a temporary cache, no maximum
     * size, free percentage or directory. */
    unsigned setCacheColumns(const std::string& text, int count, TvxError& error);
    /* After setCacheColumns. */
    unsigned setInitialSortOrder(const std::string& text, int count, TvxError& error);
    /* After setCacheColumns, on a view (TABLETYPE 'V'). */
    unsigned setViewKeyColumns(const std::string& text, int count, TvxError& error);

    /* ---- Change tracking, update and cache settings, column function. */
    /* No log: the log, auxiliary log and MQT names NULL, UPDATEMODE 0. */
    unsigned setRecreateOnUpdate(TvxError& error);
    /* The nine names in this order; an empty name is stored empty. */
    unsigned setIncrementalUpdate(const std::string& logTableSchema, const std::string& logTableName,
                                  const std::string& logViewSchema, const std::string& logViewName,
                                  const std::string& auxLogTableSchema, const std::string& auxLogTableName,
                                  const std::string& auxLogViewSchema, const std::string& auxLogViewName,
                                  const std::string& mqtTableName, TvxError& error);
    /* Change tracking through a replication capture's change-data table
     * (a new definition only, else 103): the capture table becomes the log
     * table; it must exist (135) and be neither an alias (290) nor a view
     * (307), and lie where the base table lies, both local or on one
     * server (288). The remote flag and the server values then describe
     * the base table, and the capture's settings are checked
     * (TvxLogTableCapture::checkReplicationSettings). 1 with 105 when the
     * log object cannot be made; when its construction failed, that error.
     * Defined with the change log, which it uses. */
    unsigned setIncrementalUpdateReplication(const std::string& localControlSchema,
                                             const std::string& captureTableSchema,
                                             const std::string& captureTableName,
                                             TvxCLIConnection& connection, TvxError& error);
    /* Only with change tracking (not recreate-on-update), else 103. */
    unsigned setUpdateMinimum(int updateMinimum, TvxError& error);
    unsigned setCommitCount(int commitCount, TvxError& error);
    unsigned setReorganizationMode(bool reorganize, TvxError& error);
    /* Only with a cache, else 103. */
    unsigned setMaximumCacheSize(int maximumCacheSize, TvxError& error);
    unsigned setCachePctFree(int cachePctFree, TvxError& error);
    unsigned setCacheDirectory(const std::string& directory, TvxError& error);
    unsigned setCacheTemporary(TvxError& error);
    /* A new definition only, else 103. */
    unsigned setColumnFunction(const std::string& functionSchema, const std::string& functionName,
                               TvxError& error);

    /* ---- The set of indexes of a database. The lists are appended to, the
     * count starts at 0 and counts the rows; a NULL value is "". */
    static unsigned getIndexIdentifierList(std::list<std::string>& identifiers, uint32_t& count,
                                           TvxCLIConnection& connection, TvxError& error);
    static unsigned getIndexIdentifierList(const std::string& tableSchema, const std::string& tableName,
                                           const std::string& columnName, std::list<std::string>& identifiers,
                                           uint32_t& count, TvxCLIConnection& connection, TvxError& error);
    static unsigned getIndexList(std::list<std::string>& identifiers, std::list<std::string>& indexSchemas,
                                 std::list<std::string>& indexNames, uint32_t& count,
                                 TvxCLIConnection& connection, TvxError& error);
    /* The AUXLOGTABLENAME of every index on the table. */
    static unsigned getIndexListForTable(std::string tableSchema, std::string tableName,
                                         std::list<std::string>& auxLogTableNames, uint32_t& count,
                                         TvxCLIConnection& connection, TvxError& error);
    static unsigned indexExists(const std::string& indexSchema, const std::string& indexName, bool& exists,
                                TvxCLIConnection& connection, TvxError& error);

    /* ---- Readers. */
    std::string getIndexIdentifier() const { return text(INDEXIDENTIFIER); }
    std::string getIndexSchema() const { return text(INDEXSCHEMA); }
    std::string getIndexName() const { return text(INDEXNAME); }
    std::string getIndexDirectory() const { return text(INDEXDIRECTORY); }
    std::string getWorkDirectory() const { return text(WORKDIRECTORY); }
    std::string getLogTableSchema() const { return text(LOGTABLESCHEMA); }
    std::string getLogTableName() const { return text(LOGTABLENAME); }
    std::string getLogViewSchema() const { return text(LOGVIEWSCHEMA); }
    std::string getLogViewName() const { return text(LOGVIEWNAME); }
    std::string getEventTableSchema() const { return text(EVENTTABLESCHEMA); }
    std::string getEventTableName() const { return text(EVENTTABLENAME); }
    std::string getEventViewSchema() const { return text(EVENTVIEWSCHEMA); }
    std::string getEventViewName() const { return text(EVENTVIEWNAME); }
    int32_t getUpdateMinimum() const { return UPDATEMINIMUM.getValue(); }
    /* The length in bytes of a document's packed key. */
    int32_t getMaximumKeyLength() const { return MAXIMUMKEYLENGTH.getValue(); }
    std::string getUpdateFrequency() const { return text(UPDATEFREQUENCY); }
    int32_t getCommitCount() const { return COMMITCOUNT.getValue(); }
    /* 0: the next update rebuilds the index; else it applies the log. */
    int32_t getUpdateMode() const { return UPDATEMODE.getValue(); }
    bool getReorganizationMode() const { return REORGANIZATIONMODE.getValue() == 1; }
    bool isCacheable() const { return CACHEOPTION.getValue() == 1; }
    int32_t getMaximumCacheSize() const { return CACHEMAXIMUM.getValue(); }
    int32_t getCachePctFree() const { return CACHEFREE.getValue(); }
    std::string getCacheDirectory() const { return text(CACHEDIRECTORY); }
    std::string getLocalControlSchema() const { return text(LOCALCONTROLSCHEMA); }
    std::string getAuxLogTableSchema() const { return text(AUXLOGTABLESCHEMA); }
    std::string getAuxLogTableName() const { return text(AUXLOGTABLENAME); }
    std::string getAuxLogViewSchema() const { return text(AUXLOGVIEWSCHEMA); }
    std::string getAuxLogViewName() const { return text(AUXLOGVIEWNAME); }
    std::string getMQTTableName() const { return text(MQTTABLENAME); }
    /* The one reader that tells NULL from "": no log table at all. */
    bool recreateOnUpdate() const { return LOGTABLENAME.isNull(); }
    /* The base table at the end of the alias chain. */
    std::string getBaseSchema() const { return text(TABLESCHEMA); }
    std::string getBaseName() const { return text(TABLENAME); }
    /* The table, view or nickname as the index definition names it. */
    std::string getTableSchema() const { return text(ALIASSCHEMA); }
    std::string getTableName() const { return text(ALIASNAME); }
    bool indexOnBaseTable() const { return firstCharacter(TABLETYPE) == 'T'; }
    /* 1 for a table on one partition, greater than 1 for a partitioned one
     * (as read with the table's type). */
    int32_t getPartitionIndicator() const { return ivDataPartitioning.getValue(); }
    /* Whether a new index gets an auxiliary log; set before its log objects
     * are named. */
    void setAuxLogFlag(bool on) { ivHasAuxLog = on; }
    bool indexOnNickname() const { return firstCharacter(TABLETYPE) == 'N'; }
    std::string getColumnName() const { return text(COLUMNNAME); }
    std::string getColumnFunctionSchema() const { return text(FUNCTIONSCHEMA); }
    std::string getColumnFunctionName() const { return text(FUNCTIONNAME); }
    /* "schema"."name", inner double quotes doubled; "" when either part is
     * NULL or empty. */
    std::string getColumnFunctionSchemaDotName() const {
        if (FUNCTIONSCHEMA.getLength() == 0 || FUNCTIONNAME.getLength() == 0) return std::string();
        return delimited(text(FUNCTIONSCHEMA)) + "." + delimited(text(FUNCTIONNAME));
    }
    int32_t getCCSID() const { return CCSID.getValue(); }
    std::string getLanguage() const { return text(LANGUAGE); }
    int32_t getFormat() const { return FORMAT.getValue(); }
    std::string getRemoteSourceTableSchema() const { return text(REMOTESOURCETABLESCHEMA); }
    std::string getRemoteSourceTableName() const { return text(REMOTESOURCETABLENAME); }
    std::string getRemoteCapTableSchema() const { return text(REMOTECAPTABLESCHEMA); }
    std::string getRemoteCapTableName() const { return text(REMOTECAPTABLENAME); }
    std::string getServerType() const { return text(SERVERTYPE); }
    /* The list texts without their delimiters, as decoded or set. */
    std::string getAttributeExpressions() const { return ivAttributeExpressions; }
    std::string getInitialSortOrder() const { return ivInitialSortOrder; }
    std::string getResultTableExpressions() const { return ivResultTableExpressions; }

protected:
    /* A new record for an index being created: no statement runs. Sets the
     * names, directories, event names, update frequency, UPDATEMODE 0,
     * REORGANIZATIONMODE 1, the configuration, CACHEOPTION 0 and the table
     * in this order, stopping at the first refusal (103 for a text longer
     * than its column); ALIASSCHEMA and ALIASNAME become copies of the
     * table's values in any case; then column, language, CCSID, format. */
    TvxTextIndexDefinition(const std::string& indexIdentifier, const std::string& indexSchema,
                           const std::string& indexName, const std::string& indexDirectory,
                           const std::string& workDirectory, const std::string& eventTableSchema,
                           const std::string& eventTableName, const std::string& eventViewSchema,
                           const std::string& eventViewName, const std::string& updateFrequency,
                           const std::string& tableSchema, const std::string& tableName,
                           const std::string& columnName, int ccsid, const std::string& language, int format,
                           const std::string& configuration, TvxCLIConnection& connection, TvxError& error);

    unsigned selectTextColumnsRow(TvxCLIConnection& connection, TvxError& error);
    /* Only when ivReplicationCapture is set; a missing row is a local source. */
    unsigned selectTextReplicationRow(TvxCLIConnection& connection, TvxError& error);
    unsigned deleteTextIndexesRow(TvxCLIConnection& connection, TvxError& error);

    /* EXPRESSIONLISTS and EXPRESSIONNUMBERS from the eight list members;
     * a count of 65535 or more fails an assertion. */
    unsigned encodeExpressions(TvxError& error);
    /* The eight list members from the two fetched values: 238 for counts
     * that are NULL or not 8 bytes long. */
    unsigned decodeExpressions(TvxError& error);
    /* The text between the first start and the first end delimiter of the
     * value, "" when either is missing or the value is NULL, 238 when the
     * end comes before the text. */
    unsigned setExpressionPart(std::string& target, const char* pDelimiterStart, const char* pDelimiterEnd,
                               const TvxCLIDataType& value, TvxError& error);

    /* The name as a delimited identifier, inner double quotes doubled. */
    static std::string delimited(const std::string& name) {
        std::string quoted = "\"";
        for (char c : name) {
            if (c == '"') quoted += '"';
            quoted += c;
        }
        return quoted + "\"";
    }

    bool ivRecreateOnUpdate;
    bool ivCacheable;
    bool ivCacheTemporary;
    bool ivNewDefinition;
    bool ivReplicationCapture;
    bool ivRemoteSource;
    std::string ivLocalServerName;
    std::string ivInitialSortOrder;
    int32_t ivInitialSortOrderCount;
    std::string ivAttributeExpressions;
    int32_t ivAttributeExpressionsCount;
    std::string ivResultTableExpressions;
    int32_t ivResultTableExpressionsCount;
    std::string ivViewKeyColumns;
    int32_t ivViewKeyColumnsCount;
    TvxCLIVarchar INDEXIDENTIFIER;
    TvxCLIVarchar INDEXSCHEMA;
    TvxCLIVarchar INDEXNAME;
    TvxCLIVarchar INDEXDIRECTORY;
    TvxCLIVarchar WORKDIRECTORY;
    TvxCLIInteger MAXIMUMKEYLENGTH;
    TvxCLIVarchar LOGTABLESCHEMA;
    TvxCLIVarchar LOGTABLENAME;
    TvxCLIVarchar LOGVIEWSCHEMA;
    TvxCLIVarchar LOGVIEWNAME;
    TvxCLIVarchar EVENTTABLESCHEMA;
    TvxCLIVarchar EVENTTABLENAME;
    TvxCLIVarchar EVENTVIEWSCHEMA;
    TvxCLIVarchar EVENTVIEWNAME;
    TvxCLIInteger UPDATEMINIMUM;
    TvxCLIVarchar UPDATEFREQUENCY;
    TvxCLIInteger COMMITCOUNT;
    TvxCLIInteger UPDATEMODE;
    TvxCLIInteger REORGANIZATIONMODE;
    TvxCLIVarchar CONFIGURATION;
    TvxCLITimeStamp CREATIONTIME;
    TvxCLITimeStamp UPDATETIME;
    TvxCLIClob EXPRESSIONLISTS;
    TvxCLIVarbinary EXPRESSIONNUMBERS;
    TvxCLIInteger CACHEOPTION;
    TvxCLIInteger CACHEMAXIMUM;
    TvxCLIInteger CACHEFREE;
    TvxCLIVarchar CACHEDIRECTORY;
    TvxCLIVarchar LOCALCONTROLSCHEMA;
    TvxCLIVarchar AUXLOGTABLESCHEMA;
    TvxCLIVarchar AUXLOGTABLENAME;
    TvxCLIVarchar AUXLOGVIEWSCHEMA;
    TvxCLIVarchar AUXLOGVIEWNAME;
    TvxCLIVarchar MQTTABLENAME;
    bool ivHasAuxLog;
    TvxCLIVarchar TABLESCHEMA;
    TvxCLIVarchar TABLENAME;
    TvxCLIVarchar ALIASSCHEMA;
    TvxCLIVarchar ALIASNAME;
    TvxCLIInteger ivDataPartitioning;
    TvxCLIChar TABLETYPE;
    TvxCLIVarchar COLUMNNAME;
    TvxCLIVarchar FUNCTIONSCHEMA;
    TvxCLIVarchar FUNCTIONNAME;
    TvxCLIInteger CCSID;
    TvxCLIVarchar LANGUAGE;
    TvxCLIInteger FORMAT;
    TvxCLIVarbinary INDEXPROPERTIES;
    TvxCLIVarchar REMOTESOURCETABLESCHEMA;
    TvxCLIVarchar REMOTESOURCETABLENAME;
    TvxCLIVarchar REMOTECAPTABLESCHEMA;
    TvxCLIVarchar REMOTECAPTABLENAME;
    TvxCLIVarchar SERVERNAME;
    TvxCLIVarchar SERVERTYPE;
    TvxCLIVarchar SERVERVERSION;

private:
    /* The initial state that all three constructors start from; a tag of
     * its own keeps a text argument from choosing this constructor. */
    enum class Origin { Catalog, Values };
    TvxTextIndexDefinition(Origin origin, TvxCLIConnection& connection, TvxError& error);

    /* The reading constructors' steps once their select is made: the key
     * values (the identifier, or schema and name) set and bound, the other
     * columns bound, one row fetched (132 when none comes), then the lists,
     * the TTEXTCOLUMNS and TTEXTREPLICATION rows and the derived flags. */
    unsigned readTextIndexesRow(TvxCLISelectRowFetch& select, const std::string* keys, bool byIdentifier,
                                TvxCLIConnection& connection, TvxError& error);
    void deriveFlags();

    static std::string text(const TvxCLIUchar& value) {
        const unsigned char* data = value.getValue();
        return data == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(data));
    }
    static char firstCharacter(const TvxCLIUchar& value) {
        const unsigned char* data = value.getValue();
        return data == nullptr ? '\0' : static_cast<char>(data[0]);
    }
};

#endif
