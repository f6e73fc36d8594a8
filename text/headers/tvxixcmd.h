/* The index commands of libTVXADMCI.so (C++ only): CREATE INDEX, DROP
 * INDEX, ALTER INDEX, ACTIVATE CACHE, DEACTIVATE CACHE, CLEAR EVENTS and
 * RESET PENDING, each a client half (runs where the command text was given,
 * checks the request and sends the text) and a server half (runs in the
 * administration server over its connection); and UPDATE INDEX, whose
 * client half may run the server half in its own process.
 *
 * The server frame. A server index command reads its index's catalog record
 * (the index object) once, by index schema and name; an empty schema becomes
 * the request's user identifier in the member itself. Its partition list
 * (ascending, without duplicates) is that of the index's event table, read
 * once. The accessors never read the catalog: without an index object they
 * answer "". A command built from another (command level 1 or more)
 * borrows that command's index object and a copy of its partition list,
 * takes no command lock and commits or rolls back the shared connection
 * itself; every other index object is the command's own.
 *
 * Authority. At command level 0 the server half checks the request's
 * verified user itself, after reading the index object and before taking
 * its command lock: DBADM, or CONTROL on the index's table (RESET PENDING:
 * on the table it names; UPDATE INDEX: CONTROL on the index's table or
 * DATAACCESS), whatever the client half checked.
 *
 * Results: 0 for success, 4 for a command that ends with a warning (RESET
 * PENDING), another value with the failure in the caller's error object. */
#ifndef TVXIXCMD_H
#define TVXIXCMD_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tvxcmd.h"

class TvxCommandInput;
class TvxDefaults;
class TvxDisableCommand;
class TvxIndexConfiguration;
class TvxTextIndexDefinition;
class TvxTextIndexExtendedInformation;
class TvxUpdateCommand;

/* Trace function numbers of the index commands (the low half of a probe id,
 * under the component 0x1B00). The frame's operations of the commands built
 * elsewhere are listed so that every command reports under its own. */
enum TvxIndexCommandFunction : uint16_t {
    TVX_FN_DROP_EXECUTE = 650,
    TVX_FN_DROP_DROP_INDEX = 651,
    TVX_FN_DROP_TEXT_INDEX = 652,
    TVX_FN_DROP_CREATE_INDEX_OBJECT = 653,
    TVX_FN_DROP_INFORM_SCHEDULER = 654,
    TVX_FN_DROP_CREATE_NODE_LIST = 655,
    TVX_FN_DROP_CHECK_INDEX = 656,
    TVX_FN_CLIENT_UPDATE_PREPARE_CONNECTION = 606,
    TVX_FN_CLIENT_UPDATE_CALL_PROCEDURE = 659,
    TVX_FN_CLIENT_UPDATE_CHECK_CMD_AUTHORITY = 660,
    TVX_FN_UPDATE_EXECUTE = 661,
    TVX_FN_UPDATE_CREATE_INDEX_OBJECT = 662,
    TVX_FN_UPDATE_CHECK_AUTHORIZATION = 663,
    TVX_FN_UPDATE_CREATE_NODE_LIST = 664,
    TVX_FN_UPDATE_UPDATE_INDEX = 665,
    TVX_FN_UPDATE_UPDATE_TEXT_INDEX = 666,
    TVX_FN_ALTER_CREATE_INDEX_OBJECT = 668,
    TVX_FN_ALTER_EXECUTE = 669,
    TVX_FN_ALTER_CHECK_REQUEST = 670,
    TVX_FN_ALTER_ALTER_INDEX = 671,
    TVX_FN_ALTER_TEXT_INDEX = 672,
    TVX_FN_ALTER_CREATE_NODE_LIST = 673,
    TVX_FN_ALTER_DROP_TEXT_INDEX = 692,
    TVX_FN_CLEAR_EXECUTE = 674,
    TVX_FN_CLEAR_CLEAR_EVENTS = 675,
    TVX_FN_CLEAR_CREATE_INDEX_OBJECT = 676,
    TVX_FN_RESET_CHECK_REQUEST = 677,
    TVX_FN_RESET_EXECUTE = 678,
    TVX_FN_RESET_SET_INTEGRITY = 679,
    TVX_FN_RESET_CHECK_AUTHORIZATION = 680,
    TVX_FN_ACTIVATE_EXECUTE = 681,
    TVX_FN_ACTIVATE_CACHE = 682,
    TVX_FN_ACTIVATE_CREATE_INDEX_OBJECT = 683,
    TVX_FN_ACTIVATE_CREATE_NODE_LIST = 685,
    TVX_FN_DEACTIVATE_EXECUTE = 686,
    TVX_FN_DEACTIVATE_CACHE = 687,
    TVX_FN_DEACTIVATE_CHECK_INDEX = 688,
    TVX_FN_DEACTIVATE_CREATE_INDEX_OBJECT = 689,
    TVX_FN_DEACTIVATE_CREATE_NODE_LIST = 691,
    TVX_FN_CREATE_CREATE_INDEX_OBJECT = 630,
    TVX_FN_CREATE_GET_NODE_INFORMATION = 631,
    TVX_FN_CREATE_CREATE_INDEX_CONFIGURATION = 632,
    TVX_FN_CREATE_CHECK_INDEX = 633,
    TVX_FN_CREATE_CHECK_COLUMN = 634,
    TVX_FN_CREATE_CLOSE_PREPARATION = 635,
    TVX_FN_CREATE_CHECK_FUNCTION = 636,
    TVX_FN_CREATE_CHECK_CCSID = 637,
    TVX_FN_CREATE_CHECK_LANGUAGE = 638,
    TVX_FN_CREATE_CHECK_FORMAT = 639,
    TVX_FN_CREATE_CHECK_MODEL_FORMAT = 640,
    TVX_FN_CREATE_CHECK_MODEL_FILE = 641,
    TVX_FN_CREATE_EXECUTE = 642,
    TVX_FN_CREATE_CREATE_INDEX_INFORMATION = 643,
    TVX_FN_CREATE_CREATE_INDEX_TABLES = 644,
    TVX_FN_CREATE_CREATE_TEXT_INDEX = 645,
    TVX_FN_CREATE_INFORM_SCHEDULER = 646,
    TVX_FN_CREATE_CHECK_AUTHORIZATION = 647,
    TVX_FN_CLIENT_CREATE_CHECK_REQUEST = 648,
    TVX_FN_CLIENT_CREATE_CHECK_TABLE = 649
};

/* The trace texts of the index commands. */
inline const std::string TvxIndexDefinitionMissingText = "index definition not available";
inline const std::string TvxIndexInformationMissingText = "index information not available";
inline const std::string TvxEmptyNodeListText = "empty node list";

/* ---- DROP INDEX (command identifier 8) ----------------------------------- */

class TVXADMCI_EXPORT TvxClientDropCommand : public TvxClientCommand {
public:
    explicit TvxClientDropCommand(const TvxCommandInput& input);
    ~TvxClientDropCommand() override;

protected:
    /* The default check; a table that no longer exists (135) passes. */
    uint32_t checkRequest(TvxError& error) override;
    /* The schema named, else the user identifier; the member stays. */
    const std::string& getIndexSchema() const override;
    const std::string& getIndexName() const override;

    std::string ivIndexSchema;
    std::string ivIndexName;
};

class TvxCreateCommand;
class TvxDeactivateCommand;

/* Removes a text index in a fixed order: its cache (DEACTIVATE CACHE built
 * from this command), its schedule (the scheduler told "NONE"), its files
 * on every partition (the worker "tvxprdrx": "-i", "-d", "-c", "-n", "-x"),
 * its event table and view, its log objects, and its catalog row with the
 * rows the catalog's delete triggers take along. At level 0 under the
 * index's command lock; error 184 from the scheduler at level 0 stops the
 * drop before anything is removed. A failing cache removal is traced and
 * the drop goes on; a failing schedule or worker step is reported while
 * the later steps still run. A failure of the event-table, log-table or
 * catalog step rolls back the drop's database work and gives 1. */
class TVXADMCI_EXPORT TvxDropCommand : public TvxServerCommand {
public:
    TvxDropCommand(const TvxCommandInput& input, const std::string& databaseIdentifier,
                   const std::string& userIdentifier, TvxError& error);
    /* The index by identifier, dropped on behalf of DISABLE: its connection,
     * instance, database and user, its level plus 1 (no lock of its own). */
    TvxDropCommand(const std::string& indexIdentifier, const TvxDisableCommand& disable);
    /* The index being made by `create`, dropped again when its creation
     * failed: its definition borrowed, its list copied, its level plus 1. */
    explicit TvxDropCommand(const TvxCreateCommand& create);
    ~TvxDropCommand() override;

protected:
    /* On behalf of `source` (its level plus 1, its connection): the index
     * by identifier, read by `createIndexObject`. */
    TvxDropCommand(const std::string& indexIdentifier, const TvxServerCommand& source);
    /* On behalf of `source`: its definition borrowed, its list copied. */
    TvxDropCommand(const TvxServerCommand& source, TvxTextIndexDefinition* definition,
                   const std::vector<int32_t>& nodeList);

    uint32_t execute(TvxError& error) override;
    std::string getTableSchema() const override;
    std::string getTableName() const override;
    /* Level 0 by schema and name, above by identifier; then the empty ones
     * of identifier, schema and name from the object. */
    uint32_t createIndexObject(TvxError& error) override;
    /* The default check; a table that no longer exists (135) passes. */
    uint32_t checkIndex(TvxError& error) override;
    const TvxTextIndexDefinition* getIndexObject() const override;
    virtual std::string getIndexIdentifier() const;
    virtual std::string getIndexSchema() const;
    virtual std::string getIndexName() const;
    virtual TvxTextIndexDefinition* getIndexDefinition() const;
    virtual const std::vector<int32_t>& getNodeList() const;
    virtual uint32_t dropIndex(TvxError& error);
    virtual void deleteIndexObject();
    virtual uint32_t createNodeList(TvxError& error);
    /* 0 when the worker succeeded on every partition of the list. */
    virtual uint32_t dropTextIndex(TvxError& error) const;
    /* The scheduler told that the index has no schedule: a copy of the
     * definition with "NONE", the command's own keeping its frequency. */
    virtual uint32_t informScheduler(TvxError& error) const;
    using TvxCommand::informScheduler;

    std::string ivIndexIdentifier;
    std::string ivIndexSchema;
    std::string ivIndexName;
    int32_t ivOwnsDefinition;
    TvxTextIndexDefinition* ivIndexDefinition;
    std::vector<int32_t> ivNodeList;

    friend class TvxDeactivateCommand;
};

/* ---- ALTER INDEX (command identifier 11) -------------------------------- */

/* The default request check: every option is the server's to judge. */
class TVXADMCI_EXPORT TvxClientAlterCommand : public TvxClientCommand {
public:
    explicit TvxClientAlterCommand(const TvxCommandInput& input);
    ~TvxClientAlterCommand() override;

protected:
    /* The schema named, else the user identifier; the member stays. */
    const std::string& getIndexSchema() const override;
    const std::string& getIndexName() const override;

    std::string ivIndexSchema;
    std::string ivIndexName;
};

/* Changes the schedule, update minimum, commit count, directories and cache
 * settings of an index without rebuilding it, under the index's command
 * lock: the request checked against the index's record and stripped of
 * what would change nothing, the worker "tvxpralx" on every partition
 * (moving or copying files to the new locations), the scheduler told of a
 * changed schedule, the catalog row rewritten and committed, and the worker
 * "tvxprdrx" removing the files the change left behind: the old ones after
 * a success, the new ones after a failure. The catalog changes only after
 * the workers succeeded; a failing rewrite rolls back and puts the old
 * schedule back. A failing removal after the commit is reported.
 *
 * Two directories are the same when they are equal with repeated and
 * trailing '/' removed, compared exactly (names are case-sensitive). */
class TVXADMCI_EXPORT TvxAlterCommand : public TvxServerCommand {
public:
    /* Copies the options given: strings when not empty, numbers when not
     * -1, the cache-clause flag when set. Reports nothing. */
    TvxAlterCommand(const TvxCommandInput& input, const std::string& databaseIdentifier,
                    const std::string& userIdentifier, TvxError& error);
    ~TvxAlterCommand() override;
    TvxAlterCommand(const TvxAlterCommand&) = delete;
    TvxAlterCommand& operator=(const TvxAlterCommand&) = delete;

protected:
    uint32_t execute(TvxError& error) override;
    std::string getTableSchema() const override;
    std::string getTableName() const override;
    uint32_t createIndexObject(TvxError& error) override;
    const TvxTextIndexDefinition* getIndexObject() const override;
    virtual TvxTextIndexExtendedInformation* getIndexInformation() const;
    virtual const std::vector<int32_t>& getNodeList() const;
    virtual std::string getIndexIdentifier() const;

    /* Refusals 200/3, 263/5, 203/9, 306/17 and the path checks (195/21);
     * on an index with a cache PERSISTENT without IN takes the database's
     * default cache directory and a new directory sets the cache-clause
     * flag (the worker then checks that the cache is not active); options
     * equal to the index's current values are cleared. */
    uint32_t checkRequest(TvxError& error);
    uint32_t alterIndex(TvxError& error);
    /* "tvxpralx" with "-xd", "-wd", "-CD" ("-ro" with PCTFREE), "-CO". */
    uint32_t alterTextIndex(TvxError& error) const;
    /* "tvxprdrx" for the locations of `index` that the request moves: its
     * index directory ("-xd") and its persistent cache ("-CD"); nothing is
     * started when there is nothing to remove. */
    uint32_t dropTextIndex(const TvxTextIndexDefinition& index, TvxError& error) const;
    bool doMatch(const std::string& first, const std::string& second) const;
    /* The partitions, recorded in the index information as its partition
     * count and first partition. */
    uint32_t createNodeList(TvxError& error);
    void deleteIndexObject();

    std::string ivIndexSchema;
    std::string ivIndexName;
    std::string ivIndexDirectory;
    std::string ivWorkDirectory;
    std::string ivUpdateFrequency;
    int32_t ivUpdateMinimum;
    int32_t ivCommitCount;
    int32_t ivPersistentCache; /* 1 PERSISTENT, 0 TEMPORARY, -1 absent */
    std::string ivCacheDirectory;
    int32_t ivMaximumCacheSize;
    int32_t ivPercentageFree;
    int32_t ivCacheOptionsGiven;
    TvxTextIndexExtendedInformation* ivIndexInformation;
    std::vector<int32_t> ivNodeList;
};

/* ---- ACTIVATE CACHE (command identifier 17) ------------------------------ */

class TVXADMCI_EXPORT TvxClientActivateCommand : public TvxClientCommand {
public:
    explicit TvxClientActivateCommand(const TvxCommandInput& input);
    ~TvxClientActivateCommand() override;

protected:
    /* The schema named, else the user identifier; the member stays. */
    const std::string& getIndexSchema() const override;
    const std::string& getIndexName() const override;

    std::string ivIndexSchema;
    std::string ivIndexName;
    int32_t ivRecreate;
};

/* Builds the cache of a cacheable index on every partition of its event
 * table by the worker "tvxpracc" ("-i", "-d", "-c", "-n", "-x", and "-ro"
 * for RECREATE), under the index's command lock. */
class TVXADMCI_EXPORT TvxActivateCommand : public TvxServerCommand {
public:
    TvxActivateCommand(const TvxCommandInput& input, const std::string& databaseIdentifier,
                       const std::string& userIdentifier, TvxError& error);
    ~TvxActivateCommand() override;

protected:
    uint32_t execute(TvxError& error) override;
    std::string getTableSchema() const override;
    std::string getTableName() const override;
    uint32_t createIndexObject(TvxError& error) override;
    const TvxTextIndexDefinition* getIndexObject() const override;
    virtual TvxTextIndexDefinition* getIndexDefinition() const;
    virtual const std::vector<int32_t>& getNodeList() const;
    virtual std::string getIndexIdentifier() const;

    /* 0 when the worker succeeded on every partition of the list. */
    uint32_t activateCache(TvxError& error) const;
    uint32_t createNodeList(TvxError& error);
    void deleteIndexObject();

    std::string ivIndexSchema;
    std::string ivIndexName;
    int32_t ivRecreate;
    TvxTextIndexDefinition* ivIndexDefinition;
    std::vector<int32_t> ivNodeList;
};

/* ---- DEACTIVATE CACHE (command identifier 18) --------------------------- */

class TVXADMCI_EXPORT TvxClientDeactivateCommand : public TvxClientCommand {
public:
    explicit TvxClientDeactivateCommand(const TvxCommandInput& input);
    ~TvxClientDeactivateCommand() override;

protected:
    /* The default check; a table that no longer exists (135) passes. */
    uint32_t checkRequest(TvxError& error) override;
    /* The schema named, else the user identifier; the member stays. */
    const std::string& getIndexSchema() const override;
    const std::string& getIndexName() const override;

    std::string ivIndexSchema;
    std::string ivIndexName;
};

/* Removes the cache of a cacheable index (203/7 otherwise) on every
 * partition of its event table by the worker "tvxprdec" ("-i", "-d", "-c",
 * "-n", "-x"), under the index's command lock at level 0. Built from a DROP
 * INDEX it borrows the drop's definition and a copy of its list, takes no
 * lock, and commits or rolls back the drop's connection. */
class TVXADMCI_EXPORT TvxDeactivateCommand : public TvxServerCommand {
public:
    TvxDeactivateCommand(const TvxCommandInput& input, const std::string& databaseIdentifier,
                         const std::string& userIdentifier, TvxError& error);
    explicit TvxDeactivateCommand(const TvxDropCommand& drop);
    ~TvxDeactivateCommand() override;

protected:
    uint32_t execute(TvxError& error) override;
    std::string getTableSchema() const override;
    std::string getTableName() const override;
    uint32_t createIndexObject(TvxError& error) override;
    /* The default check; a table that no longer exists (135) passes. */
    uint32_t checkIndex(TvxError& error) override;
    const TvxTextIndexDefinition* getIndexObject() const override;
    virtual TvxTextIndexDefinition* getIndexDefinition() const;
    virtual const std::vector<int32_t>& getNodeList() const;
    virtual std::string getIndexIdentifier() const;

    /* 0 when the worker succeeded on every partition of the list. */
    uint32_t deactivateCache(TvxError& error) const;
    uint32_t createNodeList(TvxError& error);
    void deleteIndexObject();

    std::string ivIndexSchema;
    std::string ivIndexName;
    int32_t ivOwnsDefinition;
    TvxTextIndexDefinition* ivIndexDefinition;
    std::vector<int32_t> ivNodeList;
};

/* ---- CLEAR EVENTS (command identifier 12) -------------------------------- */

class TVXADMCI_EXPORT TvxClientClearCommand : public TvxClientCommand {
public:
    explicit TvxClientClearCommand(const TvxCommandInput& input);
    ~TvxClientClearCommand() override;

protected:
    const std::string& getIndexSchema() const override;
    const std::string& getIndexName() const override;

    std::string ivIndexSchema;
    std::string ivIndexName;
    int32_t ivCommitCount; /* -1: no COMMITCOUNT clause */
};

/* Deletes the rows of the index's event table older than the database's
 * time at the start, in one statement (commit count 0) or row by row with
 * a commit after every n, under the index's command lock. Without a
 * COMMITCOUNT clause the database default CLEARCOMMITCOUNT counts. The
 * deletions made before a failure stay committed. */
class TVXADMCI_EXPORT TvxClearCommand : public TvxServerCommand {
public:
    TvxClearCommand(const TvxCommandInput& input, const std::string& databaseIdentifier,
                    const std::string& userIdentifier, TvxError& error);
    ~TvxClearCommand() override;

protected:
    uint32_t execute(TvxError& error) override;
    std::string getTableSchema() const override;
    std::string getTableName() const override;
    uint32_t createIndexObject(TvxError& error) override;
    const TvxTextIndexDefinition* getIndexObject() const override;
    virtual TvxTextIndexDefinition* getIndexDefinition() const;
    virtual std::string getIndexIdentifier() const;

    uint32_t clearEvents(TvxError& error) const;
    void deleteIndexObject();

    std::string ivIndexSchema;
    std::string ivIndexName;
    int32_t ivCommitCount;
    TvxTextIndexDefinition* ivIndexDefinition;
};

/* ---- CREATE INDEX (command identifier 7) -------------------------------- */

/* Checks what it can before the text is sent: the names (103/5), the
 * database, the table in the host catalog (a view, alias or nickname too;
 * 135/7), DBADM or the authority to create an index on the table with its
 * objects in the index schema (300/1), and that no index of that schema and
 * name exists (133/5). Column, function, CCSIDs, language, format and paths
 * are the server's to check. An empty schema is the user identifier. */
class TVXADMCI_EXPORT TvxClientCreateCommand : public TvxClientCommand {
public:
    explicit TvxClientCreateCommand(const TvxCommandInput& input);
    ~TvxClientCreateCommand() override;

protected:
    uint32_t checkRequest(TvxError& error) override;
    /* The schema named, else the user identifier; the member stays. */
    const std::string& getIndexSchema() const override;
    const std::string& getIndexName() const override;
    /* The table exists in the host catalog, whatever its type; accepted
     * without a connection. A slot of its own beside the const one. */
    virtual uint32_t checkTable(TvxError& error);
    using TvxCommand::checkTable;

    std::string ivIndexSchema;
    std::string ivIndexName;
    std::string ivTableSchema;
    std::string ivTableName;
    std::string ivColumnName;
};

/* The server half of CREATE INDEX. The request is checked and completed
 * from the database defaults (checkIndex); at level 0 the request's user
 * must hold DBADM or the authority to create the index (300/1). Then, under
 * the command lock of a newly generated identifier, the catalog rows, the
 * configuration rows, the model row (only with both model name and file)
 * and the event and log tables (no log table for an index recreated on
 * every update) are written and committed in one unit of work
 * (createIndexInformation); a failure there rolls all of it back. The
 * creation worker "tvxprcrx" ("-i", "-d", "-c", "-n", "-x") then runs on
 * every partition, and the scheduler is told of a frequency other than
 * "NONE", under the object lock "SCHEDULER" when LOCKSCHEDULERFILE is 1. A
 * failure after the commit is undone by a DROP INDEX built from this
 * command; its outcome never replaces the failure reported. No trigger is
 * created: change tracking starts with the first UPDATE INDEX. The command
 * owns its index information and configuration. */
class TVXADMCI_EXPORT TvxCreateCommand : public TvxServerCommand {
public:
    /* Copies the values the parsed command holds; reports nothing. */
    TvxCreateCommand(const TvxCommandInput& input, const std::string& databaseIdentifier,
                     const std::string& userIdentifier, TvxError& error);
    ~TvxCreateCommand() override;
    TvxCreateCommand(const TvxCreateCommand&) = delete;
    TvxCreateCommand& operator=(const TvxCreateCommand&) = delete;

protected:
    uint32_t execute(TvxError& error) override;
    /* The request's verified user: DBADM, or CONTROL on the table, or INDEX
     * on it with CREATEIN on the index schema (IMPLICIT_SCHEMA when that
     * does not exist); else 300/1. */
    uint32_t checkAuthorization(TvxError& error) const override;
    std::string getTableSchema() const override;
    std::string getTableName() const override;
    /* Once: the identifier, the event, log and auxiliary log names, the
     * automatic auxiliary log choice and the settings of the request. */
    uint32_t createIndexObject(TvxError& error) override;
    /* The schemas completed with the user identifier, the mandatory names,
     * then checkColumn and closePreparation. */
    uint32_t checkIndex(TvxError& error) override;
    const TvxTextIndexDefinition* getIndexObject() const override;
    virtual std::string getIndexIdentifier() const;
    virtual const std::string& getIndexSchema() const;
    virtual const std::string& getIndexName() const;
    virtual TvxTextIndexDefinition* getIndexDefinition() const;
    virtual TvxTextIndexExtendedInformation* getIndexInformation() const;
    virtual const std::vector<int32_t>& getNodeList() const;
    virtual const std::string& getTablespaceName() const;
    /* Once: the defaults' configuration with the request's pairs (an AUXLOG
     * pair compared upper-cased) and the configuration text. */
    virtual uint32_t createIndexConfiguration(const TvxDefaults& defaults, TvxError& error);

    /* The partitions of the base table, or of a scratch table for a view
     * or nickname (which must then lie on one partition, as must an index
     * with a cache), and the table space of the administration tables. */
    uint32_t getNodeInformation(TvxError& error);
    /* The cache values of the request into the index information. */
    uint32_t setCacheSettings(TvxError& error);
    /* The index information, its partitions, its rows and tables, committed
     * under the command lock of its identifier, which stays held. A name
     * already taken by a concurrent creator is 133/5; an identifier taken
     * meanwhile (42710, 23505) is generated again, at most ten times in
     * all. A failure rolls back all of it. */
    uint32_t createIndexInformation(TvxError& error);
    /* The event table and view, and the log objects unless the index is
     * recreated on every update (103/77 for no log table object). */
    uint32_t createIndexTables(TvxError& error);
    /* 0 when the worker succeeded on every partition of the list. */
    uint32_t createTextIndex(TvxError& error) const;
    /* The index's schedule to the scheduler, unless it is "NONE". */
    uint32_t informScheduler(TvxError& error) const;
    using TvxCommand::informScheduler;
    void deleteIndexConfiguration();
    void deleteIndexObject();

    /* The request checks, each 0 when the request passes. */
    uint32_t checkColumn(TvxError& error) const;
    uint32_t closePreparation(TvxError& error);
    uint32_t checkFunction(TvxError& error) const;
    uint32_t checkCcsid(uint32_t& ccsid, TvxError& error) const;
    uint32_t checkCcsid(TvxError& error) const;
    uint32_t checkModelCcsid(TvxError& error) const;
    uint32_t checkLanguage(TvxError& error) const;
    uint32_t checkFormat(TvxError& error);
    uint32_t checkModelFormat(TvxError& error) const;
    /* A plain file name, taken in the instance's model directory, or an
     * absolute path that resolves inside it. */
    uint32_t checkModelFile(TvxError& error) const;

    std::string ivIndexIdentifier;
    std::string ivIndexSchema;
    std::string ivIndexName;
    std::string ivTableSchema;
    std::string ivTableName;
    std::string ivColumnName;
    std::string ivFunctionSchema;
    std::string ivFunctionName;
    std::string ivIndexDirectory;
    std::string ivWorkDirectory;
    std::string ivUpdateFrequency;
    int32_t ivUpdateMinimum;
    int32_t ivCommitCount;
    std::string ivModelFile;
    std::string ivModelName;
    uint32_t ivModelCcsid;
    uint32_t ivCcsid;
    std::string ivLanguage;
    std::string ivFormat;
    bool ivFormatGiven;
    std::string ivTablespaceName;
    int32_t ivFormatIdentifier;
    bool ivAuxLogOn;
    bool ivAuxLogGiven;
    bool ivLockSchedulerFile;
    int32_t ivAttributeCount;
    std::string ivAttributeList;
    int32_t ivRecreateOnUpdate;
    int32_t ivAutomaticReorganization;
    int32_t ivCacheColumnCount;
    std::string ivCacheColumnList;
    int32_t ivPersistentCache;
    std::string ivCacheDirectory;
    int32_t ivMaximumCacheSize;
    int32_t ivPercentageFree;
    int32_t ivResultOrderCount;
    std::string ivResultOrderList;
    int32_t ivViewKeyCount;
    std::string ivViewKeyList;
    int32_t ivCacheOptionsGiven;
    std::string ivCaptureSchema;
    std::string ivCaptureName;
    std::string ivControlSchema;
    std::map<std::string, std::string> ivConfigurationPairs;
    std::string ivConfigurationSignature;
    TvxIndexConfiguration* ivIndexConfiguration;
    TvxTextIndexExtendedInformation* ivIndexInformation;
    std::vector<int32_t> ivNodeList;

    friend class TvxDropCommand;
    friend class TvxUpdateCommand;
};

/* ---- UPDATE INDEX (command identifier 9) -------------------------------- */

/* The client half of UPDATE INDEX. The user of the connection needs CONTROL
 * on the index's table or DATAACCESS on the database (302/10 with the user,
 * the schema as written and the index name).
 *
 * Client execution, chosen once before the connection opens: the database
 * is local to the instance (an alias of at most 8 characters), XDQCODEPAGE
 * is not set in the process, and the command's user (the process's when it
 * names none) owns the instance. With the database's code page equal to the
 * process's, XDQCODEPAGE is then set to it for the rest of the process, so
 * later commands never choose client execution again. A client-executed
 * command builds the server half through tvxCreateServerCommand, for the
 * connection's alias and the user the host reports for the session, and
 * runs it on this connection at command level 0 (its own command lock),
 * provided that user owns the instance and the owner holds DBADM and
 * DATAACCESS (301/10, 301/20); a session of another user takes the stored
 * procedure whatever the USER clause named. Every other command takes the
 * stored procedure. */
class TVXADMCI_EXPORT TvxClientUpdateCommand : public TvxClientCommand {
public:
    /* Copies index schema and name, REORGANIZE and COMMITCOUNT (-1 when
     * absent); no client execution yet. */
    explicit TvxClientUpdateCommand(const TvxCommandInput& input);
    ~TvxClientUpdateCommand() override;

protected:
    /* 103/77 with a connection or without a database name; otherwise
     * decides client execution (a failing ownership check or application
     * code page is traced and passed over). */
    uint32_t prepareConnection(TvxError& error) override;
    bool clientExecution() const override;
    /* The server half in this process, or the stored procedure. */
    uint32_t callProcedure(TvxError& error) override;
    /* The common check; a refusal 142 passes with DATAACCESS. */
    uint32_t checkCmdAuthority(TvxError& error) override;
    /* The schema named, else the user identifier; the member stays. */
    const std::string& getIndexSchema() const override;
    const std::string& getIndexName() const override;

    std::string ivIndexSchema;
    std::string ivIndexName;
    int32_t ivReorganize;
    int32_t ivCommitCount; /* -1: no COMMITCOUNT clause */
    int32_t ivClientExecution;
};

/* Brings a text index up to date with its table, under the index's command
 * lock at level 0. The index's state decides what comes before the run:
 *
 *   no log table (rebuilt at every update)   nothing; UPDATETIME afterwards
 *   UPDATEMODE 1 (incremental)               the log's range fixed and
 *                                            committed, its rows counted;
 *                                            none (or fewer than the update
 *                                            minimum with USING UPDATE
 *                                            MINIMUM): 0 without a run;
 *                                            UPDATETIME afterwards
 *   first update, base table or capture      change tracking started under
 *                                            the object lock "TRIGGER" and
 *                                            committed before the load;
 *                                            UPDATEMODE 1 and UPDATETIME
 *                                            afterwards, tracking removed
 *                                            again when the run fails
 *   first update, other tables               nothing; UPDATEMODE 1 after
 *
 * A failure to start change tracking leaves none of it and writes one
 * event row carrying the error. The run is in the process on an instance of
 * one partition whose code page the process knows, else the worker
 * "tvxprupx" on every partition of the list (an incremental update checks
 * the disk space on every partition first, "-cs", and runs only when all
 * have room). A capture-fed index reads its range's upper bound once, hands
 * it to every partition ("-hb") and acknowledges the range once, after
 * every partition succeeded. A warning of the update (result 4) is a
 * success that keeps the warning. */
class TVXADMCI_EXPORT TvxUpdateCommand : public TvxServerCommand {
public:
    TvxUpdateCommand(const TvxCommandInput& input, const std::string& databaseIdentifier,
                     const std::string& userIdentifier, TvxError& error);
    /* On behalf of CREATE INDEX: its names, its index information borrowed
     * and its partition list copied; no options, commit count 0, its level
     * plus 1 (no lock), its connection committed or rolled back at the
     * end. */
    explicit TvxUpdateCommand(const TvxCreateCommand& create);
    ~TvxUpdateCommand() override;
    TvxUpdateCommand(const TvxUpdateCommand&) = delete;
    TvxUpdateCommand& operator=(const TvxUpdateCommand&) = delete;

protected:
    uint32_t execute(TvxError& error) override;
    std::string getTableSchema() const override;
    std::string getTableName() const override;
    /* Once; then, at every call, a commit count of -1 becomes the index's
     * and with USING UPDATE MINIMUM the update minimum the index's. */
    uint32_t createIndexObject(TvxError& error) override;
    /* CONTROL of the request's user on the index's table, or DATAACCESS;
     * else 302/10 with the user, the schema as written and the name. */
    uint32_t checkAuthorization(TvxError& error) const override;
    const TvxTextIndexDefinition* getIndexObject() const override;
    virtual TvxTextIndexExtendedInformation* getIndexInformation() const;
    virtual const std::vector<int32_t>& getNodeList() const;
    virtual std::string getIndexIdentifier() const;

    /* The change log prepared by the index's state, the run, the catalog's
     * update mode and time, and the undo of a failed first update. */
    uint32_t updateIndex(TvxError& error);
    /* The run in the process or by the worker on every partition: 0 also
     * after a warning, which stays in the error object. */
    uint32_t updateTextIndex(TvxError& error) const;
    uint32_t createNodeList(TvxError& error);
    void deleteIndexObject();

    std::string ivIndexSchema;
    std::string ivIndexName;
    int32_t ivReorganize;
    int32_t ivCommitCount; /* -1: no COMMITCOUNT clause */
    uint32_t ivUpdateMinimum;
    int32_t ivUsingUpdateMinimum;
    int32_t ivOwnsDefinition;
    TvxTextIndexExtendedInformation* ivIndexInformation;
    std::vector<int32_t> ivNodeList;
    /* The index schema as the command wrote it (empty when none): an
     * insert of the authority error. */
    std::string ivWrittenIndexSchema;

private:
    /* updateTextIndex with the upper bound of a capture log's range for
     * every partition; empty for every other log. */
    uint32_t updateTextIndex(const std::string& rangeUpperBound, TvxError& error) const;
};

/* ---- RESET PENDING (command identifier 13) ------------------------------- */

/* Names a table, not an index: the index accessors keep the base forms. */
class TVXADMCI_EXPORT TvxClientResetPendingCommand : public TvxClientCommand {
public:
    explicit TvxClientResetPendingCommand(const TvxCommandInput& input);
    ~TvxClientResetPendingCommand() override;

protected:
    /* Connected, table named (103/2), database, table in the host catalog
     * (135/7), CONTROL on it or DBADM (360/10). */
    uint32_t checkRequest(TvxError& error) override;

    std::string ivTableSchema;
    std::string ivTableName;
};

/* Runs SET INTEGRITY ... IMMEDIATE CHECKED on the auxiliary log table
 * (schema "SYSTARQTS") of every text index on the table, under the
 * database's command lock. Warnings, result 4: 15 (no statement to run),
 * 16 (one failed, its table named), 17 (more than one failed). The
 * statements that succeeded stand. */
class TVXADMCI_EXPORT TvxResetPendingCommand : public TvxServerCommand {
public:
    TvxResetPendingCommand(const TvxCommandInput& input, const std::string& databaseIdentifier,
                           const std::string& userIdentifier, TvxError& error);
    ~TvxResetPendingCommand() override;

protected:
    uint32_t execute(TvxError& error) override;
    /* DBADM or CONTROL on the named table of the request's user (360/10). */
    uint32_t checkAuthorization(TvxError& error) const override;

    uint32_t setIntegrity(TvxError& error) const;
    /* The schema named, else the user identifier. */
    std::string getBaseTableSchema() const;
    std::string getBaseTableName() const;

    std::string ivTableSchema;
    std::string ivTableName;
};

#endif
