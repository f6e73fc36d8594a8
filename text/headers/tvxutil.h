/* The product's static utilities of libTVXUTIL.so (C++ only): the host
 * environment variables, paths and the engine ini template, the build
 * values, code pages and numbers, instance, database and process facts,
 * instance ownership and the database authorities DBADM and DATAACCESS,
 * the enablement of a database and the disk space of an index, DDL scripts
 * and drops, index identifiers and partitions.
 *
 * Conventions: operations that take the caller's TvxError take it last and
 * return 0 for success and 1 (or the failing step's code) for failure; a
 * string out argument keeps its value when the operation fails, numeric out
 * values start at 0. The operations keep no state besides the static data
 * below; the setters change the process environment, which programs set at
 * start, before they connect. */
#ifndef TVXUTIL_H
#define TVXUTIL_H

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "tvxerror.h"

#ifndef TVXUTIL_EXPORT
#define TVXUTIL_EXPORT __attribute__((visibility("default")))
#endif

class TvxCLIConnection;
class ZolClEnvironmentVariable;

/* Texts that every library and program shares; each module constructs its
 * own copies when it is loaded. */
inline const std::string TvxNameText = "NAME";
inline const std::string TvxValueText = "VALUE";
inline const std::string TvxTypeText = "TYPE";
/* The trace text of catch-all handlers. */
inline const std::string TvxExceptionCaughtText = "exception has been caught";
inline const std::string TvxNoConnectionText = "database connection not available";

class TVXUTIL_EXPORT TvxUtilities {
public:
    enum EnablementStatus { ENABLED = 0, PARTIALLY_ENABLED = 1, NOT_ENABLED = 2 };

    /* Environment: the getters read the environment afresh (139 with the
     * variable's name when it is not set); the setters write through the
     * members below (240 with the name when the environment refuses, also
     * for an assignment longer than the members' room). */
    static unsigned getXDQDBDFT(std::string& value, TvxError& error);
    static unsigned getXDQCODEPAGE(std::string& value, TvxError& error);
    static unsigned setXDQINSTANCE(const std::string& value, TvxError& error);
    static unsigned setXDQCODEPAGE(const std::string& value, TvxError& error);
    static unsigned setXDQNODE(const std::string& value, TvxError& error);
    static unsigned setXDQDBDFT(const std::string& value, TvxError& error);

    /* The host's installation directory; 139 ("XDQINSTANCE") without an
     * instance, 103 for any other host failure. The path receives what the
     * host wrote, empty on failure. */
    static unsigned getDBMInstallationPath(std::string& path, TvxError& error);
    /* Copies "<installation of the host service XDQ>/xdqext/tvxixcfg.ini"
     * over the target, retrying while a file is in use; 103 when the copy
     * fails or the host lists no service XDQ. The first argument is unused. */
    static unsigned getTvxixcfgFromInst(const std::string& unused, const std::string& target,
                                        TvxError& error);

    /* The first directory of PATH (':' separated, empty entries skipped)
     * holding the file: 0 and "<directory>/<file>", which must be absolute;
     * 1 and the result unchanged otherwise. Name and result may be one
     * string. */
    static unsigned getAbsolutePath(const std::string& fileName, std::string& absolutePath);
    /* A leading '/'. */
    static bool isAbsolutePath(const std::string& path);
    /* 0 when the directory (a relative one against the current directory)
     * exists, 1 otherwise. */
    static unsigned checkDirectory(const std::string& directory);
    /* The absolute path with its links resolved; for a path that does not
     * exist, its deepest existing folder resolved and the rest appended. */
    static std::string resolvedPath(const std::string& path);
    /* Why the instance owner may not keep index data below the directory
     * that a command names, empty when it may: a folder on its path (links
     * resolved; the directory itself and every folder above it) that other
     * accounts may write without the sticky bit, or one that is a database
     * server's data directory, refuses it. */
    static std::string namedDirectoryRefusal(const std::string& directory);
    /* Why the folder may not hold index data that the product keeps there
     * (the NODEnnnn folder of a named directory), empty when it may: it
     * must be a folder, no symbolic link, of this process's account and
     * closed to others (0700). */
    static std::string ownFolderRefusal(const std::string& folder);

    /* Nothing to do on this platform: 0, true, 0; nothing is changed. */
    static unsigned getHomeDirectory(const std::string& user, std::string& homeDirectory);
    static bool checkUserID(const std::string& user);
    static unsigned setRealUID(TvxError& error);

    /* The library's build date (MM/DD/YY), time (HH:MM:SS), label and level
     * (the third and fourth fields of its build information). Always 0. */
    static unsigned getQRNSValues(std::string& date, std::string& time, std::string& label,
                                  std::string& level);

    /* Code pages and numbers; none fails. */
    static bool ccsidIsSupported(uint32_t ccsid);
    static const std::string stringOf(uint64_t number);
    static const std::string stringOf(uint32_t number);
    /* Every character a decimal digit; the empty text counts. */
    static bool TvxIsInteger(const std::string& text);
    static int TvxIsInteger(const char* text);
    /* The decimal value (leading blanks and a sign accepted), or -1 when the
     * text holds more or the value leaves the signed 32-bit range. */
    static int32_t toLong(const char* text);

    /* Instance, database and process. */
    static unsigned getXDQInstance(std::string& instance, TvxError& error);
    /* As getXDQInstance, but 1 without an error when XDQINSTANCE is unset. */
    static unsigned getDatabaseInstance(std::string& instance, TvxError& error);
    static unsigned getXDQInstancePath(std::string& path, TvxError& error);
    /* 0 with code page 0 for an alias that is not catalogued. */
    static unsigned getDatabaseCcsid(const std::string& alias, uint32_t& ccsid, TvxError& error);
    /* Whether the host's directory lists the alias (at most 8 characters,
     * compared over the whole field) as a local database. */
    static unsigned databaseIsLocal(const std::string& alias, bool& isLocal, TvxError& error);
    static unsigned getApplicationCcsid(uint32_t& ccsid, TvxError& error);
    static unsigned getDatabaseDiagLevel(int& level, TvxError& error);
    /* As the system gives it, case unchanged. */
    static unsigned getUserIDOfProcess(std::string& user, TvxError& error);

    /* Ownership: the owner is the start account of the instance's service
     * (or of "<instance>-<partition>"), without its domain. An empty
     * instance name gives 0 and an empty owner. */
    static unsigned getInstanceOwner(const std::string& instance, std::string& owner, TvxError& error);
    /* Empty instance: the current one; empty user: the process's. User and
     * owner are compared in upper case; the flag is false on any failure. */
    static unsigned checkInstanceOwnership(const std::string& instance, const std::string& user,
                                           bool& isOwner, TvxError& error, std::string* owner = nullptr);
    /* 228 (the owner) unless the user owns the instance; then, with a
     * connection, checkInstanceOwnerDBADMDATAACCESS for its instance. */
    static unsigned checkLocalAuthorization(TvxCLIConnection* connection, const std::string& instance,
                                            const std::string& user, TvxError& error);

    /* Authorities on the connection's database. The owner as the database
     * reports it; without a row the owner is left as it was. */
    static unsigned getInstanceOwnerDB(const std::string& instance, TvxCLIConnection& connection,
                                       std::string& owner, TvxError& error);
    /* GRANT DBADM to that owner (upper case, a delimited identifier); nothing
     * for an empty instance name. Not committed. */
    static unsigned grantDBADMAuthority(const std::string& instance, TvxCLIConnection& connection,
                                        TvxError& error);
    /* 0 when the id holds the authority directly, through a group, PUBLIC or
     * a role; 1 with 360 when it does not. */
    static unsigned commonCheckAuthorization(const std::string& authority, const std::string& authorizationId,
                                             TvxCLIConnection& connection, TvxError& error);
    static unsigned checkDBADMAuthorization(const std::string& authorizationId, TvxCLIConnection& connection,
                                            TvxError& error);
    static unsigned checkDATAACCESSAuthorization(const std::string& authorizationId,
                                                 TvxCLIConnection& connection, TvxError& error);
    /* 0 when the database server lets the id name its files: write them
     * (write) or read them, as its right to do so from SQL goes (on
     * PostgreSQL the roles pg_write_server_files and pg_read_server_files,
     * which a superuser holds); 360 otherwise, as the checks above. */
    static unsigned checkServerFilesAuthorization(const std::string& authorizationId, bool write,
                                                  TvxCLIConnection& connection, TvxError& error);
    /* 301 (replacing the check's error) when the owner lacks either; nothing
     * to check for an empty instance name. */
    static unsigned checkInstanceOwnerDBADMDATAACCESS(const std::string& instance,
                                                      TvxCLIConnection& connection, TvxError& error);

    /* Enablement: whether the database of the connection holds the eight
     * product catalog tables of schema XDQEXT (all, some or none), and the
     * three of the host's own text search (all of them). The answer is kept
     * for the connection's instance and database alias, so that asking
     * again about them issues no SQL; another database replaces it. After a
     * failure the out values are those of the last answer kept (at first
     * ENABLED and false). */
    static unsigned getEnablementStatus(TvxCLIConnection& connection, EnablementStatus& status,
                                        bool& textSearchIsEnabled, TvxError& error);
    /* Forgets the kept answer; ENABLE and DISABLE call it once they have
     * committed. */
    static void resetEnablementStatus();
    /* Adds to *total the kilobytes (each file's bytes / 1024, rounded down)
     * of the index's files on the process's partition: the directory's last
     * four characters are replaced by the partition number. Files that
     * cannot be asked about add nothing, and so does a directory shorter
     * than four characters. Always 0; the error object is not touched. */
    static unsigned getTotalIndexSpace(std::string indexName, std::string directory, int64_t* total,
                                       TvxError& error);

    /* DDL. Nothing here commits or rolls back. A script holds statements
     * ended by ";" as the last character of a line (lines of any length, a
     * carriage return at a line's end dropped); "--" lines and empty
     * lines are skipped, blanks and tabs collapse to one blank, and text
     * after the last ";" is not run. The SQLSTATEs 23505, 42710, 42723,
     * 01595, 42S01 and 42S11 count as success, and with `ignoreErrors` every
     * failure; otherwise the first failure ends the run with its error.
     * 112 with the name for a file that cannot be read. */
    static unsigned executeDDL(const std::string& fileName, bool ignoreErrors, TvxCLIConnection& connection,
                               TvxError& error);
    /* As executeDDL with `ignoreErrors`, except that a failure of SQLSTATE
     * class 08 (the connection is gone) ends the run with its error: no
     * statement after it could run. */
    static unsigned executeDDLWhileConnected(const std::string& fileName, TvxCLIConnection& connection,
                                             TvxError& error);
    /* DROP TABLE (VIEW) "schema"."name", names as given: the execution's
     * result, 1 when the preparation fails. When the error object already
     * holds an error, a failed preparation leaves it as it was. */
    static unsigned dropTable(const std::string& schema, const std::string& tableName,
                              TvxCLIConnection& connection, TvxError& error);
    static unsigned dropView(const std::string& schema, const std::string& viewName,
                             TvxCLIConnection& connection, TvxError& error);
    /* A text index identifier that XDQEXT.TTEXTINDEXES does not hold: "IX"
     * and the second, minute and hour in UTC, two digits each. While the
     * identifier of a second is taken it waits for the next one, and after
     * 86400 seconds is 103. Nothing is reserved. */
    static unsigned generateIndexIdentifier(std::string& identifier, TvxCLIConnection& connection,
                                            TvxError& error);
    /* The partitions, table space and node group that a table created in
     * the table space would get (empty: the default one, whose name comes
     * back): made as XDQEXT.<scratchTable>, looked up and dropped again. A
     * table space that is not an ordinary identifier is 137 with its name,
     * a scratch name that is not one 103, both before any statement. */
    static unsigned getNodeInfo(const std::string& scratchTable, std::string& tableSpace,
                                TvxCLIConnection& connection, std::vector<int32_t>& partitions,
                                std::string& nodeGroup, TvxError& error);
    /* 0 unless the instance's node type is 4 (partitioned: 236) or above 5
     * (103); 244 when the configuration cannot be read. */
    static unsigned verifyInstanceNotMPP(TvxError& error);

    /* Test seam of generateIndexIdentifier: milliseconds since 1970 in UTC,
     * and a wait of so many milliseconds. Null restores the system's. */
    typedef int64_t (*IdentifierClock)();
    typedef void (*IdentifierSleep)(uint32_t milliseconds);
    static void setIdentifierClock(IdentifierClock clock, IdentifierSleep sleep);

    /* Static data, in the order the library constructs it. */
    static const std::string cvEmptyIdentifier;
    static std::string cvEnablementForDatabase;
    static std::string cvEnablementForInstance;
    /* Written through by the setters only. */
    static ZolClEnvironmentVariable cvXDQINSTANCE;
    static ZolClEnvironmentVariable cvXDQDBDFT;
    static ZolClEnvironmentVariable cvXDQCODEPAGE;
    static ZolClEnvironmentVariable cvXDQNODE;
    static const std::string cvDBADMAuthority;
    static const std::string cvDATAACCESSAuthority;
    static EnablementStatus cvEnablementStatus;
    static bool cvTextSearchIsEnabled;
    /* Set by a worker's signal handler; while cvReturnOnSignal is set (the
     * index update commits the engine index) the handler records the
     * signal and returns instead of ending the process. */
    static std::atomic<bool> cvSignalReceived;
    static std::atomic<bool> cvReturnOnSignal;
};

static_assert(std::atomic<bool>::is_always_lock_free && sizeof(std::atomic<bool>) == 1,
              "the signal flags are lock-free single bytes");

#endif
