/* TvxMigrationElement: the abstract element of the migration chain, base of
 * the handler, the no-action element and every version step.
 *
 * An element holds the run's record and its successor, owning neither (both
 * may be null). It reaches the run's state only through the forwarding
 * operations below; without a record each answers its fallback (the empty
 * text, status 1, the default error object, 1 for a write, null for the
 * connection) and each setter changes nothing.
 *
 * The chain walk (findResponsible): no record: null, with 103 reason 55 to
 * the trace and the diagnostic log; a non-zero status: null without asking;
 * else this element when isResponsible answers true, else the successor's
 * answer while the status is still 0 and the successor is neither null nor
 * this element. A test that records a failure so stops the walk.
 *
 * Catch-all rule (recordException): status 1, a fresh 103 with the
 * operation's function number and reason (9 in constructors and
 * destructors, 11 elsewhere) and the trace text "exception has been caught",
 * traced, copied into the record, and its text as the outcome message;
 * nothing without a record.
 *
 * The virtual operations stand in declaration order; migrate and
 * isResponsible are the only pure ones. The step frame (from
 * prepareMigration to runCommand), the catalog change actions (from
 * recreateFunctionsAndViews to writeInstalledVersion) and
 * readInstalledVersion are the base behaviour a version step replaces or
 * calls. None of them commits or rolls back, except the frame's
 * beginMigration and the responsibility test, which end their read-only
 * work with one commit. */
#ifndef TVXMIGELEM_H
#define TVXMIGELEM_H

#include <cstdint>
#include <string>

class TvxAdministration;
class TvxCLIConnection;
class TvxError;
class TvxMigrationRecord;

class TvxMigrationElement {
public:
    explicit TvxMigrationElement(TvxMigrationRecord* record);
    TvxMigrationElement(TvxMigrationRecord* record, TvxMigrationElement* successor);
    TvxMigrationElement(const TvxMigrationElement&) = delete;
    TvxMigrationElement& operator=(const TvxMigrationElement&) = delete;

    virtual ~TvxMigrationElement();
    virtual TvxMigrationElement* findResponsible();
    /* 0 for success. */
    virtual uint32_t migrate() = 0;
    virtual bool isResponsible() = 0;
    virtual TvxMigrationRecord* getRecord();
    virtual TvxMigrationElement* getSuccessor();
    virtual const std::string& getDatabaseName();
    virtual uint32_t getStatus();
    virtual const TvxError& getError();
    /* The text becomes the error object's catalog text. */
    virtual std::string& getMessage(const TvxError& error, std::string& text);
    virtual const std::string& getMessage();
    /* Through the record: nothing when the run is quiet. */
    virtual void printMessage(const std::string& text);
    virtual const std::string& getLogFileName();
    virtual uint32_t writeLog(const std::string& text, TvxError& error);
    virtual const std::string& getNewline();
    virtual std::string getStartBanner();
    virtual std::string getEndBanner();
    virtual std::string composeMessage(uint32_t number, const std::string* insert1,
                                       const std::string* insert2, const std::string* insert3);
    virtual TvxCLIConnection* getConnection();
    virtual void setStatus(uint32_t status);
    virtual void setMessage(const std::string& text);
    /* Null changes nothing. */
    virtual void setMessage(const TvxError* error);
    virtual void appendMessage(const std::string& text);
    virtual void setError(const TvxError& error);
    /* The release this element migrates from: the target label here. */
    virtual const std::string& getLabel();

    /* Step frame (tvxmigframe.cpp). */
    virtual uint32_t prepareMigration(TvxError& error);
    virtual uint32_t beginMigration(std::string* text, TvxError* error);
    virtual uint32_t startInstance(std::string* text, TvxError* error);
    virtual uint32_t stopInstance(std::string* text, TvxError* error);
    virtual uint32_t runCommand(const std::string* command, std::string* message, TvxError* error);

    /* Catalog change actions (tvxmigact.cpp). */
    virtual uint32_t recreateFunctionsAndViews(std::string* text, TvxError* error);
    virtual uint32_t dropSchemaFunctions(std::string* text, TvxError* error);
    virtual uint32_t dropSpecificFunction(const std::string* schema, const std::string* name,
                                          TvxError* error);
    virtual uint32_t alterColumnType(const std::string* schema, const std::string* table,
                                     const std::string* column, const std::string* type, std::string* text,
                                     TvxError* error);
    virtual uint32_t addColumn(const std::string* schema, const std::string* table, const std::string* column,
                               const std::string* definition, std::string* text, TvxError* error);
    virtual uint32_t writeInstalledVersion(std::string* text, TvxError* error);

    virtual const std::string& getTargetLabel();
    /* The label of the VERSION row of the database defaults; an empty one,
     * or none, reads as the predecessor label (tvxmiglabel.cpp). */
    virtual uint32_t readInstalledVersion(std::string& label, TvxError& error);
    virtual const std::string& getEmptyText();
    virtual const std::string& getProductSchema();
    /* The schema the element works in: the product schema. */
    virtual const std::string& getSchema();
    virtual const std::string& getPredecessorLabel();
    virtual const TvxError& getDefaultError();

    /* For the version steps: the database is enabled (fully or in part) and
     * its installed label equals getLabel exactly. Always ends with a
     * commit; a failing query or read goes into the record (status, error,
     * message) and answers false. */
    bool checkResponsibility();

protected:
    /* The catch-all rule, for the operation of that function number. */
    void recordException(uint32_t functionNumber, uint64_t reason);
    /* The end of a responsibility test once the status query ran: one
     * commit, with a scratch error object after a failure (whose code `rc`
     * stays the outcome), else with `local` (its code the outcome); a
     * non-zero outcome goes into the record (status, `local`, its text).
     * `local` is reset. Returns the outcome. */
    uint32_t endResponsibilityTest(TvxCLIConnection& connection, uint32_t rc, TvxError& local);
    /* stopInstance and startInstance: the command, the code it ends with
     * when the services are stopped or running already, and the log entry
     * of message 928. */
    uint32_t runInstanceCommand(const char* command, uint32_t tolerated, std::string* text, TvxError* error);

    TvxMigrationRecord* ivRecord;
    TvxMigrationElement* ivSuccessor;
};

/* The label into the VERSION row of the database defaults. Where the table
 * has no such row, the row is inserted with the label and the TYPE the
 * built-in defaults give it. Nothing is committed. */
uint32_t writeVersionLabel(const std::string& label, TvxCLIConnection& connection, TvxError& error);

/* Test seam: runs the command of runCommand; the entry object's
 * executeCommand unless a test puts another function here. */
extern uint32_t (*tvxMigrationCommandExecutor)(TvxAdministration& administration);

#endif
