/* What the version steps share below their classes: the one table of their
 * function numbers, the one way a name enters a statement, and the refusal
 * of an operation that lacks an argument, a record or a connection.
 *
 * Function numbers (component 0x1B00, the lower 16 bits of the probe
 * identifiers and the first insert of error 103): the version steps use
 * 0x456 to 0x47E, one per operation, beside the driver's and the core's
 * numbers (0x410 to 0x455 and 0x47F). */
#ifndef TVXMIGSTEP_H
#define TVXMIGSTEP_H

#include <cstdint>
#include <initializer_list>
#include <string>

#include "tvxmigname.h"

class TvxCLIConnection;
class TvxError;
class TvxMigrationElement;

namespace tvxmigstep {

enum FunctionNumber : uint32_t {
    kIsResponsible950 = 0x460,
    kMigrate950 = 0x461,
    kUpdateTextIndexesCatalog = 0x462,
    kRecreateFunctionsAndViews950 = 0x463,
    kWriteInstalledVersion950 = 0x464,
    kCountRoutinesToRepair = 0x465,
    kRoutinesNeedRepair = 0x466,
    kAlterRoutinesThreadsafe = 0x467,
    kAlterSpecificFunction = 0x468,
    kQueryRoutineAttributes = 0x469,
    kExecuteAddAuxLogColumns = 0x46A,
    kExecuteDropForeignKey = 0x46B,
    kExecuteCreateDeleteTrigger = 0x46C,
    kDropSpecificFunction950 = 0x46D,
    kMigrate910 = 0x46E,
    kWidenFunctionNameColumns = 0x46F,
    kMigrate822 = 0x470,
    kRecreateFunctionsAndViews822 = 0x471,
    kMigrate820 = 0x472,
    kDropTextColumnsForeignKey = 0x473,
    kCreateTextColumnsDeleteTrigger = 0x474,
    kMigrate810 = 0x475,
    kRecreateAdministrationProcedure = 0x476,
    kAddLocalControlSchemaColumn = 0x477,
    kDropDefaultsUniqueConstraint = 0x478,
    kAlterFormatsTable = 0x479,
    kCreateCatalogTables = 0x47A,
    kUpdateIndexInformation = 0x47B,
    kRestartTrackChanges = 0x47C,
    kLockTableExclusive = 0x47D,
    kRemoveCacheFiles = 0x47E,
    kExecuteAddLocalControlSchema = 0x456,
    kDropFormatsConstraints = 0x457,
    kReadNodeInformation = 0x458,
};

/* Every name of a step's statement, the constant ones too, is delimited
 * as the core delimits it. */
using tvxmig::delimited;
using tvxmig::qualified;

bool holdsError(const TvxError& error);

/* The catalog tables' script under the host's installation path:
 * "/xdqext/ddl/tvxctbl.ddl". */
const char* catalogTableScript();

/* One fixed statement of the catalog alterations: prepared always, executed
 * only when the error object then holds no error (else 1, the error traced
 * only). `executed` (may be null) tells a failing statement from one that
 * never ran. */
uint32_t runPrepared(TvxCLIConnection& connection, const std::string& text, TvxError& error,
                     bool* executed = nullptr);

/* A tolerated failure of a catalog action: when the current entry's
 * SQLSTATE (all five characters) is one of `states` or its host SQL code
 * one of `codes`, the text becomes the error's message, which goes to the
 * migration log with a scratch error object, the error object is reset and
 * the answer is true. Otherwise nothing changes. */
bool tolerate(TvxMigrationElement& step, TvxError& error, std::initializer_list<const char*> states,
              std::initializer_list<int32_t> codes, std::string& text);

/* A line of the migration log whose failure changes nothing. */
void logQuietly(TvxMigrationElement& step, const std::string& text);

/* The element has a record and the record a connection: what every
 * catalog action of a step works on. */
bool connected(TvxMigrationElement& element);

/* The refusal of an operation without an argument, a record or a
 * connection: given an error object, 103 with the operation's function
 * number and reason, with the trace text "this object is not responsible"
 * when asked, traced. Always 1. */
uint32_t refuse(TvxError* error, uint32_t functionNumber, uint64_t reason, bool withTraceText = true);

}  // namespace tvxmigstep

#endif
