// The test-mode header and the test file.
#include "tvxudf_testmode.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "tvxudf_partition.h"

namespace {

constexpr size_t kMaxBaseName = 252;

// In the order of the record's values.
constexpr const char* kValueNames[TVX_TEST_VALUE_COUNT] = {
    "DEFAULT_SELECTIVITY", "DEFAULT_NB_DOCS", "CPU_BASE",       "RECPU_NO_JOIN_PRED",
    "RECPU_JOIN_PRED",     "IO_BASE",         "IO_PER_RESULT",  "FIRSTCPU_BASE",
    "FIRSTCPU_PER_RESULT", "MINCOST",         "MINCARDINALITY", "EXPECT_CARDINALITY",
    "RETURN_CARDINALITY",  "RETURN_CPU",      "RETURN_IO",      "RETURN_FIRSTCPU",
    "RETURN_FIRSTIO",      "RETURN_COMM",     "RETURN_RECPU",   "RETURN_REIO",
};

bool plainBaseName(std::string_view name) {
    return !name.empty() && name.size() <= kMaxBaseName && name != "." && name != ".." &&
           name.find('/') == std::string_view::npos;
}

// The name up to the first comma or the header's end, with "." and the
// partition; an empty name where the name is no plain base name.
void takeFileName(std::string_view rest, TvxTestRecord* record) {
    const std::string_view name = rest.substr(0, rest.find(','));
    record->fileName[0] = '\0';
    if (plainBaseName(name))
        std::snprintf(record->fileName, sizeof record->fileName, "%.*s.%04d", static_cast<int>(name.size()),
                      name.data(), TvxPartitionForNames());
    record->fileActive = 1;
}

float readValue(std::string_view rest) {
    if (!rest.empty() && rest[0] == '=') rest.remove_prefix(1);
    while (!rest.empty() && rest[0] == ' ') rest.remove_prefix(1);
    if (!rest.empty() && rest[0] == '+') rest.remove_prefix(1);
    float value = 0;
    if (std::from_chars(rest.data(), rest.data() + rest.size(), value).ec != std::errc()) value = 0;
    return value;
}

}  // namespace

uint8_t TvxUDFCheckForTestMode(const char** argument, TvxTestRecord* record) {
    const char* text = *argument;
    if (text == nullptr || text[0] != '@') return 0;
    const char* start = text + 1;
    record->fileActive = 0;
    record->primaryKeyPushdownDisabled = 0;
    std::memset(record->set, 0, sizeof record->set);
    const char* close = std::strchr(start, '@');
    if (close == nullptr) {
        *argument = start;
        return 1;
    }
    const std::string_view header(start, static_cast<size_t>(close - start));
    auto after = [&](std::string_view name, std::string_view* rest) {
        const size_t at = header.find(name);
        if (at == std::string_view::npos) return false;
        *rest = header.substr(at + name.size());
        return true;
    };
    std::string_view rest;
    if (after("PERF=", &rest)) {
        takeFileName(rest, record);
        *argument = close + 1;
        return 0;
    }
    if (after("FILE=", &rest)) takeFileName(rest, record);
    if (after("PRIMKEY_PUSHDOWN_DISABLED", &rest)) record->primaryKeyPushdownDisabled = 1;
    for (int i = 0; i < TVX_TEST_VALUE_COUNT; ++i) {
        if (!after(kValueNames[i], &rest)) continue;
        record->set[i] = 1;
        record->values[i] = readValue(rest);
    }
    *argument = close + 1;
    return 1;
}

void TvxUDFWriteTestFile(const TvxTestRecord* record, const char* format, ...) {
    if (record == nullptr || !record->fileActive || format == nullptr) return;
    const std::string_view name(record->fileName, strnlen(record->fileName, sizeof record->fileName));
    if (!plainBaseName(name) || name.size() == sizeof record->fileName) return;
    std::string directory;
    {
        // XDQNODE changes under the exclusive hold: read the environment
        // under the shared one.
        TvxPartitionReadLock hold;
        const char* configured = std::getenv(TVX_TESTFILE_DIR_VARIABLE);
        if (configured == nullptr || configured[0] != '/') return;
        directory = configured;
    }

    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int needed = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string line;
    if (needed > 0) {
        line.resize(static_cast<size_t>(needed) + 1);
        std::vsnprintf(line.data(), line.size(), format, again);
        line.resize(static_cast<size_t>(needed));
    }
    va_end(again);
    if (line.empty()) return;

    const int dir = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return;
    const std::string file(name);
    const int fd = ::openat(dir, file.c_str(),
                            O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    ::close(dir);
    if (fd < 0) return;
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        const char* p = line.data();
        size_t left = line.size();
        while (left > 0) {
            const ssize_t n = ::write(fd, p, left);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            p += n;
            left -= static_cast<size_t>(n);
        }
    }
    ::close(fd);
}
