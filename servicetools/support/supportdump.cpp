// The catalog and log-table dumps: the catalog views, then the tables and
// event views that the catalog names, written as the report's tables; and
// the configuration and model file of every text index, copied whole.
//
// A query that cannot be prepared or run, or a fetch that fails or warns
// (a value cut to its buffer), ends that table (in the steps over several
// tables, that table's part only) with the line "*** SQLSTATE sssss, SQL
// code n\n"; the error object is reset, so that the next table starts
// clean. A row whose fetch failed is not written. A NULL value is written
// as "-" at its column's field.
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "supcollect.h"
#include "supporttable.h"
#include "tvxtypeinfo.h"

namespace {

constexpr int kNameLength = 128;
constexpr int kCountField = 16;
constexpr int kIdentifierOffset = 5;  // the event view's name is "EVENT" + the index identifier
const char kNull[] = "-";

const char kTextIndexesQuery[] =
    "select indschema,indname,tabschema,tabname,colname,ccsid,language,functionschema,functionname,"
    "indexdirectory,workdirectory,cachedirectory,updatefrequency,updateminimum,eventviewschema,"
    "eventviewname,logviewschema,logviewname,commitcount,number_docs,reorg_suggested,reorgautomatic,"
    "recreateonupdate,creationtime,updatetime,persistentcache,maximumcachesize,pctfree "
    "from xdqext.textindexes";
const char kTablesQuery[] = "select tableschema,tablename from xdqext.textcolumns";
const char kEventViewsQuery[] = "select eventviewschema,eventviewname from xdqext.textcolumns";
const char kIndexFilesQuery[] = "select indexdirectory,eventviewname from xdqext.textcolumns";
constexpr int kDirectoryLength = 256;
// The sub-directory of partition 0, the only one whose files are copied.
const char kFirstPartition[] = "/NODE0000/";

std::string delimited(const std::string& name) {
    std::string text = "\"";
    for (char c : name) text += c == '"' ? std::string("\"\"") : std::string(1, c);
    return text + "\"";
}

std::string reference(const std::string& schema, const std::string& name) {
    return delimited(schema) + "." + delimited(name);
}

// The index identifier of an event view's name; empty for a name of five
// characters or fewer.
std::string indexIdentifier(const std::string& view) {
    return view.size() > kIdentifierOffset ? view.substr(kIdentifierOffset) : std::string();
}

// One output column of a select: its value object and how it is written.
class Value {
public:
    enum Kind { TEXT, INTEGER, TIMESTAMP };

    Value(Kind kind, int length, TvxError& error) : ivKind(kind) {
        if (kind == TEXT)
            ivData = std::make_unique<TvxCLIVarchar>(length, error);
        else if (kind == INTEGER)
            ivData = std::make_unique<TvxCLIInteger>(error);
        else
            ivData = std::make_unique<TvxCLITimeStamp>(error);
    }

    unsigned bind(TvxCLISelectRowFetch& select, TvxError& error) {
        return ivData->bindOutputColumn(&select, error);
    }
    bool isNull() const { return ivData->isNull(); }
    // The text as read; empty for a NULL.
    std::string text() const {
        if (ivKind != TEXT || isNull()) return std::string();
        return reinterpret_cast<const char*>(static_cast<const TvxCLIVarchar&>(*ivData).getValue());
    }
    int32_t integer() const { return static_cast<const TvxCLIInteger&>(*ivData).getValue(); }

    void write(SupportReportFile& report, int field) const {
        if (isNull()) {
            report.writeStringColumn(ivKind == TIMESTAMP ? kTimestampField : field, kNull);
        } else if (ivKind == TEXT) {
            report.writeStringColumn(field, text().c_str());
        } else if (ivKind == INTEGER) {
            report.writeIntegerColumn(field, integer());
        } else {
            const auto t = static_cast<const TvxCLITimeStamp&>(*ivData).getValue();
            report.writeTimestampColumn(t.year, t.month, t.day, t.hour, t.minute, t.second,
                                        static_cast<int>(t.fraction));
        }
    }

private:
    static constexpr int kTimestampField = 30;
    Kind ivKind;
    std::unique_ptr<TvxCLIDataType> ivData;
};

using Values = std::vector<std::unique_ptr<Value>>;

Values makeValues(const std::vector<std::pair<Value::Kind, int>>& kinds, TvxError& error) {
    Values values;
    for (const auto& [kind, length] : kinds) values.push_back(std::make_unique<Value>(kind, length, error));
    return values;
}

Values texts(std::initializer_list<int> lengths, TvxError& error) {
    std::vector<std::pair<Value::Kind, int>> kinds;
    for (int length : lengths) kinds.emplace_back(Value::TEXT, length);
    return makeValues(kinds, error);
}

// The failure line of the error object's current entry; the object is
// reset.
void writeFailure(SupportReportFile& report, TvxError& error) {
    const auto* state = reinterpret_cast<const char*>(error.XDQCLISQLState());
    report.writeText("*** SQLSTATE " + std::string(state, ::strnlen(state, 5)) + ", SQL code " +
                     std::to_string(error.XDQCLINativeError()) + "\n");
    error.reset();
}

// One select over bound values. A call that does not return 0 (a warning
// such as a value cut to its buffer included) ends the select; its entry
// stays in the error object until finish writes the failure line.
class Query {
public:
    Query(TvxCLIConnection& connection, const std::string& text, TvxError& error, SupportReportFile& report)
        : ivSelect(connection, text, error),
          ivError(error),
          ivReport(report),
          ivFailed(error.status() != TVX_ERROR_NONE) {}

    // Binds the values in order and executes; false after a failure.
    bool run(Values& values) {
        for (auto& value : values)
            if (!ivFailed && value->bind(ivSelect, ivError) != 0) ivFailed = true;
        if (!ivFailed && ivSelect.execute(ivError) != 0) ivFailed = true;
        return !ivFailed;
    }
    // True with a row; false at the end of the result and after a failure.
    bool next() {
        bool end = false;
        if (!ivFailed && ivSelect.fetch(&end, ivError) != 0) ivFailed = true;
        return !ivFailed && !end;
    }
    bool failed() const { return ivFailed; }
    // The failure line, when the query failed.
    void finish() {
        if (ivFailed) writeFailure(ivReport, ivError);
    }
    TvxCLISelectRowFetch& select() { return ivSelect; }

private:
    TvxCLISelectRowFetch ivSelect;
    TvxError& ivError;
    SupportReportFile& ivReport;
    bool ivFailed;
};

// Every value at its column's field.
void writePlainRow(SupportReportFile& report, const SupportTableLayout& layout, const Values& values) {
    for (size_t k = 0; k < values.size(); ++k) values[k]->write(report, layout.field(k));
}

// A result as a table: heading and separator lines before the first row,
// nothing for an empty result, then each row and its line end.
void dumpRows(TvxCLIConnection& connection, const std::string& text, Values& values,
              const SupportTableLayout& layout, TvxError& error, SupportReportFile& report,
              const std::function<void(const Values&)>& writeRow) {
    Query query(connection, text, error, report);
    if (query.run(values) && query.next()) {
        layout.writeHeadingLine(report);
        layout.writeSeparatorLine(report);
        do {
            writeRow(values);
            report.writeText("\n");
        } while (query.next());
    }
    query.finish();
}

// A catalog view's section: its frame and its rows.
void dumpCatalogView(TvxCLIConnection& connection, TvxError& error, SupportReportFile& report,
                     const std::string& title, const std::string& text, Values& values,
                     const SupportTableLayout& layout) {
    report.writeSectionHeader(title);
    dumpRows(connection, text, values, layout, error, report,
             [&](const Values& row) { writePlainRow(report, layout, row); });
}

// The dump for every schema and name that the query selects.
void forEachNamedObject(TvxCLIConnection& connection, TvxError& error, SupportReportFile& report,
                        const char* text,
                        const std::function<void(const std::string&, const std::string&)>& dump) {
    Values names = texts({kNameLength, kNameLength}, error);
    Query outer(connection, text, error, report);
    if (outer.run(names))
        while (outer.next()) dump(names[0]->text(), names[1]->text());
    outer.finish();
}

// For every text index: the heading that `writeHeading` makes of the path
// of its file with `extension`, then the file whole.
void copyIndexFiles(TvxCLIConnection& connection, TvxError& error, SupportReportFile& report,
                    const char* extension, const std::function<void(const std::string&)>& writeHeading) {
    Values values = texts({kDirectoryLength, kNameLength}, error);
    Query query(connection, kIndexFilesQuery, error, report);
    if (query.run(values))
        while (query.next()) {
            const std::string path =
                values[0]->text() + kFirstPartition + indexIdentifier(values[1]->text()) + extension;
            writeHeading(path);
            report.copyFile(path);
        }
    query.finish();
}

}  // namespace

void SupportCollector::collectIndexNames() {
    say("Get indexname and format from textcolumn...\n");
    ivError.reset();
    ivReportFile->writeSectionHeader("get indexname, indexidentifier, format from xdqext.textcolumns");
    const SupportTableLayout& layout = SupportTableLayout::indexNameLayout();
    Values values = texts({kNameLength, kNameLength, 30}, ivError);
    dumpRows(*ivConnection, "select indexname,eventviewname,format from XDQEXT.textcolumns", values, layout,
             ivError, *ivReportFile, [&](const Values& row) {
                 row[0]->write(*ivReportFile, layout.field(0));
                 ivReportFile->writeStringColumn(
                     layout.field(1), row[1]->isNull() ? kNull : indexIdentifier(row[1]->text()).c_str());
                 row[2]->write(*ivReportFile, layout.field(2));
             });
}

void SupportCollector::collectTextIndexes() {
    say("Get content of xdqext.textindexes...\n");
    ivError.reset();
    const Value::Kind t = Value::TEXT, i = Value::INTEGER, s = Value::TIMESTAMP;
    Values values = makeValues(
        {{t, 128}, {t, 128}, {t, 128}, {t, 128}, {t, 128}, {i, 0},   {t, 5},   {t, 128}, {t, 128}, {t, 256},
         {t, 256}, {t, 256}, {t, 300}, {i, 0},   {t, 128}, {t, 128}, {t, 128}, {t, 128}, {i, 0},   {i, 0},
         {i, 0},   {i, 0},   {i, 0},   {s, 0},   {s, 0},   {i, 0},   {i, 0},   {i, 0}},
        ivError);
    dumpCatalogView(*ivConnection, ivError, *ivReportFile, "content of xdqext.textindexes", kTextIndexesQuery,
                    values, SupportTableLayout::textIndexLayout());
}

void SupportCollector::collectIndexFormats() {
    say("Get content of xdqext.textindexformats...\n");
    ivError.reset();
    const Value::Kind t = Value::TEXT, i = Value::INTEGER;
    Values values = makeValues({{t, 128}, {t, 128}, {t, 30}, {t, 30}, {t, 256}, {i, 0}, {i, 0}}, ivError);
    dumpCatalogView(*ivConnection, ivError, *ivReportFile, "content of xdqext.textindexformats",
                    "select indschema,indname,format,modelname,modelfile,modelccsid,default from "
                    "xdqext.textindexformats",
                    values, SupportTableLayout::indexFormatLayout());
}

void SupportCollector::collectIndexConfiguration() {
    say("Get content of xdqext.indexconfiguration...\n");
    ivError.reset();
    Values values = texts({kNameLength, kNameLength, 30, 512}, ivError);
    dumpCatalogView(*ivConnection, ivError, *ivReportFile, "content of xdqext.indexconfiguration",
                    "select indschema,indname,parameter,value from xdqext.indexconfiguration", values,
                    SupportTableLayout::indexConfigurationLayout());
}

void SupportCollector::collectTableDescriptions() {
    say("Get description of tables with indexes...\n");
    ivError.reset();
    ivReportFile->writeSectionHeader("describe on tables with indexes");
    const SupportTableLayout& layout = SupportTableLayout::tableDescriptionLayout();
    TvxSQLTypeInfo info;
    forEachNamedObject(
        *ivConnection, ivError, *ivReportFile, kTablesQuery,
        [&](const std::string& schema, const std::string& table) {
            ivReportFile->writeText("\n\n" + schema + "." + table + ":\n");
            Values none;
            Query inner(*ivConnection, "SELECT * FROM " + reference(schema, table), ivError, *ivReportFile);
            const bool row = inner.run(none) && inner.next();
            if (inner.failed()) return inner.finish();
            if (row) {
                layout.writeHeadingLine(*ivReportFile);
                layout.writeSeparatorLine(*ivReportFile);
            }
            // The list ends at the first column that cannot be
            // described: after the last one, or at a type the
            // description does not know.
            for (int column = 1; inner.select().getTypeInfo(column, info, ivError) == 0; ++column) {
                ivReportFile->writeStringColumn(layout.field(0), info.ivTypeDefinition.c_str());
                ivReportFile->writeStringColumn(layout.field(1), info.ivColumnNameOrNumber.c_str());
                ivReportFile->writeText("\n");
            }
            ivError.reset();
        });
}

void SupportCollector::collectRowCounts() {
    say("Get number of rows of each table with indexes...\n");
    ivError.reset();
    ivReportFile->writeSectionHeader("number of rows of each table with indexes");
    Values count = makeValues({{Value::INTEGER, 0}}, ivError);
    forEachNamedObject(*ivConnection, ivError, *ivReportFile, kTablesQuery,
                       [&](const std::string& schema, const std::string& table) {
                           ivReportFile->writeText(schema + "." + table + ":\trows = ");
                           Query inner(*ivConnection, "SELECT COUNT(*) FROM " + reference(schema, table),
                                       ivError, *ivReportFile);
                           // Never the count of the table before.
                           if (inner.run(count) && inner.next() && !count[0]->isNull())
                               ivReportFile->writeIntegerColumn(kCountField, count[0]->integer());
                           else
                               ivReportFile->writeStringColumn(kCountField, "unknown");
                           ivReportFile->writeText("\n");
                           inner.finish();
                       });
}

void SupportCollector::collectEventViews() {
    say("Get contents of log-tables...\n");
    ivError.reset();
    ivReportFile->writeSectionHeader("content of log-table");
    const SupportTableLayout& layout = SupportTableLayout::eventViewLayout();
    const Value::Kind t = Value::TEXT, i = Value::INTEGER;
    // PK01 is read as text, so that a key of any type shows.
    Values values =
        makeValues({{i, 0}, {Value::TIMESTAMP, 0}, {i, 0}, {t, 1024}, {i, 0}, {t, 1024}}, ivError);
    forEachNamedObject(*ivConnection, ivError, *ivReportFile, kEventViewsQuery,
                       [&](const std::string& schema, const std::string& view) {
                           ivReportFile->writeText("\n" + schema + "." + view + ":\n\n");
                           dumpRows(*ivConnection,
                                    "SELECT \"OPERATION\", \"TIME\", \"SEVERITY\", \"MESSAGE\", "
                                    "\"PARTITION\", \"PK01\" FROM " +
                                        reference(schema, view),
                                    values, layout, ivError, *ivReportFile,
                                    [&](const Values& row) { writePlainRow(*ivReportFile, layout, row); });
                       });
}

void SupportCollector::collectIndexConfigurationFiles() {
    say("Get index configuration file ...\n");
    ivError.reset();
    ivReportFile->writeSectionHeader("Indexconfigurationfile");
    copyIndexFiles(*ivConnection, ivError, *ivReportFile, ".ini",
                   [&](const std::string& path) { ivReportFile->writeText("\n\n" + path + ":\n"); });
}

void SupportCollector::collectModelFiles() {
    say("Get contents of modelfiles...\n");
    ivError.reset();
    ivReportFile->writeSectionHeader("content of modelfile");
    copyIndexFiles(*ivConnection, ivError, *ivReportFile, ".mdx", [&](const std::string& path) {
        ivReportFile->writeText("\n" + path);
        ivReportFile->writeText(":\n\n");
    });
}
