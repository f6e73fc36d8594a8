/* SupportReportFile: the report of one support run.
 *
 * The report is created once, exclusively and owner-only (it goes to outside
 * staff and may name tables and indexes); an existing file of that name is
 * never opened for writing. Every later write opens the file by name for
 * appending (never creating it again), writes and closes it, so the file is
 * held open by no one between two writes. A write that fails in any way
 * (open, write, close) is remembered: the run can then tell that the report
 * is incomplete.
 *
 * Layout: a frame is "\n\n" + 81 hyphens + "\n", the title, "\n" + 81
 * hyphens + "\n". The report opens with the header frame; every section is
 * a frame followed by its body, which has no line end of its own at its end
 * (the next frame closes it). */
#ifndef SUPREPORT_H
#define SUPREPORT_H

#include <cstdint>
#include <cstdio>
#include <string>

class SupportReportFile {
public:
    /* How the constructor found the name. */
    enum Creation { CREATED, EXISTED, NOT_CREATED };

    /* Creates the file and writes the header frame. The object refers to
     * `fileName` and keeps no copy: the string must outlive it. */
    explicit SupportReportFile(const std::string& fileName);
    SupportReportFile(const SupportReportFile&) = delete;
    SupportReportFile& operator=(const SupportReportFile&) = delete;

    void writeSectionHeader(const std::string& title);
    /* The text unchanged. */
    void writeText(const std::string& text);
    /* Command output: the named file in pieces of a 100-character buffer
     * (a line with its line end, or the next 99 characters of a longer
     * one); a piece that holds "percent" (exactly so) is left out. A file
     * that cannot be opened adds nothing. */
    void appendFile(const std::string& fileName);
    /* A file of the installation, whole and unfiltered; one that cannot be
     * opened adds nothing. */
    void copyFile(const std::string& fileName);

    /* The writers of the report's tables (supporttable.h), one write each;
     * a value longer than its field is written whole. */
    /* "%-*s": the text padded with blanks to the field. */
    void writeStringColumn(int field, const char* text);
    /* "%-*i": the value in decimal padded with blanks to the field. */
    void writeIntegerColumn(int field, int32_t value);
    /* "%4i-%2i-%2i-%2i.%2i.%2i.%09i ": 30 characters for a timestamp of
     * four digits, the fraction in nanoseconds with its leading zeros. */
    void writeTimestampColumn(int year, int month, int day, int hour, int minute, int second, int fraction);
    /* For each column as many "-" as its width (none for 0 or less) and one
     * blank, then "\n"; a count of 0 or less writes only "\n". */
    void writeSeparatorLine(const int* widths, int16_t count);

    Creation creation() const { return ivCreation; }
    /* False once any write has failed. */
    bool complete() const { return !ivWriteFailed; }

private:
    /* The stream for one write; false (and the failure remembered) when the
     * report cannot be opened. */
    bool open();
    void put(const char* bytes, size_t length);
    void close();

    std::FILE* ivStream;
    const std::string& ivFileName;
    Creation ivCreation;
    bool ivWriteFailed;
};

#endif
