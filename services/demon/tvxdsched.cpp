// The scheduler file: the schedule table, the reader, the schedule line and
// the update frequency, and the rewrite of one index's record.
#include "tvxdsched.h"

#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "tvxdfail.h"

using namespace tvxdemon;

namespace {

constexpr unsigned kMinuteCount = 60;
constexpr unsigned kHourCount = 24;
constexpr unsigned kWeekdayCount = 7;

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isAlnum(char c) { return isDigit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
// White space and upper case of the C locale, whatever the process's is.
bool isSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

void clearSets(TvxScheduleSets& sets) { memset(&sets, 0, sizeof sets); }

// ---- Lines

enum class LineRead { Line, Last, End, TooLong, Failed };

// Reads one line, its line feed included, of at most limit bytes into out
// (not terminated). Last: the file ends without a line feed.
LineRead readLine(FILE* stream, char* out, size_t limit, size_t& length) {
    length = 0;
    for (;;) {
        const int c = getc(stream);
        if (c == EOF) {
            if (ferror(stream)) return LineRead::Failed;
            return length == 0 ? LineRead::End : LineRead::Last;
        }
        if (length == limit) {
            ungetc(c, stream);
            return LineRead::TooLong;
        }
        out[length++] = static_cast<char>(c);
        if (c == '\n') return LineRead::Line;
    }
}

std::string schedulerFileName() {
    std::string name;
    TvxError scratch;
    TvxDemonResource::buildSchedulerFileName(&name, &scratch);
    return name;
}

// The rest of a line that did not fit: Line when its line feed was read,
// End when the file ended, Failed on a stream error.
LineRead skipLine(FILE* stream) {
    for (;;) {
        const int c = getc(stream);
        if (c == '\n') return LineRead::Line;
        if (c == EOF) return ferror(stream) ? LineRead::Failed : LineRead::End;
    }
}

constexpr int kMalformedLine = 222;

unsigned malformedLine(TvxError& error, uint64_t probe) {
    return failed(error, kMalformedLine, probe, 1, Written::Logged, {schedulerFileName().c_str()});
}

// ---- Schedule lines

// Selects the value of every item of a field: cut to width - 1
// characters, split at ",", each item read as atoi reads it and taken as
// 16 bits; a value not below count selects 0.
void selectItems(const char* field, size_t length, size_t width, bool* set, unsigned count) {
    length = std::min(length, width - 1);
    for (size_t start = 0; start < length;) {
        size_t end = start;
        while (end < length && field[end] != ',') ++end;
        if (end > start) {
            const std::string text(field + start, end - start);
            const uint16_t value = static_cast<uint16_t>(atoi(text.c_str()));
            set[value < count ? value : 0] = true;
        }
        start = end + 1;
    }
}

// ---- Update frequencies

class FrequencyScanner {
public:
    explicit FrequencyScanner(const std::string& text) : ivText(text) {}

    // letter "(" list ")", the list's values selected in set.
    bool group(char letter, bool* set, unsigned count) {
        if (!take(letter) || !take('(')) return false;
        if (take('*')) {
            std::fill(set, set + count, true);
            return take(')');
        }
        for (;;) {
            skipSpace();
            unsigned value = 0;
            if (!number(value) || value >= count) return false;
            set[value] = true;
            skipSpace();
            if (take(')')) return true;
            if (take(',')) continue;
            if (ivPosition < ivText.size() && isDigit(ivText[ivPosition])) continue;
            return false;
        }
    }

private:
    void skipSpace() {
        while (ivPosition < ivText.size() && isSpace(ivText[ivPosition])) ++ivPosition;
    }
    bool take(char wanted) {
        skipSpace();
        if (ivPosition >= ivText.size() || upper(ivText[ivPosition]) != wanted) return false;
        ++ivPosition;
        return true;
    }
    // Decimal digits; a value past every range stops growing.
    bool number(unsigned& value) {
        const size_t start = ivPosition;
        while (ivPosition < ivText.size() && isDigit(ivText[ivPosition])) {
            if (value < 1000) value = value * 10 + static_cast<unsigned>(ivText[ivPosition] - '0');
            ++ivPosition;
        }
        return ivPosition > start;
    }

    const std::string& ivText;
    size_t ivPosition = 0;
};

void appendList(const bool* set, unsigned count, std::string& text) {
    bool first = true;
    for (unsigned value = 0; value < count; ++value) {
        if (!set[value]) continue;
        if (!first) text += ',';
        text += std::to_string(value);
        first = false;
    }
}

// ---- The rewrite

// Ends a failed rewrite: both streams closed, the temporary file removed;
// the caller's error object keeps the failure.
void abandonRewrite(TvxDemonResource& resource) {
    TvxError scratch;
    if (resource.ivSchedulerFile != nullptr) resource.closeSchedulerFile(scratch);
    if (resource.ivTempFile != nullptr) resource.closeTempFile(scratch);
    resource.deleteTempFile(scratch);
}

unsigned refuseForgedText(const std::string& channelName, const std::string& databaseName,
                          const std::string& indexIdentifier, const std::string& commandLine,
                          TvxError& error) {
    const struct {
        const std::string& text;
        const char* field;
    } kept[] = {{channelName, "channel name"},
                {databaseName, "database name"},
                {indexIdentifier, "index identifier"},
                {commandLine, "command line"}};
    for (const auto& k : kept) {
        if (!forgesScheduleLines(k.text)) continue;
        error.setTvxError(103, kUpdateSchedulerEntry, 7);
        error.addTrace(k.field);
        error.trace(false);
        return 1;
    }
    return 0;
}

// A schedule line that the reader could not read back: a command without a
// letter or digit (the reader finds no command), or a line longer than it
// reads. Refused as a text of the request that cannot be kept (103, 7).
unsigned refuseUnusableCommand(const std::string& fields, const std::string& commandLine, TvxError& error) {
    const bool command = std::any_of(commandLine.begin(), commandLine.end(), isAlnum);
    if (command && fields.size() + commandLine.size() + 1 <= kScheduleLineMax) return 0;
    error.setTvxError(103, kUpdateSchedulerEntry, 7);
    error.addTrace("command line");
    error.trace(false);
    return 1;
}

// Copies every record but the index's own to the temporary file; true when
// the copy ended on a line feed (or copied nothing).
unsigned copyOtherRecords(TvxDemonResource& resource, const std::string& key, bool& endsWithLineFeed,
                          TvxError& error) {
    std::vector<char> buffer(kScheduleRecordBuffer);
    endsWithLineFeed = true;
    for (;;) {
        size_t length = buffer.size();
        char* keyed = nullptr;
        const unsigned read = readScheduleRecord(resource.ivSchedulerFile, buffer.data(), length, keyed);
        if (read == kScheduleEnd) return 0;
        if (read == kScheduleLineTooLong) return malformedLine(error, kUpdateSchedulerEntry);
        if (read != kScheduleRecord)
            return failed(error, 111, kUpdateSchedulerEntry, 1, Written::Traced,
                          {resource.ivSchedulerFileName.c_str()});
        if (keyed != nullptr && length >= key.size() && memcmp(keyed, key.data(), key.size()) == 0) continue;
        if (fwrite(buffer.data(), 1, length, resource.ivTempFile) != length)
            return failed(error, 227, kUpdateSchedulerEntry, 2, Written::Traced,
                          {resource.ivTempFileName.c_str()});
        endsWithLineFeed = buffer[length - 1] == '\n';
    }
}

}  // namespace

// ---- The table

bool TvxScheduleTable::allocate(uint32_t capacity) {
    ivEntries = static_cast<TvxScheduleEntry*>(calloc(capacity, sizeof(TvxScheduleEntry)));
    ivCapacity = ivEntries != nullptr ? capacity : 0;
    return ivEntries != nullptr;
}

bool TvxScheduleTable::grow(uint32_t more) {
    if (more > UINT32_MAX - ivCapacity) return false;
    auto* larger = static_cast<TvxScheduleEntry*>(calloc(ivCapacity + more, sizeof(TvxScheduleEntry)));
    if (larger == nullptr) return false;
    if (ivCapacity != 0) memcpy(larger, ivEntries, ivCapacity * sizeof(TvxScheduleEntry));
    free(ivEntries);
    ivEntries = larger;
    ivCapacity += more;
    return true;
}

void TvxScheduleTable::clear() {
    for (uint32_t i = 0; i < ivCapacity; ++i) {
        TvxScheduleEntry& e = ivEntries[i];
        if (e.owned) free(e.commandLine);
        e = TvxScheduleEntry{};
    }
}

void TvxScheduleTable::release() {
    clear();
    free(ivEntries);
    ivEntries = nullptr;
    ivCapacity = 0;
}

bool forgesScheduleLines(const std::string& text) {
    for (const unsigned char c : text)
        if (c < 0x20 || c == 0x7F || c == '#') return true;
    return false;
}

// ---- The reader

unsigned readSchedulerFile(TvxDemonResource& channel, TvxScheduleTable& table, uint32_t& entryCount,
                           TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kReadSchedulerFile, rc);
    entryCount = 0;
    if (channel.openSchedulerFile("a+b", error) != 0) return rc = 1;
    rewind(channel.ivSchedulerFile);

    char line[kScheduleLineMax + 1];
    for (;;) {
        size_t length = 0;
        LineRead read = readLine(channel.ivSchedulerFile, line, kScheduleLineMax, length);
        if (read == LineRead::End) break;
        if (read == LineRead::TooLong) {
            // Logged and passed over to its end: one unreadable line stops
            // neither the service nor its next start.
            TvxError skipped;
            malformedLine(skipped, kReadSchedulerFile);
            read = skipLine(channel.ivSchedulerFile);
            if (read == LineRead::Line) continue;
            if (read == LineRead::End) break;
        }
        if (read == LineRead::Failed)
            rc = failed(error, 111, kReadSchedulerFile, 1, Written::Traced,
                        {channel.ivSchedulerFileName.c_str()});
        if (rc != 0) break;
        line[length] = '\0';
        if (memchr(line, '#', length) != nullptr) continue;
        if (line[0] == '\0') break;

        TvxScheduleSets sets;
        char* commandLine = nullptr;
        TvxError parsed;
        if (parseScheduleLine(line, sets, commandLine, parsed) != 0) {
            // A line that is no schedule line was logged; the others stand.
            if (parsed.currentEntry().errorCode == kMalformedLine) {
                if (read == LineRead::Last) break;
                continue;
            }
            error = parsed;
            rc = 1;
            break;
        }
        bool owned = false;
        for (uint32_t day = 0; day < kWeekdayCount && rc == 0; ++day) {
            if (!sets.weekdays[day]) continue;
            for (uint32_t hour = 0; hour < kHourCount && rc == 0; ++hour) {
                if (!sets.hours[hour]) continue;
                if (entryCount + kMinuteCount > table.ivCapacity && !table.grow(kScheduleGrowth)) {
                    rc = failed(error, 105, kReadSchedulerFile, 2, Written::Logged);
                    break;
                }
                for (uint32_t minute = 0; minute < kMinuteCount; ++minute) {
                    if (!sets.minutes[minute]) continue;
                    table.ivEntries[entryCount++] =
                        TvxScheduleEntry{day * kMinutesPerDay + hour * kMinuteCount + minute, commandLine,
                                         owned ? int16_t{0} : int16_t{1}};
                    owned = true;
                }
            }
        }
        // A line whose lists select nothing leaves its command line unowned.
        if (!owned) free(commandLine);
        if (rc != 0 || read == LineRead::Last) break;
    }
    if (rc != 0) {
        TvxError scratch;
        channel.closeSchedulerFile(scratch);
        return rc;
    }
    return rc = channel.closeSchedulerFile(error);
}

unsigned parseScheduleLine(const char* line, TvxScheduleSets& sets, char*& commandLine, TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kParseScheduleLine, rc);
    clearSets(sets);
    const char* end = line;
    while (*end != '\0' && *end != '\n') ++end;

    const struct {
        bool* set;
        unsigned count;
        size_t width;
    } fields[5] = {{sets.minutes, kMinuteCount, 178},
                   {sets.hours, kHourCount, 70},
                   {nullptr, 0, 0},
                   {nullptr, 0, 0},
                   {sets.weekdays, kWeekdayCount, 15}};
    const char* position = line;
    for (const auto& field : fields) {
        while (position < end && !isDigit(*position) && *position != '*') ++position;
        const char* blank =
            position < end ? static_cast<const char*>(memchr(position, ' ', end - position)) : nullptr;
        if (blank == nullptr) return rc = malformedLine(error, kParseScheduleLine);
        if (field.set != nullptr)
            selectItems(position, static_cast<size_t>(blank - position), field.width, field.set, field.count);
        position = blank;
    }
    while (position < end && !isAlnum(*position)) ++position;
    if (position == end) return rc = malformedLine(error, kParseScheduleLine);

    const size_t length = static_cast<size_t>(end - position);
    commandLine = static_cast<char*>(calloc(length + 1, 1));
    if (commandLine == nullptr) return rc = failed(error, 105, kParseScheduleLine, 3, Written::Logged);
    memcpy(commandLine, position, length);
    return rc;
}

unsigned parseUpdateFrequency(const std::string& frequency, TvxScheduleSets& sets, TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kParseUpdateFrequency, rc);
    clearSets(sets);
    FrequencyScanner scanner(frequency);
    if (!scanner.group('D', sets.weekdays, kWeekdayCount) || !scanner.group('H', sets.hours, kHourCount) ||
        !scanner.group('M', sets.minutes, kMinuteCount))
        rc = failed(error, 221, kParseUpdateFrequency, 1, Written::Traced, {frequency.c_str()});
    return rc;
}

unsigned formatScheduleFields(const TvxScheduleSets& sets, std::string& text) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kFormatScheduleFields, rc);
    text.clear();
    appendList(sets.minutes, kMinuteCount, text);
    text += ' ';
    appendList(sets.hours, kHourCount, text);
    text += " * * ";
    appendList(sets.weekdays, kWeekdayCount, text);
    text += ' ';
    return rc;
}

unsigned buildScheduleKey(const std::string& channelName, const std::string& databaseName,
                          const std::string& indexIdentifier, std::string& key) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kBuildScheduleKey, rc);
    key = "#" + indexIdentifier + channelName + databaseName + "\n";
    return rc;
}

unsigned readScheduleRecord(FILE* stream, char* buffer, size_t& length, char*& keyed) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kReadScheduleRecord, rc);
    keyed = nullptr;
    if (stream == nullptr || buffer == nullptr || length < 2) return rc = kScheduleMissingArgument;
    const size_t room = length - 1;
    length = 0;

    size_t first = 0;
    LineRead read = readLine(stream, buffer, std::min(kScheduleLineMax, room), first);
    if (read == LineRead::End) return rc = kScheduleEnd;
    if (read == LineRead::Failed) return rc = kScheduleStreamError;
    if (read == LineRead::TooLong) return rc = kScheduleLineTooLong;
    length = first;

    if (read == LineRead::Line && buffer[0] == '#') {
        const int next = getc(stream);
        if (next == EOF && ferror(stream)) return rc = kScheduleStreamError;
        if (next != EOF) ungetc(next, stream);
        if (next != EOF && next != '#') {
            size_t second = 0;
            read = readLine(stream, buffer + first, std::min(kScheduleLineMax, room - first), second);
            if (read == LineRead::Failed) return rc = kScheduleStreamError;
            if (read == LineRead::TooLong) return rc = kScheduleLineTooLong;
            length += second;
            keyed = buffer;
        }
    }
    buffer[length] = '\0';
    return rc;
}

// ---- The rewrite

unsigned updateSchedulerEntry(const std::string& channelName, const std::string& databaseName,
                              const std::string& indexIdentifier, const std::string& updateFrequency,
                              const std::string& commandLine, TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kUpdateSchedulerEntry, rc);
    if ((rc = refuseForgedText(channelName, databaseName, indexIdentifier, commandLine, error)) != 0)
        return rc;
    TvxDemonResource resource(channelName);

    const bool removal = updateFrequency == "NONE";
    std::string fields;
    if (!removal) {
        TvxScheduleSets sets;
        if ((rc = parseUpdateFrequency(updateFrequency, sets, error)) != 0) return rc;
        formatScheduleFields(sets, fields);
        if ((rc = refuseUnusableCommand(fields, commandLine, error)) != 0) return rc;
    }
    std::string key;
    buildScheduleKey(channelName, databaseName, indexIdentifier, key);

    if ((rc = resource.openTempFile(error)) != 0) return rc;
    if ((rc = resource.openSchedulerFile("rb", error)) != 0) {
        abandonRewrite(resource);
        return rc;
    }
    bool endsWithLineFeed = true;
    if ((rc = copyOtherRecords(resource, key, endsWithLineFeed, error)) != 0) {
        abandonRewrite(resource);
        return rc;
    }
    if (!removal) {
        // A last line without its line feed gets one, so the record starts
        // a line of its own.
        const std::string record = (endsWithLineFeed ? "" : "\n") + key + fields + commandLine + "\n";
        if (fwrite(record.data(), 1, record.size(), resource.ivTempFile) != record.size()) {
            rc = failed(error, 227, kUpdateSchedulerEntry, 1, Written::Traced,
                        {resource.ivTempFileName.c_str()});
            abandonRewrite(resource);
            return rc;
        }
    }
    if ((rc = resource.closeSchedulerFile(error)) != 0 || (rc = resource.closeTempFile(error)) != 0 ||
        (rc = resource.copyTempToSchedulerFile(error)) != 0)
        abandonRewrite(resource);
    return rc;
}
