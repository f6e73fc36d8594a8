/* The trigger-fed change log of a text index (C++ only): the log table in
 * XDQEXT with its index, the log view and its grant, for an index with an
 * auxiliary log also the MQT, the host's auxiliary log table and its view,
 * and the triggers that fill the log.
 *
 * Nothing is committed or rolled back here: every statement runs in the
 * caller's unit of work, and nothing created before a failure is dropped
 * again. The table space is written as a delimited identifier; an empty
 * one writes no IN clause. */
#ifndef TVXLGTB1_H
#define TVXLGTB1_H

#include <cstdint>
#include <string>

#include "tvxlgtbl.h"

class TVXUTIL_EXPORT TvxLogTableClassic : public TvxLogTable {
public:
    /* For a new index: the commit count as passed, or, when the index's
     * IGNOREEMPTYDOCS is "1", sized from the database's lock list. */
    TvxLogTableClassic(const TvxTextIndexExtendedInformation& information, int32_t commitCount,
                       TvxCLIConnection& connection, TvxError& error);
    /* For dropping an index and stopping change tracking. */
    TvxLogTableClassic(const TvxTextIndexDefinition& definition, TvxCLIConnection& connection,
                       TvxError& error);
    ~TvxLogTableClassic() override;

    unsigned createTable(const std::string& tableSpace, TvxError& error) override;
    /* A missing auxiliary view, MQT, log view or log table counts as
     * dropped; the log view and table stay when the auxiliary log's drops
     * fail. */
    unsigned dropTable(TvxError& error) override;
    /* Existing triggers (42710) count as created. */
    unsigned startTrackChanges(TvxError& error) override;
    /* Missing triggers (42704) count as dropped. */
    unsigned stopTrackChanges(TvxError& error) override;
    unsigned determineSequenceIdRange(TvxError& error) override;
    unsigned deleteRows(TvxError& error) override;
    unsigned deleteRows(const TvxKeyColumns* keyValues, TvxError& error) override;
    virtual unsigned createAuxLogTables(const std::string& tableSpace, TvxError& error);

protected:
    /* "XDQEXT." + the index identifier + "INSERT" ("UPDATE", "DELETE",
     * "KEYUPD"). */
    static std::string getInsertTriggerName(const std::string& indexIdentifier);
    static std::string getUpdateTriggerName(const std::string& indexIdentifier);
    static std::string getDeleteTriggerName(const std::string& indexIdentifier);
    static std::string getUpdateKeyTriggerName(const std::string& indexIdentifier);
    /* 80 % of the 72-byte units in one application's share of the lock
     * list, at least 500 and at most 2147483647; 500 when the configuration
     * cannot be read (traced, the error object left clear). Returns 0. */
    unsigned determineDeleteLogCommitCount(const std::string& databaseAlias, int32_t& commitCount,
                                           TvxError& error);

    bool ivLogEmpty = true;
    bool ivAuxLogEmpty = true;

private:
    bool hasAuxLog() const;
};

#endif
