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
#include <vector>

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

    /* Object checks. Names are bound as given (no trimming, no change of
     * case), each as a value of its catalog column's width: a longer one is
     * 103 before any statement. An error object that holds an error on
     * entry runs no statement and fails. Several report a missing object
     * through the result alone, without an error entry. */

    /* Authorities of the connection's user (its user identifier): each
     * answers as the form below that takes the grantee, given that user. */
    virtual bool checkControlAuthority(const std::string& tableSchema, const std::string& tableName,
                                       TvxError& error);
    virtual bool checkDirectControlAuthority(const std::string& tableSchema, const std::string& tableName,
                                             TvxError& error);
    /* 0 for exactly one function of that name (an overloaded name is 1). */
    virtual unsigned checkUDF(const std::string& functionSchema, const std::string& functionName,
                              TvxError& error);
    /* 0 for a table space of data type "A" or "L"; 137 (no such table
     * space) and 138 (another type) with its name. */
    virtual unsigned checkTableSpace(const std::string& tableSpace, TvxError& error);
    /* The partitions of the node groups of the table spaces that hold the
     * table's data partitions, merged into `partitions` (sorted, duplicates
     * removed: numbers already there stay), and the table space and node
     * group of the last row; 135 with schema and name when there is none. */
    virtual unsigned getNodeInfo(const std::string& tableSchema, const std::string& tableName,
                                 std::vector<int32_t>& partitions, std::string& tableSpace,
                                 std::string& nodeGroup, TvxError& error);
    /* 0 and whether the table space belongs to the node group. */
    virtual unsigned isTablespaceInNodeGroup(const std::string& tableSpace, const std::string& nodeGroup,
                                             bool& inNodeGroup, TvxError& error);
    /* 0 and `exists` false for no such object (the type left as it was);
     * 0, true and the catalog's one-byte type ('T', 'V', 'A', 'N', ...); 103
     * for a type value that is not one byte. */
    virtual unsigned checkTable(const std::string& schema, const std::string& tableName, bool& exists,
                                unsigned char& type, TvxError& error);
    /* 0 for exactly one column of that name in the object and the objects
     * behind it (an alias chain of at most 100); 1 otherwise, without an
     * error entry. */
    virtual unsigned checkColumn(const std::string& columnName, const std::string& tableSchema,
                                 const std::string& tableName, TvxError& error);
    /* 0 for exactly one procedure of that schema and specific name. */
    virtual unsigned checkProcedure(const std::string& procedureSchema, const std::string& specificName,
                                    TvxError& error);
    /* The schema and name (trailing blanks removed) and the length of the
     * type the function returns (the first row the server gives for an
     * overloaded name), and whether its code page is 0 (binary); 131 with
     * schema and name for no such function. */
    virtual unsigned getFunctionReturnType(const std::string& functionSchema, const std::string& functionName,
                                           std::string& typeSchema, std::string& typeName, int* length,
                                           bool& isBinary, TvxError& error);
    virtual unsigned checkTabCreateAuthority(const std::string& tableSchema, const std::string& tableName,
                                             const std::string& indexSchema, TvxError& error);
    virtual unsigned checkTabIndexAuthority(const std::string& tableSchema, const std::string& tableName,
                                            TvxError& error);
    virtual unsigned checkDbImplicitSchemaAuthority(TvxError& error);
    virtual unsigned checkSchemaCreateInAuthority(const std::string& schema, TvxError& error);
    /* 0 when the schema exists; 1 without an error entry when not. */
    virtual unsigned checkIndexSchemaExistance(const std::string& schema, TvxError& error);

    /* Authorities of a grantee: only catalog rows of exactly that grantee
     * count (not PUBLIC's, not a group's); "Y" and "G" (with the grant
     * option) are held, IMPLICIT_SCHEMA only with "Y". A failing step
     * counts as not held and leaves its error. The server commands check
     * the caller's verified authorization id with these. */
    /* CONTROL on the table, asked directly of checkDirectControlAuthority. */
    virtual bool checkControlAuthority(const std::string& grantee, const std::string& tableSchema,
                                       const std::string& tableName, TvxError& error);
    virtual bool checkDirectControlAuthority(const std::string& grantee, const std::string& tableSchema,
                                             const std::string& tableName, TvxError& error);
    /* May the grantee create a text index on the table with its objects in
     * the index schema: CONTROL on the table, or INDEX on it and CREATEIN on
     * the index schema when that exists, IMPLICIT_SCHEMA when not. 0, or 1
     * with only 300 (grantee, table schema, table name) in the error object,
     * whatever the tests left. */
    virtual unsigned checkTabCreateAuthority(const std::string& grantee, const std::string& tableSchema,
                                             const std::string& tableName, const std::string& indexSchema,
                                             TvxError& error);
    virtual unsigned checkTabIndexAuthority(const std::string& grantee, const std::string& tableSchema,
                                            const std::string& tableName, TvxError& error);
    virtual unsigned checkDbImplicitSchemaAuthority(const std::string& grantee, TvxError& error);
    virtual unsigned checkSchemaCreateInAuthority(const std::string& grantee, const std::string& schema,
                                                  TvxError& error);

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
