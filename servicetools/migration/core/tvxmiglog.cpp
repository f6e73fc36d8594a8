// The migration log of TvxMigrationRecord (its name, opening, entries and
// closing) and the product-level report through "HELP LEVEL".
#include <fcntl.h>
#include <unistd.h>

#include <ctime>

#include "tvxadmin.h"
#include "tvxmigfail.h"
#include "tvxmigmsg.h"
#include "tvxmigrec.h"
#include "tvxutil.h"

namespace {

constexpr uint32_t kOpenLogFile = 0x414;
constexpr uint32_t kCloseLogFile = 0x415;
constexpr uint32_t kWriteLog = 0x416;
constexpr uint32_t kReportLevel = 0x419;
constexpr uint32_t kGetLevel = 0x41A;

// The log may hold what the migration met of the user's data: owner only.
FILE* openLogStream(const std::string& name) {
    const int fd = ::open(name.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return nullptr;
    FILE* stream = ::fdopen(fd, "a+b");
    if (stream == nullptr) ::close(fd);
    return stream;
}

}  // namespace

FILE* (*tvxMigrationLogOpener)(const std::string& name) = &openLogStream;

uint32_t TvxMigrationRecord::openLogFile(TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(tvxmig::probe(kOpenLogFile), rc);
    if (ivLogFile != nullptr) return rc;
    std::string path = getEmptyText();
    const std::string name = asciiLower("xdqextm" + getDatabaseName() + ".log");
    rc = TvxUtilities::getDBMInstallationPath(path, error);
    if (rc != 0) return rc;
    ivLogFileName = path + "/xdqext/" + name;
    ivLogFile = tvxMigrationLogOpener(ivLogFileName);
    if (ivLogFile == nullptr) rc = tvxmig::fail(error, 112, kOpenLogFile, 7, ivLogFileName);
    return rc;
}

uint32_t TvxMigrationRecord::writeLog(const std::string& text, TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(tvxmig::probe(kWriteLog), rc);
    if (ivLogFile == nullptr) return rc;
    const std::time_t now = std::time(nullptr);
    char stamp[32] = {};
    ::ctime_r(&now, stamp);
    const std::string entry = stamp + text + getNewline() + getNewline();
    // The C library may count a failed unbuffered write as written and
    // flag only the stream: the flag decides too, this entry's own alone.
    std::clearerr(ivLogFile);
    if (std::fwrite(entry.data(), entry.size(), 1, ivLogFile) != 1 || std::ferror(ivLogFile))
        rc = tvxmig::fail(error, 227, kWriteLog, 15, ivLogFileName);
    if (std::fflush(ivLogFile) != 0) rc = tvxmig::fail(error, 227, kWriteLog, 17, ivLogFileName);
    return rc;
}

uint32_t TvxMigrationRecord::closeLogFile(TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(tvxmig::probe(kCloseLogFile), rc);
    if (ivLogFile == nullptr) return rc;
    std::fflush(ivLogFile);
    const int closed = std::fclose(ivLogFile);
    ivLogFile = nullptr;
    if (closed != 0) rc = tvxmig::fail(error, 223, kCloseLogFile, 9, ivLogFileName);
    return rc;
}

uint32_t TvxMigrationRecord::getLevel(std::string* text, TvxError* error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(tvxmig::probe(kGetLevel), rc);
    if (text == nullptr || error == nullptr) return rc;
    TvxAdministration command(0, "HELP LEVEL");
    rc = command.executeCommand();
    text->clear();
    for (const std::string& line : command.getMessageList()) *text += line;
    if (rc != 0) command.getError(*error);
    return rc;
}

uint32_t TvxMigrationRecord::reportLevel() {
    uint32_t rc = getStatus();
    TvxFunctionTrace trace(tvxmig::probe(kReportLevel), rc);
    if (rc != 0) return rc;
    try {
        std::string level = getEmptyText();
        TvxError error;
        rc = getLevel(&level, &error);
        if (rc == 0) rc = writeLog(level, error);
        if (rc == 0) {
            printMessage(level);
        } else {
            setStatus(rc);
            setError(error);
            setMessage(&error);
        }
    } catch (...) {
        rc = setStatus(1);
        TvxError caught;
        tvxmig::recordCaught(caught, kReportLevel, 333);
        setError(caught);
        setMessage(&getError());
    }
    return rc;
}
