/* TvxMigrationVersion950: the version step from release "KQV V9.5.0", and
 * the base of every older step.
 *
 * A step keeps no state of its own: the record and the successor are the
 * element's. Its responsibility test claims the database when the
 * installed label is its own, or when the label is already the target and
 * one of the sixteen product routines is missing, fenced or not threadsafe
 * (a repair of a run that left them so). Every path of the test past the
 * status query ends with one commit; a failure goes into the record.
 *
 * The migrate frame (runMigration) is the same for every step: begin,
 * print, stop the instance services, the step's own actions, the defaults
 * repair with the target label, then commit, or roll back after any
 * failure but that of the commit. The first failure ends the list. The
 * outcome goes into the record unless it already holds a failure with a
 * text. An exception anywhere gets neither commit nor rollback: the record
 * takes 103 reason 11 and the record's destructor undoes the unit of work.
 *
 * Own actions of this step, in order: updateTextIndexesCatalog and
 * recreateFunctionsAndViews (the routines' repair: all functions and views
 * made again when a routine is missing, else the ALTER of those still
 * fenced or not threadsafe).
 *
 * Catalog actions take the step's text (replaced, never appended to) and
 * error object and answer 0 for success; none commits or rolls back.
 * Without an argument, a record or a connection an action answers 1 and,
 * given an error object, sets 103 with its own reason (77, 22, 55, 44, 33,
 * 95) and the trace text "this object is not responsible" (95: none), traced;
 * outputs and text are then left as they were. */
#ifndef TVXMIG950_H
#define TVXMIG950_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tvxmigelem.h"

class TvxMigrationVersion950 : public TvxMigrationElement {
public:
    /* The sixteen routines of the product schema that must be not fenced
     * and threadsafe, in the order both passes walk them. */
    static constexpr std::size_t cvRoutineCount = 16;
    static constexpr const char* cvRoutineSpecificNames[cvRoutineCount] = {
        "TVX21", "TVX1A1", "TVX1B1", "TVX1C1", "TVXBE1", "TVXU1", "TVXU2",  "TVXU3",
        "TVXU4", "TVXU5",  "TVXU6",  "TVXU7",  "TVXU8",  "TVXU9", "TVX4D1", "TVX4D2"};

    /* "KQV V9.5.0", made on first use. */
    static const std::string& cvVersionLabel();

    /* The record may be null. */
    TvxMigrationVersion950(TvxMigrationRecord* record, TvxMigrationElement* successor);

    ~TvxMigrationVersion950() override;
    uint32_t migrate() override;
    bool isResponsible() override;
    const std::string& getLabel() override;
    /* The element's, unchanged. */
    uint32_t beginMigration(std::string* text, TvxError* error) override;
    /* The routines' repair; the count's failure ends it. After a full
     * re-creation the routines are counted again, and those a kept function
     * left to change are altered. */
    uint32_t recreateFunctionsAndViews(std::string* text, TvxError* error) override;
    /* The defaults table repaired, then the target label written unless
     * the repair failed; the text is the repair's or the write's message. */
    uint32_t writeInstalledVersion(std::string* text, TvxError* error) override;

    /* The element's drop of one function, with a function that other
     * objects depend on (42893, -478) kept: its failure is logged and the
     * error object reset. Every step's full re-creation drops through it. */
    uint32_t dropSpecificFunction(const std::string* schema, const std::string* name,
                                  TvxError* error) override;

    /* The text index catalog brought to this release: the five
     * auxiliary-log columns added one by one (a column there already,
     * 42710, -601 or -612, logged and passed over), the view
     * "XDQEXT"."TEXTINDEXES" dropped (one that is not there, 42704 or -204,
     * logged) and the installation's view script run. The text is the
     * message of the last failure passed over, but after a failure (and
     * where none was passed over) the error object's.
     * Without its arguments, a record or a connection: 1, nothing set. */
    virtual uint32_t updateTextIndexesCatalog(std::string* text, TvxError* error);
    /* Over the sixteen routines: those not found, and those found fenced or
     * not threadsafe. The first failing look-up ends the pass; the counters
     * then hold the rows before it. */
    virtual uint32_t countRoutinesToRepair(uint64_t* missing, uint64_t* toChange, TvxError* error);
    /* The count; `needed` (may be null) is whether either counter is not 0,
     * written after a failed pass too. */
    virtual uint32_t routinesNeedRepair(bool* needed, TvxError* error);
    /* The ALTER of every routine but those found not fenced and threadsafe
     * (so of a missing one too, which the host refuses); the first failure
     * ends the pass. The text is the error object's message. */
    virtual uint32_t alterRoutinesThreadsafe(std::string* text, TvxError* error);
    /* ALTER SPECIFIC FUNCTION "<schema>"."<name>" NOT FENCED THREADSAFE;
     * nothing tolerated. */
    virtual uint32_t alterSpecificFunction(const std::string* schema, const std::string* name,
                                           TvxError* error);
    /* The routine's row of "SYSCAT"."ROUTINES": found, and FENCED and
     * THREADSAFE beginning with "Y". No row, or a failing statement, reads
     * as not found, fenced, not threadsafe. */
    virtual uint32_t queryRoutineAttributes(const std::string* schema, const std::string* name, bool* found,
                                            bool* fenced, bool* threadsafe, TvxError* error);

protected:
    /* One own action of a step: its text and error object, 0 for success. */
    using Action = std::function<uint32_t(std::string* text, TvxError* error)>;

    /* The migrate frame over a step's own actions (see above); each older
     * step's migrate hands it its list and its function number, which an
     * exception's 103 carries. */
    uint32_t runMigration(const std::vector<Action>& ownActions, uint32_t functionNumber);

    /* The element's full re-creation of the functions and views (every
     * drop through dropSpecificFunction), then the routines counted again:
     * those a kept function left fenced or not threadsafe are altered, and
     * one still missing fails through the host's refusal of its ALTER. The
     * text is the error object's message. The older steps' re-creation. */
    uint32_t recreateAllFunctionsAndViews(std::string* text, TvxError* error);
};

#endif
