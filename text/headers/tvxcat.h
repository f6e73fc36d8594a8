/* The host catalog access object of libTVXUTIL.so (C++ only).
 *
 * A workstation server keeps its catalog as views of schema SYSCAT, the
 * mainframe server as tables of schema SYSTARQ with other table and column
 * names. The object holds the names of the catalog of its server as public
 * members, and every catalog statement is composed from them: a catalog
 * object is always written as ivSchema, a point and its ivTable entry, a
 * column as its ivColumn entry. Values from callers are bound to markers,
 * never written into the text.
 *
 * The mainframe variant names "INVALID" what its catalog lacks, so that a
 * statement needing it fails when it is prepared; names it has no use for
 * stay empty. ivColumnLength is the width in bytes of a column that an
 * operation binds as a character value (0: no width).
 *
 * There is one object per connection: TvxCLIConnection::getXDQCatalog
 * makes the variant of the server on first use and deletes it before
 * anything else when the connection goes. It holds no statement between
 * calls; each operation prepares its statements on ivConnection, inside the
 * caller's unit of work, and destroys them before it returns. Operations
 * return 0 for success and take the caller's TvxError last. */
#ifndef TVXCAT_H
#define TVXCAT_H

#include <cstdint>
#include <string>

#include "tvxcli.h"

class TvxKeyDescription;

class TVXUTIL_EXPORT TvxXDQCatalog {
public:
    enum CatalogTable {
        TABLES,
        COLUMNS,
        INDEXES,
        INDEXCOLUSE,
        FUNCTIONS,
        FUNCPARMS,
        DATATYPES,
        DBAUTH,
        TABAUTH,
        TABLESPACES,
        NODEGROUPDEF,
        PROCEDURES,
        TABOPTIONS,
        SERVERS,
        SCHEMAAUTH,
        SCHEMATA,
        DATAPARTITIONS
    };
    /* Each named after the workstation view and column it stands for. */
    enum CatalogColumn {
        TABLES_TABSCHEMA,
        TABLES_TABNAME,
        TABLES_TYPE,
        TABLES_BASE_TABSCHEMA,
        TABLES_BASE_TABNAME,
        TABLES_TBSPACEID,
        TABLES_DEFINER,
        COLUMNS_TABSCHEMA,
        COLUMNS_TABNAME,
        COLUMNS_COLNAME,
        COLUMNS_KEYSEQ,
        COLUMNS_PARTKEYSEQ,
        INDEXES_TABSCHEMA,
        INDEXES_TABNAME,
        INDEXES_INDSCHEMA,
        INDEXES_INDNAME,
        INDEXES_UNIQUERULE,
        FUNCTIONS_FUNCSCHEMA,
        FUNCTIONS_FUNCNAME,
        FUNCPARMS_CODEPAGE,
        FUNCPARMS_ROWTYPE,
        FUNCPARMS_TYPESCHEMA,
        FUNCPARMS_TYPENAME,
        FUNCPARMS_FUNCSCHEMA,
        FUNCPARMS_FUNCNAME,
        FUNCTIONS_RETURN_TYPE,
        DATATYPES_TYPESCHEMA,
        DATATYPES_TYPENAME,
        DATATYPES_LENGTH,
        DATATYPES_TYPEID,
        DBAUTH_DBADMAUTH,
        DBAUTH_GRANTEE,
        DBAUTH_IMPLSCHEMAAUTH,
        TABAUTH_GRANTEE,
        TABAUTH_TABSCHEMA,
        TABAUTH_TABNAME,
        TABAUTH_CONTROLAUTH,
        TABAUTH_INDEXAUTH,
        TABLESPACES_TBSPACE,
        TABLESPACES_DATATYPE,
        TABLESPACES_NGNAME,
        TABLESPACES_TBSPACEID,
        NODEGROUPDEF_NODENUM,
        NODEGROUPDEF_NGNAME,
        PROCEDURES_PROCSCHEMA,
        PROCEDURES_PROCNAME,
        PROCEDURES_SPECIFICNAME,
        TABOPTIONS_TABSCHEMA,
        TABOPTIONS_TABNAME,
        TABOPTIONS_OPTION,
        TABOPTIONS_SETTING,
        SERVERS_SERVERNAME,
        SERVERS_SERVERTYPE,
        SERVERS_SERVERVERSION,
        SCHEMAAUTH_GRANTEE,
        SCHEMAAUTH_SCHEMANAME,
        SCHEMAAUTH_CREATEINAUTH,
        SCHEMAAUTH_ALTERINAUTH,
        SCHEMATA_SCHEMANAME,
        DATAPARTITIONS_TABSCHEMA,
        DATAPARTITIONS_TABNAME,
        DATAPARTITIONS_TBSPACEID,
        DATAPARTITIONS_LOWVALUE,
        DATAPARTITIONS_HIGHVALUE
    };
    static constexpr int kCatalogTables = DATAPARTITIONS + 1;
    static constexpr int kCatalogColumns = DATAPARTITIONS_HIGHVALUE + 1;

    TvxXDQCatalog(const TvxXDQCatalog&) = delete;
    TvxXDQCatalog& operator=(const TvxXDQCatalog&) = delete;
    virtual ~TvxXDQCatalog();

    /* Follows an alias chain (at most 99 aliases) to the object at its end:
     * its type, definer, schema and name, and 2 when all its data partitions
     * have bounds, else 1. 1 without an error entry when there is no such
     * object (a missing name, a loop, a broken or too long chain). The
     * definer is sized by the width of TABLES_DEFINER. */
    unsigned getTableInfo(const TvxCLIVarchar& schema, const TvxCLIVarchar& name, TvxCLIChar& type,
                          TvxCLIVarchar& definer, TvxCLIVarchar& baseSchema, TvxCLIVarchar& baseName,
                          TvxCLIInteger& partitioned, TvxError& error);
    /* The primary key of a table in key order: the names as delimited
     * identifiers, comma-separated, appended to `keyColumns`; their number;
     * the internal names of those in the partitioning key in its order, or
     * of all when none is ("PK02", "PK01,PK02,PK03"); and one primary-key
     * column description each, added to `key`. 106 with schema and name for
     * a table without a primary key. */
    unsigned getPrimaryAndPartitioningKeyInfo(const TvxCLIVarchar& schema, const TvxCLIVarchar& name,
                                              std::string& keyColumns, int& keyCount,
                                              std::string& partitioningKey, TvxKeyDescription& key,
                                              TvxError& error);
    /* Whether the object has nickname options, and for a nickname its
     * remote schema, remote table and server (the options set what they
     * have; the rest keep their values) and the server's type and version.
     * 275 with the server's name when the servers catalog lacks it; 103 for
     * a null option or setting. */
    unsigned getRemoteTableInfo(const TvxCLIVarchar& schema, const TvxCLIVarchar& name, bool& isNickname,
                                TvxCLIVarchar& remoteSchema, TvxCLIVarchar& remoteTable,
                                TvxCLIVarchar& server, TvxCLIVarchar& serverType,
                                TvxCLIVarchar& serverVersion, TvxError& error);

    TvxCLIConnection& ivConnection;
    std::string ivSchema;
    std::string ivTable[kCatalogTables];
    std::string ivColumn[kCatalogColumns];
    int32_t ivColumnLength[kCatalogColumns];

protected:
    /* Schema "UNDEFINED", no names and no widths: only a variant fills
     * them. The error object is not used. */
    TvxXDQCatalog(TvxCLIConnection& connection, TvxError& error);
};

/* The catalog views of schema SYSCAT. */
class TVXUTIL_EXPORT TvxXDQCatalogWorkStation : public TvxXDQCatalog {
public:
    TvxXDQCatalogWorkStation(TvxCLIConnection& connection, TvxError& error);
    ~TvxXDQCatalogWorkStation() override;
};

/* The catalog tables of schema SYSTARQ of the mainframe server. */
class TVXUTIL_EXPORT TvxXDQCatalogTyne : public TvxXDQCatalog {
public:
    TvxXDQCatalogTyne(TvxCLIConnection& connection, TvxError& error);
    ~TvxXDQCatalogTyne() override;
};

#endif
