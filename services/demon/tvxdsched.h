/* The scheduler file "tvxdem.dat": the update schedule of an instance's
 * text indexes, read by the scheduler loop and rewritten, one index at a
 * time, when the service serves a "change" request.
 *
 * Single-byte text, lines ended by a line feed. Two lines per index, as the
 * service writes them:
 *   "#" + index identifier + channel name + database name           (key)
 *   minutes " " hours " * * " weekdays " " command line                (schedule)
 * The lists are the selected values in ascending order joined by ","; the
 * third and fourth fields are always "*"; weekday 0 is Sunday.
 *
 * The reader's rules: a line with a "#" anywhere is a comment; a line that
 * begins with a NUL ends the file. A field starts at the next digit or "*"
 * and ends at the next blank, which must be on the line; minutes, hours and
 * weekdays take at most 177, 69 and 14 characters; the items between ","
 * read as atoi reads them, cut to 16 bits, and a value out of range (or
 * "*") selects 0. The command runs from the first letter or digit after the
 * fifth field to the line's end. Lines are read whole up to 4095 bytes (the
 * longest the service writes, full lists and a 2048-character command, is
 * far shorter); a longer line, or a malformed one, is 222 (reason 1).
 *
 * The update frequency of a "change" request is "NONE" (exactly), which
 * removes the index's record, or "D(list) H(list) M(list)": weekdays 0-6,
 * hours 0-23, minutes 0-59, each list "*" or numbers separated by "," or
 * white space; white space may precede every element, letters are read in
 * either case, and nothing after M's ")" is read. */
#ifndef SERVICES_DEMON_TVXDSCHED_H
#define SERVICES_DEMON_TVXDSCHED_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include <string>

#include "tvxdimpl.h"
#include "tvxerror.h"

/* One start of a command: weekday * 1440 + hour * 60 + minute. The first
 * entry made from a file line owns its command line (a malloc'd string);
 * the line's other entries share it. */
struct TvxScheduleEntry {
    uint32_t minuteOfWeek;
    char* commandLine;
    int16_t owned;
};

/* The schedule table: zero-filled slots, of which the reader fills the
 * first entry count. The scheduler loop owns it and frees it. */
struct TvxScheduleTable {
    TvxScheduleEntry* ivEntries = nullptr;
    uint32_t ivCapacity = 0;

    /* Allocates capacity zero-filled slots (the table must be empty);
     * false when the memory is not there. */
    bool allocate(uint32_t capacity);
    /* more zero-filled slots behind the present ones; false (the table
     * unchanged) when the memory is not there. */
    bool grow(uint32_t more);
    /* Every slot zero again; the owned command lines freed. */
    void clear();
    /* clear, then the slots freed. */
    void release();
};

/* The values a schedule selects. */
struct TvxScheduleSets {
    bool minutes[60];
    bool hours[24];
    bool weekdays[7];
};

inline constexpr uint32_t kScheduleGrowth = 600;
inline constexpr uint32_t kMinutesPerDay = 1440;
inline constexpr size_t kScheduleLineMax = 4095;
/* A record of the rewrite is at most a key line and a schedule line. */
inline constexpr size_t kScheduleRecordBuffer = 2 * kScheduleLineMax + 1;

/* True when text holds a control character or a "#", which would end a
 * line of the file early or turn it into a comment: texts that the file
 * keeps (channel and database name, index identifier, command line) must
 * not. */
bool forgesScheduleLines(const std::string& text);

/* readScheduleRecord's results. */
enum TvxScheduleRecordResult : unsigned {
    kScheduleRecord = 0,
    kScheduleEnd = 2,
    kScheduleMissingArgument = 102,
    kScheduleLineTooLong = 222,
    kScheduleStreamError = 666,
};

/* Reads the scheduler file through the channel resource into the emptied
 * table, creating an empty file when there is none. Every selected
 * weekday, hour and minute of a line gives an entry; the table grows by
 * 600 slots while fewer than 60 are free. 0, or 1: 112 (3) the file does not
 * open, 222 (1) a line, 111 (1) the read, 105 (2) no memory, 223 (1) the
 * close. */
unsigned readSchedulerFile(TvxDemonResource& channel, TvxScheduleTable& table, uint32_t& entryCount,
                           TvxError& error);

/* Parses one schedule line (up to its line feed or NUL) into sets (cleared
 * first) and a newly allocated command line that the caller frees. 0, or 1:
 * 222 (reason 1) with the scheduler file name, logged; 105 (reason 3). */
unsigned parseScheduleLine(const char* line, TvxScheduleSets& sets, char*& commandLine, TvxError& error);

/* Parses an update frequency (not "NONE") into sets. 0, or 1 with 221
 * (reason 1) and the whole text, traced. */
unsigned parseUpdateFrequency(const std::string& frequency, TvxScheduleSets& sets, TvxError& error);

/* The first five fields of a schedule line, each followed by a blank. 0. */
unsigned formatScheduleFields(const TvxScheduleSets& sets, std::string& text);

/* The key line of an index: "#" + identifier + channel + database + LF. 0. */
unsigned buildScheduleKey(const std::string& channelName, const std::string& databaseName,
                          const std::string& indexIdentifier, std::string& key);

/* Reads the next record of the rewrite into buffer (length: its size in,
 * the record's bytes out): a key line with the line that follows it, which
 * is keyed (keyed set to the buffer); a key line alone, when a key line or
 * the end follows; or any other line alone (keyed null). A line longer
 * than kScheduleLineMax, or than the buffer can take, is refused. */
unsigned readScheduleRecord(FILE* stream, char* buffer, size_t& length, char*& keyed);

/* Replaces the index's record in the scheduler file: the file copied to
 * "tvxdem.tmp" without the index's key and schedule lines, the new record
 * (unless the frequency is "NONE") appended at the end, and the copy put in
 * the file's place. A text that would forge or hide lines (a control
 * character or "#" in the channel name, database name, index identifier or
 * command line) is refused before any file is touched: 103 (reason 7), the
 * field's name as trace data, traced. 0, or the failure: 221 (1) the
 * frequency, 112 (3) an open, 111 (1) or 222 (1) the read, 227 (2) a copied
 * and 227 (1) the new record's write, 223 (1) a close, 224 (1) the move. */
unsigned updateSchedulerEntry(const std::string& channelName, const std::string& databaseName,
                              const std::string& indexIdentifier, const std::string& updateFrequency,
                              const std::string& commandLine, TvxError& error);

#endif
