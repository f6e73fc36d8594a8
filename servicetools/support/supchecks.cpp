// The connection, the checks of database, table and column, and the time
// and parameters of the run.
#include <cstring>
#include <ctime>

#include "supcollect.h"
#include "supnames.h"

namespace {

const char kEnabledQuery[] = "select * from XDQEXT.TEXTCOLUMNS fetch first 1 rows only";
const char kColumnQuery[] = "SELECT COLUMNNAME FROM XDQEXT.TTEXTCOLUMNS WHERE TABLENAME = ?";
const char kNotABaseTable[] = "The provided table name is not a base table in the database.\n";
// Size of both the bound table name and the fetched column name in checkColumn.
constexpr int32_t kNameLength = 128;

// Folds a to z only and ignores the locale, so "comment" equals "COMMENT" while bytes outside that
// range must match exactly.
bool equalIgnoringAsciiCase(const char* a, const std::string& b) {
    const size_t length = std::strlen(a);
    if (length != b.size()) return false;
    for (size_t i = 0; i < length; ++i) {
        const auto fold = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
        if (fold(a[i]) != fold(b[i])) return false;
    }
    return true;
}

}  // namespace

void SupportCollector::connect() {
    say("\rTry to connect to the database...\n");
    // A name that fails the alias check never reaches the connection class; ivConnection stays
    // null and the test below ends the run with the same message as a failed connection.
    if (supportIsDatabaseAlias(ivDatabaseName))
        ivConnection = std::make_unique<TvxCLIConnection>(ivDatabaseName, ivUserName, ivPassword, ivError);
    if (!ivConnection || holdsError()) endEarly("Could not connect to database " + ivDatabaseName + ".\n");
}

void SupportCollector::checkDatabaseEnabled() {
    say("Check if database is enabled for text...\n");
    // The statement is constructed but not executed: an error left by its construction is already
    // the answer, and no row is needed.
    TvxCLIOtherStmt probe(*ivConnection, kEnabledQuery, ivError);
    if (holdsError()) endEarly("The database is currently not enabled for text.\n");
}

void SupportCollector::checkTable() {
    // The table is an optional argument; an empty name means it was not given, and the check
    // passes silently.
    if (ivTableName.empty()) return;
    say("Check if table name exist...\n");
    SupportTableName table;
    if (!supportParseTableName(ivTableName, table)) endEarly(kNotABaseTable);
    TvxCLIOtherStmt query(*ivConnection, supportFirstRowQuery(table), ivError);
    // The order matters: the query runs only if its construction left no error, and the last test
    // catches an error stored although execute returned 0.
    if (holdsError() || query.execute(ivError) != 0 || holdsError()) endEarly(kNotABaseTable);
}

void SupportCollector::checkColumn() {
    if (ivColumnName.empty()) return;
    say("Check if the column is valid...\n");
    // The table check has passed: the name parses.
    SupportTableName table;
    supportParseTableName(ivTableName, table);
    // Both buffers are declared before the statement bound to them, so they are destroyed after
    // it.
    TvxCLIVarchar tablePart(kNameLength, ivError);
    TvxCLIVarchar columnName(kNameLength, ivError);
    TvxCLISelectRowFetch select(*ivConnection, kColumnQuery, ivError);
    // The name goes in as a parameter value, never as part of the SQL text.
    tablePart.setRawValue(table.name.data(), static_cast<int32_t>(table.name.size()), ivError);
    tablePart.bindInputParm(&select, ivError);
    columnName.bindOutputColumn(&select, ivError);
    select.execute(ivError);
    bool found = false;
    bool end = false;
    // A fetch that fails ends the rows as their end does.
    while (!found && select.fetch(&end, ivError) == 0 && !end)
        found = equalIgnoringAsciiCase(reinterpret_cast<const char*>(columnName.getValue()), ivColumnName);
    // Reached without a match when the rows ran out, when a fetch failed or when there were no
    // rows.
    if (!found) endEarly("QMW0729N The provided column does not exist.\n");
}

std::string SupportCollector::timeLine(std::time_t time) {
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    struct tm utc;
    // gmtime_r gives null when the year does not fit its field; the section then holds just an
    // empty line.
    if (::gmtime_r(&time, &utc) == nullptr) return "\n";
    char line[64];
    // Time 0 gives "Thu Jan  1 00:00:00 1970": weekday 4 and month 0 index the tables, and tm_year
    // 70 has 1900 added.
    std::snprintf(line, sizeof line, "%s %s %2d %02d:%02d:%02d %04d\n", kDays[utc.tm_wday],
                  kMonths[utc.tm_mon], utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, utc.tm_year + 1900);
    return line;
}

void SupportCollector::collectTimeAndParameters() {
    say("Get Time and submitted parameters...\n");
    ivReportFile->writeSectionHeader("Current date and time");
    ivReportFile->writeText(timeLine(std::time(nullptr)));
    // Optional arguments appear only when given. The user name and password members are left out
    // of the report.
    std::string parameters = "database name:\t " + ivDatabaseName;
    if (!ivTableName.empty()) parameters += "\ntable name:\t" + ivTableName;
    if (!ivColumnName.empty()) parameters += "\ntext column:\t" + ivColumnName;
    ivReportFile->writeSectionHeader("Submitted parameters:");
    ivReportFile->writeText(parameters);
}
