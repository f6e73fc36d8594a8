/* The report's fixed-width tables: the six column layouts and the writers
 * of one value, a heading line and a separator line.
 *
 * A column has a heading and a data width n (a text's value object length,
 * 4 for an integer, 29 for a timestamp); its width w is the larger of the
 * heading's length + 2 and n, unless the layout fixes it; its field in a
 * line is w + 1 characters, the value left-justified and padded with
 * blanks. A value longer than its field is written whole.
 *
 * The writers of one value are the report file's (supreport.h): each is
 * one open-write-close of the report, so command output appended between
 * two writes lands in place. */
#ifndef SUPPORTTABLE_H
#define SUPPORTTABLE_H

#include <string>
#include <vector>

#include "supreport.h"

class SupportTableLayout {
public:
    struct Column {
        std::string heading;
        int dataWidth;
        int width;
        int field() const { return width + 1; }
    };
    /* A column's heading and data width; a fixed width of 0 or less means
     * the computed one. */
    struct Spec {
        const char* heading;
        int dataWidth;
        int fixedWidth = 0;
    };

    explicit SupportTableLayout(const std::vector<Spec>& columns);

    const std::vector<Column>& columns() const { return ivColumns; }
    const std::vector<int>& widths() const { return ivWidths; }
    /* The field of column k, counted from 0. */
    int field(size_t k) const { return ivColumns.at(k).field(); }

    /* Every heading at its field, then "\n". */
    void writeHeadingLine(SupportReportFile& report) const;
    /* w dashes and a blank per column, then "\n". */
    void writeSeparatorLine(SupportReportFile& report) const;

    /* The six layouts, computed once. */
    static const SupportTableLayout& indexNameLayout();
    static const SupportTableLayout& textIndexLayout();
    static const SupportTableLayout& indexFormatLayout();
    static const SupportTableLayout& indexConfigurationLayout();
    static const SupportTableLayout& tableDescriptionLayout();
    static const SupportTableLayout& eventViewLayout();

private:
    std::vector<Column> ivColumns;
    std::vector<int> ivWidths;
};

#endif
