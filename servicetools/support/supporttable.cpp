#include "supporttable.h"

#include <algorithm>
#include <cstring>

SupportTableLayout::SupportTableLayout(const std::vector<Spec>& columns) {
    for (const Spec& spec : columns) {
        const int width = spec.fixedWidth > 0
                              ? spec.fixedWidth
                              : std::max(static_cast<int>(std::strlen(spec.heading)) + 2, spec.dataWidth);
        ivColumns.push_back({spec.heading, spec.dataWidth, width});
        ivWidths.push_back(width);
    }
}

void SupportTableLayout::writeHeadingLine(SupportReportFile& report) const {
    for (const Column& column : ivColumns) report.writeStringColumn(column.field(), column.heading.c_str());
    report.writeText("\n");
}

void SupportTableLayout::writeSeparatorLine(SupportReportFile& report) const {
    report.writeSeparatorLine(ivWidths.data(), static_cast<int16_t>(ivWidths.size()));
}

const SupportTableLayout& SupportTableLayout::indexNameLayout() {
    static const SupportTableLayout layout({{"INDEXNAME", 128}, {"INDEXIDENTIFIER", 128}, {"FORMAT", 30}});
    return layout;
}

const SupportTableLayout& SupportTableLayout::textIndexLayout() {
    static const SupportTableLayout layout({{"INDSCHEMA", 128},       {"INDNAME", 128},
                                            {"TABSCHEMA", 128},       {"TABNAME", 128},
                                            {"COLNAME", 128},         {"CCSID", 4},
                                            {"LANGUAGE", 5},          {"FUNCTIONSCHEMA", 128},
                                            {"FUNCTIONNAME", 128},    {"INDEXDIRECTORY", 256},
                                            {"WORKDIRECTORY", 256},   {"CACHEDIRECTORY", 256},
                                            {"UPDATEFREQUENCY", 300}, {"UPDATEMINIMUM", 4},
                                            {"EVENTVIEWSCHEMA", 128}, {"EVENTVIEWNAME", 128},
                                            {"LOGVIEWSCHEMA", 128},   {"LOGVIEWNAME", 128},
                                            {"COMMITCOUNT", 4},       {"NUMBER_DOCS", 4},
                                            {"REORG_SUGGESTED", 4},   {"REORGAUTOMATIC", 4},
                                            {"RECREATEONUPDATE", 4},  {"CREATIONTIME", 29},
                                            {"UPDATETIME", 29},       {"PERSISTENTCACHE", 4},
                                            {"MAXIMUMCACHESIZE", 4},  {"PCTFREE", 4}});
    return layout;
}

const SupportTableLayout& SupportTableLayout::indexFormatLayout() {
    // "MODELNNAME" is the report's spelling; DEFAULT's width is fixed below
    // its heading's length.
    static const SupportTableLayout layout({{"INDSCHEMA", 128},
                                            {"INDNAME", 128},
                                            {"FORMAT", 30},
                                            {"MODELNNAME", 30},
                                            {"MODELFILE", 256},
                                            {"MODELCCSID", 4},
                                            {"DEFAULT", 0, 4}});
    return layout;
}

const SupportTableLayout& SupportTableLayout::indexConfigurationLayout() {
    static const SupportTableLayout layout(
        {{"INDSCHEMA", 128}, {"INDNAME", 128}, {"PARAMETER", 30}, {"VALUE", 512}});
    return layout;
}

const SupportTableLayout& SupportTableLayout::tableDescriptionLayout() {
    static const SupportTableLayout layout({{"TYPE", 128}, {"COLUMNNAME", 640}});
    return layout;
}

const SupportTableLayout& SupportTableLayout::eventViewLayout() {
    static const SupportTableLayout layout(
        {{"OPERATION", 4}, {"TIME", 29}, {"SEVERITY", 29}, {"MESSAGE", 1024}, {"PARTITION", 4}, {"PK01", 4}});
    return layout;
}
