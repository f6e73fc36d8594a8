// The report's six table layouts as the tests expect them: each column's
// heading and width, and the heading and separator lines they give.
#pragma once

#include <string>
#include <vector>

namespace suptest {

struct LayoutColumn {
    const char* heading;
    int width;
};
using Layout = std::vector<LayoutColumn>;

inline const Layout kIndexNames = {{"INDEXNAME", 128}, {"INDEXIDENTIFIER", 128}, {"FORMAT", 30}};
inline const Layout kTextIndexes = {{"INDSCHEMA", 128},       {"INDNAME", 128},
                                    {"TABSCHEMA", 128},       {"TABNAME", 128},
                                    {"COLNAME", 128},         {"CCSID", 7},
                                    {"LANGUAGE", 10},         {"FUNCTIONSCHEMA", 128},
                                    {"FUNCTIONNAME", 128},    {"INDEXDIRECTORY", 256},
                                    {"WORKDIRECTORY", 256},   {"CACHEDIRECTORY", 256},
                                    {"UPDATEFREQUENCY", 300}, {"UPDATEMINIMUM", 15},
                                    {"EVENTVIEWSCHEMA", 128}, {"EVENTVIEWNAME", 128},
                                    {"LOGVIEWSCHEMA", 128},   {"LOGVIEWNAME", 128},
                                    {"COMMITCOUNT", 13},      {"NUMBER_DOCS", 13},
                                    {"REORG_SUGGESTED", 17},  {"REORGAUTOMATIC", 16},
                                    {"RECREATEONUPDATE", 18}, {"CREATIONTIME", 29},
                                    {"UPDATETIME", 29},       {"PERSISTENTCACHE", 17},
                                    {"MAXIMUMCACHESIZE", 18}, {"PCTFREE", 9}};
inline const Layout kIndexFormats = {{"INDSCHEMA", 128}, {"INDNAME", 128},   {"FORMAT", 30},
                                     {"MODELNNAME", 30}, {"MODELFILE", 256}, {"MODELCCSID", 12},
                                     {"DEFAULT", 4}};
inline const Layout kIndexConfiguration = {
    {"INDSCHEMA", 128}, {"INDNAME", 128}, {"PARAMETER", 30}, {"VALUE", 512}};
inline const Layout kTableDescriptions = {{"TYPE", 128}, {"COLUMNNAME", 640}};
inline const Layout kEventViews = {{"OPERATION", 11}, {"TIME", 29},      {"SEVERITY", 29},
                                   {"MESSAGE", 1024}, {"PARTITION", 11}, {"PK01", 6}};

// The text in a field of `field` characters, padded with blanks.
inline std::string cell(const std::string& text, int field) {
    return text.size() >= static_cast<size_t>(field) ? text : text + std::string(field - text.size(), ' ');
}

// The heading line and the separator line of a layout.
inline std::string headingAndSeparator(const Layout& layout) {
    std::string heading, separator;
    for (const LayoutColumn& column : layout) {
        heading += cell(column.heading, column.width + 1);
        separator += std::string(column.width, '-') + " ";
    }
    return heading + "\n" + separator + "\n";
}

// A row line: each value at its column's field (a timestamp's value is its
// 30 characters).
inline std::string row(const Layout& layout, const std::vector<std::string>& values) {
    std::string line;
    for (size_t k = 0; k < values.size() && k < layout.size(); ++k)
        line += cell(values[k], layout[k].width + 1);
    return line + "\n";
}

}  // namespace suptest
