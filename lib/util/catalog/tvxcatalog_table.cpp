// What the creation of a text index reads of the catalog about its table:
// the object at the end of an alias chain, the primary key with the
// partitioning key among it, and the options and server of a nickname.
//
// Each operation prepares its statements on the catalog's connection, binds
// its inputs and then its outputs in the order of the markers and the
// select list, and ends at the first failing step with that step's result
// and error entry. An exception (a text that cannot grow) is 103 with the
// catch-all text, traced and logged.
#include <map>
#include <new>
#include <string>

#include "tvxcat.h"
#include "tvxcatalog_compose.h"
#include "tvxcatalog_query.h"
#include "tvxcli_fail.h"
#include "tvxcli_identifier.h"
#include "tvxkeys.h"
#include "tvxutil.h"
#include "tvxutil_fail.h"

using tvxcat::bindAndExecute;
using tvxcat::compose;
using tvxcat::textOf;
using tvxcli::holdsError;
using tvxutil::fail;
using tvxutil::failInternal;
using tvxutil::Record;

namespace {

constexpr uint64_t kProbeTableInfo = 0x1B000150;
constexpr uint64_t kProbeKeyInfo = 0x1B000151;
constexpr uint64_t kProbeRemoteInfo = 0x1B000152;

constexpr uint64_t kPointCaught = 99;

// An alias row names its target in the base-table columns, every other
// object has them null. The anchor has depth 1 and each alias followed adds
// 1 while the depth is below 100: at most 99 aliases. The indicator is the
// integer average over the object's data partitions of 1 (none, or no
// bounds) and 2 (bounds).
constexpr const char* kTableInfo =
    "WITH BASEINFO({TABLES_BASE_TABSCHEMA},{TABLES_BASE_TABNAME},{TABLES_TABSCHEMA},{TABLES_TABNAME},"
    "{TABLES_TYPE},{TABLES_DEFINER},DEPTH) AS (SELECT {TABLES_BASE_TABSCHEMA},{TABLES_BASE_TABNAME},"
    "{TABLES_TABSCHEMA},{TABLES_TABNAME},{TABLES_TYPE},{TABLES_DEFINER},1 FROM {SCHEMA}.{TABLES} WHERE "
    "{TABLES_TABSCHEMA}=? AND {TABLES_TABNAME}=? UNION ALL SELECT T.{TABLES_BASE_TABSCHEMA},"
    "T.{TABLES_BASE_TABNAME},T.{TABLES_TABSCHEMA},T.{TABLES_TABNAME},T.{TABLES_TYPE},T.{TABLES_DEFINER}, "
    "B.DEPTH+1 FROM BASEINFO B, {SCHEMA}.{TABLES} T WHERE T.{TABLES_TABSCHEMA}=B.{TABLES_BASE_TABSCHEMA} AND "
    "T.{TABLES_TABNAME}=B.{TABLES_BASE_TABNAME} AND DEPTH < 100)SELECT RTRIM(BI.{TABLES_TABSCHEMA}),"
    "RTRIM(BI.{TABLES_TABNAME}),RTRIM(BI.{TABLES_TYPE}),RTRIM(BI.{TABLES_DEFINER}), AVG(CASE WHEN "
    "N.{DATAPARTITIONS_TABNAME} IS NULL THEN 1 WHEN LENGTH(N.{DATAPARTITIONS_LOWVALUE}) = 0 AND "
    "LENGTH(N.{DATAPARTITIONS_HIGHVALUE}) = 0 THEN 1 ELSE 2 END) AS COUNT  FROM BASEINFO BI LEFT OUTER JOIN "
    "{SCHEMA}.{DATAPARTITIONS} N ON N.{DATAPARTITIONS_TABNAME}= BI.{TABLES_TABNAME} AND "
    "N.{DATAPARTITIONS_TABSCHEMA} = BI.{TABLES_TABSCHEMA} WHERE BI.{TABLES_BASE_TABNAME} IS NULL  GROUP BY "
    "BI.{TABLES_TABNAME}, BI.{TABLES_TABSCHEMA}, BI.{TABLES_TYPE}, BI.{TABLES_DEFINER}";

// Only the primary key: unique indexes are not read. On the mainframe the
// partitioning sequence is the key sequence itself.
constexpr const char* kKeyInfo =
    "SELECT RTRIM(C.{COLUMNS_COLNAME}),C.{COLUMNS_PARTKEYSEQ} FROM {SCHEMA}.{COLUMNS} C WHERE "
    "C.{COLUMNS_TABSCHEMA}=? AND C.{COLUMNS_TABNAME}=? AND C.{COLUMNS_KEYSEQ}>0  ORDER BY C.{COLUMNS_KEYSEQ} "
    "FOR READ ONLY";

constexpr const char* kNicknameOptions =
    "SELECT {TABOPTIONS_OPTION},{TABOPTIONS_SETTING} FROM {SCHEMA}.{TABOPTIONS} WHERE "
    "{TABOPTIONS_TABSCHEMA}=? AND {TABOPTIONS_TABNAME}=? AND ({TABOPTIONS_OPTION}='REMOTE_SCHEMA' OR "
    "{TABOPTIONS_OPTION}='REMOTE_TABLE' OR {TABOPTIONS_OPTION}='SERVER') FOR READ ONLY";

constexpr const char* kServer =
    "SELECT {SERVERS_SERVERTYPE},{SERVERS_SERVERVERSION} FROM {SCHEMA}.{SERVERS} WHERE "
    "{SERVERS_SERVERNAME}=?  FOR READ ONLY";

std::string internalColumnName(int position) {
    return (position < 10 ? "PK0" : "PK") + std::to_string(position);
}

}  // namespace

unsigned TvxXDQCatalog::getTableInfo(const TvxCLIVarchar& schema, const TvxCLIVarchar& name, TvxCLIChar& type,
                                     TvxCLIVarchar& definer, TvxCLIVarchar& baseSchema,
                                     TvxCLIVarchar& baseName, TvxCLIInteger& partitioned, TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeTableInfo, rc);
    try {
        TvxCLISelectRowFetch select(ivConnection, compose(*this, kTableInfo), error);
        if (holdsError(error)) return rc = 1;
        if ((rc = bindAndExecute(select, {&schema, &name},
                                 {&baseSchema, &baseName, &type, &definer, &partitioned}, error)) != 0)
            return rc;
        bool endOfData = false;
        if ((rc = select.fetch(&endOfData, error)) == 0 && endOfData) rc = 1;
    } catch (...) {
        rc = failInternal(error, kProbeTableInfo, kPointCaught, TvxExceptionCaughtText);
    }
    return rc;
}

// The partitioning positions are kept by their sequence, so that any
// sequence the catalog gives has its place and a gap leaves none empty.
unsigned TvxXDQCatalog::getPrimaryAndPartitioningKeyInfo(const TvxCLIVarchar& schema,
                                                         const TvxCLIVarchar& name, std::string& keyColumns,
                                                         int& keyCount, std::string& partitioningKey,
                                                         TvxKeyDescription& key, TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeKeyInfo, rc);
    try {
        TvxCLIVarchar column(ivColumnLength[COLUMNS_COLNAME], error);
        if (holdsError(error)) return rc = 1;
        TvxCLIInteger sequence(error);
        if (holdsError(error)) return rc = 1;
        TvxCLISelectRowFetch select(ivConnection, compose(*this, kKeyInfo), error);
        if (holdsError(error)) return rc = 1;
        if ((rc = bindAndExecute(select, {&schema, &name}, {&column, &sequence}, error)) != 0) return rc;

        int count = 0;
        std::string allColumns;
        std::map<int32_t, std::string> partitioning;
        const char* separator = "";
        bool endOfData = false;
        rc = select.fetch(&endOfData, error);
        if (rc == 0 && endOfData)
            rc = fail(error, 106, kProbeKeyInfo, 1, Record::Trace, {textOf(schema), textOf(name)});
        while (rc == 0 && !endOfData) {
            const std::string internal = internalColumnName(++count);
            const std::string columnName = textOf(column);
            allColumns += separator + internal;
            keyColumns += separator + tvxcli::delimitedIdentifier(columnName);
            separator = ",";
            auto* description = new (std::nothrow) TvxPrimaryKeyColumnDescription(columnName, internal);
            if (description == nullptr) {
                rc = fail(error, 105, kProbeKeyInfo, 2, Record::TraceAndLog);
                break;
            }
            if ((rc = key.add(description, error)) != 0) {
                delete description;
                break;
            }
            if (!sequence.isNull() && sequence.getValue() > 0) partitioning[sequence.getValue()] = internal;
            rc = select.fetch(&endOfData, error);
        }

        keyCount = count;
        std::string partitioningColumns;
        for (const auto& [position, internal] : partitioning)
            partitioningColumns += (partitioningColumns.empty() ? "" : ",") + internal;
        partitioningKey = partitioning.empty() ? allColumns : partitioningColumns;
    } catch (...) {
        rc = failInternal(error, kProbeKeyInfo, kPointCaught, TvxExceptionCaughtText);
    }
    return rc;
}

unsigned TvxXDQCatalog::getRemoteTableInfo(const TvxCLIVarchar& schema, const TvxCLIVarchar& name,
                                           bool& isNickname, TvxCLIVarchar& remoteSchema,
                                           TvxCLIVarchar& remoteTable, TvxCLIVarchar& server,
                                           TvxCLIVarchar& serverType, TvxCLIVarchar& serverVersion,
                                           TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeRemoteInfo, rc);
    isNickname = false;
    try {
        TvxCLIVarchar option(ivColumnLength[TABOPTIONS_OPTION], error);
        if (holdsError(error)) return rc = 1;
        TvxCLIVarchar setting(ivColumnLength[TABOPTIONS_SETTING], error);
        if (holdsError(error)) return rc = 1;
        TvxCLISelectRowFetch options(ivConnection, compose(*this, kNicknameOptions), error);
        if (holdsError(error)) return rc = 1;
        if ((rc = bindAndExecute(options, {&schema, &name}, {&option, &setting}, error)) != 0) return rc;
        bool endOfData = false;
        if ((rc = options.fetch(&endOfData, error)) != 0 || endOfData) return rc;
        isNickname = true;
        while (!endOfData) {
            if (option.isNull() || setting.isNull())
                return rc = fail(error, 103, kProbeRemoteInfo, 1, Record::TraceAndLog);
            const std::string key = textOf(option);
            TvxCLIVarchar* target = key == "REMOTE_SCHEMA"  ? &remoteSchema
                                    : key == "REMOTE_TABLE" ? &remoteTable
                                    : key == "SERVER"       ? &server
                                                            : nullptr;
            if (target != nullptr &&
                (rc = target->setValue(setting.getValue(), setting.getLength(), error)) != 0)
                return rc;
            if ((rc = options.fetch(&endOfData, error)) != 0) return rc;
        }

        TvxCLISelectRowFetch servers(ivConnection, compose(*this, kServer), error);
        if (holdsError(error)) return rc = 1;
        if ((rc = bindAndExecute(servers, {&server}, {&serverType, &serverVersion}, error)) != 0 ||
            (rc = servers.fetch(&endOfData, error)) != 0)
            return rc;
        if (endOfData) rc = fail(error, 275, kProbeRemoteInfo, 2, Record::None, {textOf(server)});
    } catch (...) {
        rc = failInternal(error, kProbeRemoteInfo, kPointCaught, TvxExceptionCaughtText);
    }
    return rc;
}
