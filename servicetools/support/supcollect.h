/* SupportCollector: the state of one run of xdqextsupport.
 *
 * The constructor does the start-up work: it makes the run's private
 * temporary directory, runs the four start-up commands into their files
 * there, takes the arguments, runs the lock listing and creates the report.
 * Then `main` calls the collection steps, one member each, in the fixed
 * order of the sequence (supmain.h).
 *
 * Temporary files: `ver`, `chkdsk`, `dblevel`, `textversion` and `alllocks`
 * (one flag each: the command that writes it has run) and `control` (the
 * cache-status step's own) lie in a directory made by mkdtemp (0700) under
 * TMPDIR, else /tmp, never in the working directory. The step that copies a
 * file into the report deletes it and clears its flag; the destructor
 * removes the directory with whatever is left in it, so no exit leaves one.
 *
 * Early ends: the constructor and the checks (connection, enablement, table,
 * column) print their message, delete the temporary files present and throw
 * `EarlyEnd`; `supportMain` answers it with exit code 1. No later step ends
 * the run: a failure there leaves a gap in the report.
 *
 * Values from the command line enter SQL only as parameters or as a table
 * reference of a checked form, and commands only as single arguments of a
 * checked form (supnames.h). */
#ifndef SUPCOLLECT_H
#define SUPCOLLECT_H

#include <ctime>
#include <memory>
#include <string>

#include "supreport.h"
#include "suprunner.h"
#include "tvxcli.h"
#include "tvxerror.h"

class SupportCollector {
public:
    /* The way out of an early end. */
    struct EarlyEnd {};

    /* The temporary files that the constructor writes, in flag order. */
    enum TemporaryFile { VER, CHKDSK, DBLEVEL, TEXTVERSION, ALLLOCKS, TEMPORARY_FILES };

    /* The program's own argument count and vector; commands go through
     * `runner`, which must outlive the collector. */
    SupportCollector(int argc, char** argv, SupportCommandRunner& runner);
    SupportCollector(const SupportCollector&) = delete;
    SupportCollector& operator=(const SupportCollector&) = delete;

    /* Connection and checks; each may end the run. */
    void connect();
    void checkDatabaseEnabled();
    void checkTable();
    void checkColumn();
    /* The sections "Current date and time" and "Submitted parameters:". */
    void collectTimeAndParameters();

    /* Host and operating-system information. */
    void collectOperatingSystem();
    void collectHostLevel();
    void collectProductLevel();
    void collectFreeDiskSpace();
    /* The sections of the database manager configuration and of the
     * database's configuration (supconfig.h). */
    void collectManagerConfiguration();
    void collectDatabaseConfiguration();
    void collectCacheStatus();
    void collectLocks();
    void collectClientConfiguration();
    void collectLockManagerConfiguration();
    void collectInstallationFiles();

    /* The catalog and log-table dumps (supportdump.cpp): the catalog views,
     * then the description, row count and event view rows of every indexed
     * table and index. */
    void collectIndexNames();
    void collectTextIndexes();
    void collectIndexFormats();
    void collectIndexConfiguration();
    void collectTableDescriptions();
    void collectRowCounts();
    void collectEventViews();
    /* The ".ini" and ".mdx" file of every text index, whole: the files of
     * partition 0 ("NODE0000") below the index directory as stored. */
    void collectIndexConfigurationFiles();
    void collectModelFiles();

    /* Unlinks every temporary file whose flag is set, in flag order. */
    void deleteTemporaryFiles();

    /* "-l" was the first argument. */
    bool longListing() const { return ivLongListing; }
    /* Every write to the report so far succeeded. */
    bool reportComplete() const { return ivReportFile->complete(); }

    /* The line of a calendar time in Coordinated Universal Time:
     * "Www Mmm dd hh:mm:ss yyyy\n", the day right-aligned in two places,
     * English names whatever the locale. */
    static std::string timeLine(std::time_t time);

private:
    /* The run's private folder: made by mkdtemp (0700) under TMPDIR, else
     * /tmp, and removed with all it holds when the object goes, also when
     * the collector's constructor ends early. Empty when none could be
     * made; the commands then have nowhere to write. */
    class TemporaryDirectory {
    public:
        TemporaryDirectory();
        TemporaryDirectory(const TemporaryDirectory&) = delete;
        TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;
        ~TemporaryDirectory();
        const std::string& path() const { return ivPath; }

    private:
        std::string ivPath;
    };

    /* Prints the text, deletes the temporary files and throws EarlyEnd. */
    [[noreturn]] void endEarly(const std::string& consoleText);
    void say(const char* consoleLine);
    bool holdsError() const { return ivError.status() != TVX_ERROR_NONE; }
    /* The path of a temporary file; empty without the directory. */
    std::string temporaryPath(const char* name) const;
    /* One step of a start-up file: console line, frame, the file copied,
     * then deleted and its flag cleared. */
    void copyTemporaryFile(TemporaryFile file, const char* consoleLine, const char* title);
    /* The folder of xdqcli.ini and of the installation listing: XDQTEMPDIR,
     * else the host's installation path. */
    std::string clientFolder() const;

    std::string ivReportFileName;
    std::string ivDatabaseName;
    std::string ivUserName;
    std::string ivPassword;
    std::string ivTableName;
    std::string ivColumnName;
    TvxError ivError;
    std::unique_ptr<TvxCLIConnection> ivConnection;
    std::unique_ptr<SupportReportFile> ivReportFile;
    bool ivTemporaryPresent[TEMPORARY_FILES];

    SupportCommandRunner& ivRunner;
    TemporaryDirectory ivTemporaryDirectory;
    bool ivLongListing;
};

#endif
