#include "supporttable.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// The formatted text, however long.
std::string formatted(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    va_list again;
    va_copy(again, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, arguments);
    va_end(arguments);
    std::string text;
    if (length > 0) {
        text.resize(static_cast<size_t>(length) + 1);
        std::vsnprintf(text.data(), text.size(), format, again);
        text.resize(static_cast<size_t>(length));
    }
    va_end(again);
    return text;
}

}  // namespace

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
    for (const Column& column : ivColumns) writeStringColumn(report, column.field(), column.heading.c_str());
    report.writeText("\n");
}

void SupportTableLayout::writeSeparatorLine(SupportReportFile& report) const {
    ::writeSeparatorLine(report, ivWidths.data(), static_cast<int16_t>(ivWidths.size()));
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

void writeStringColumn(SupportReportFile& report, int field, const char* text) {
    report.writeText(formatted("%-*s", field, text));
}

void writeIntegerColumn(SupportReportFile& report, int field, int32_t value) {
    report.writeText(formatted("%-*i", field, static_cast<int>(value)));
}

void writeTimestampColumn(SupportReportFile& report, int year, int month, int day, int hour, int minute,
                          int second, int fraction) {
    report.writeText(
        formatted("%4i-%2i-%2i-%2i.%2i.%2i.%09i ", year, month, day, hour, minute, second, fraction));
}

void writeSeparatorLine(SupportReportFile& report, const int* widths, int16_t count) {
    std::string line;
    for (int16_t k = 0; k < count; ++k) line.append(static_cast<size_t>(std::max(widths[k], 0)), '-') += ' ';
    report.writeText(line + "\n");
}
