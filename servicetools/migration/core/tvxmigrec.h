/* TvxMigrationRecord: the record of one migration run against one database.
 *
 * It owns the connection (opened at construction with an empty user and
 * password, autocommit off), the run's error object, status and outcome
 * message, the migration log and the quiet flag. Elements and the driver
 * reach the run's state only through it.
 *
 * Construction: connect; open the log; write the first entry (start banner,
 * 937 with the database name, 938 with the server name). A failure leaves a
 * non-zero status and its text as the outcome message; nothing throws out.
 * Destruction: end banner (when a log is open), close, rollback, disconnect;
 * failures there are traced only.
 *
 * The log: <installation>/xdqext/xdqextm<database>.log, the file's own name
 * lower-cased by ASCII rules; opened "a+b", created 0600; the directory is
 * never created. An entry is the ctime line, the text, "\n" and "\n", written
 * in one write and flushed, so runs against one database append to one file
 * without a lock.
 *
 * Codes are 0 for success; the record's own failures are 1. */
#ifndef TVXMIGREC_H
#define TVXMIGREC_H

#include <cstdint>
#include <cstdio>
#include <string>

#include "tvxcli.h"
#include "tvxerror.h"

class TvxMigrationRecord {
public:
    explicit TvxMigrationRecord(const std::string& databaseName);
    TvxMigrationRecord(const TvxMigrationRecord&) = delete;
    TvxMigrationRecord& operator=(const TvxMigrationRecord&) = delete;

    /* The virtual operations in slot order. */
    virtual ~TvxMigrationRecord();
    /* "HELP LEVEL" into the log, and on the console unless quiet; a failure
     * goes into status, error and message. */
    virtual uint32_t reportLevel();
    virtual const std::string& getDatabaseName();
    virtual uint32_t getStatus();
    virtual TvxError& getError();
    /* The text becomes the error object's catalog text; no field is used. */
    virtual std::string& getMessage(const TvxError& error, std::string& text);
    virtual const std::string& getMessage();
    /* TvxAdministration::printMessage unless quiet. */
    virtual void printMessage(const std::string& text);
    virtual const std::string& getLogFileName();
    /* One entry; 0 and nothing written without an open log. 227 reason 15
     * (write) or 17 (flush) with the file name. */
    virtual uint32_t writeLog(const std::string& text, TvxError& error);
    virtual const std::string& getNewline();
    virtual std::string getStartBanner();
    virtual std::string getEndBanner();
    /* A catalog message with up to three inserts (each may be null). */
    virtual std::string composeMessage(uint32_t number, const std::string* insert1,
                                       const std::string* insert2, const std::string* insert3);
    virtual TvxCLIConnection& getConnection();
    virtual uint32_t setStatus(uint32_t status);
    /* Null changes nothing. */
    virtual const std::string& setMessage(const std::string* text);
    virtual const std::string& setMessage(const TvxError* error);
    /* The text alone on an empty message, else "\n" and the text. */
    virtual const std::string& appendMessage(const std::string& text);
    virtual TvxError& setError(const TvxError& error);
    virtual bool setQuiet();
    virtual bool isQuiet();
    virtual FILE* getLogFile();
    /* 0 at once when a log is open; the installation path's failure, or 112
     * reason 7 with the file name. */
    virtual uint32_t openLogFile(TvxError& error);
    /* 0 without an open log; 223 reason 9 with the file name. */
    virtual uint32_t closeLogFile(TvxError& error);
    /* The output of "HELP LEVEL" run in this process; 0 and nothing changed
     * when either pointer is null. */
    virtual uint32_t getLevel(std::string* text, TvxError* error);
    virtual const std::string& getEmptyText();

protected:
    std::string ivDatabaseName;
    uint32_t ivStatus;
    std::string ivMessage;
    TvxError ivError;
    TvxCLIConnection ivConnection;
    std::string ivLogFileName;
    FILE* ivLogFile;
    bool ivQuiet;
};

/* Test seam: opens the log stream of the name given ("a+b", created 0600);
 * returns null with errno set when it cannot. */
extern FILE* (*tvxMigrationLogOpener)(const std::string& name);

#endif
