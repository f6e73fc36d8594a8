#include "supreport.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstring>

namespace {

const char kOpeningFrame[] =
    "\n\n---------------------------------------------------------------------------------\n";
const char kClosingFrame[] =
    "\n---------------------------------------------------------------------------------\n";
const char kHeader[] =
    "THIS FILE CONTAINS XDQ VELMORA DEBUG INFORMATION TO BE SUBMITTED TO TARQ SUPPORT\n"
    "xdqextsupport version 2.0 (02/24/2005) ";

// The size of appendFile's piece buffer: a piece holds at most one less.
constexpr size_t kPieceBuffer = 100;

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

SupportReportFile::SupportReportFile(const std::string& fileName)
    : ivStream(nullptr), ivFileName(fileName), ivCreation(NOT_CREATED), ivWriteFailed(false) {
    const int fd = ::open(ivFileName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        ivCreation = errno == EEXIST ? EXISTED : NOT_CREATED;
        return;
    }
    ivCreation = CREATED;
    if (::close(fd) != 0) ivWriteFailed = true;
    if (!open()) return;
    put(kOpeningFrame, sizeof kOpeningFrame - 1);
    put(kHeader, sizeof kHeader - 1);
    put(kClosingFrame, sizeof kClosingFrame - 1);
    close();
}

bool SupportReportFile::open() {
    const int fd = ::open(ivFileName.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd >= 0) {
        ivStream = ::fdopen(fd, "a");
        if (ivStream == nullptr) ::close(fd);
    }
    if (ivStream == nullptr) ivWriteFailed = true;
    return ivStream != nullptr;
}

void SupportReportFile::put(const char* bytes, size_t length) {
    if (length != 0 && std::fwrite(bytes, 1, length, ivStream) != length) ivWriteFailed = true;
}

void SupportReportFile::close() {
    if (std::fclose(ivStream) != 0) ivWriteFailed = true;
    ivStream = nullptr;
}

void SupportReportFile::writeSectionHeader(const std::string& title) {
    if (!open()) return;
    put(kOpeningFrame, sizeof kOpeningFrame - 1);
    put(title.data(), title.size());
    put(kClosingFrame, sizeof kClosingFrame - 1);
    close();
}

void SupportReportFile::writeText(const std::string& text) {
    if (!open()) return;
    put(text.data(), text.size());
    close();
}

void SupportReportFile::appendFile(const std::string& fileName) {
    std::FILE* in = std::fopen(fileName.c_str(), "rbe");
    if (in == nullptr) return;
    if (open()) {
        char piece[kPieceBuffer];
        size_t length = 0;
        for (int c; (c = std::getc(in)) != EOF;) {
            piece[length++] = static_cast<char>(c);
            if (c != '\n' && length < kPieceBuffer - 1) continue;
            if (memmem(piece, length, "percent", 7) == nullptr) put(piece, length);
            length = 0;
        }
        if (length != 0 && memmem(piece, length, "percent", 7) == nullptr) put(piece, length);
        close();
    }
    std::fclose(in);
}

void SupportReportFile::copyFile(const std::string& fileName) {
    std::FILE* in = std::fopen(fileName.c_str(), "rbe");
    if (in == nullptr) return;
    if (open()) {
        char block[8192];
        for (size_t n; (n = std::fread(block, 1, sizeof block, in)) != 0;) put(block, n);
        close();
    }
    std::fclose(in);
}

void SupportReportFile::writeStringColumn(int field, const char* text) {
    writeText(formatted("%-*s", field, text));
}

void SupportReportFile::writeIntegerColumn(int field, int32_t value) {
    writeText(formatted("%-*i", field, static_cast<int>(value)));
}

void SupportReportFile::writeTimestampColumn(int year, int month, int day, int hour, int minute, int second,
                                             int fraction) {
    writeText(formatted("%4i-%2i-%2i-%2i.%2i.%2i.%09i ", year, month, day, hour, minute, second, fraction));
}

void SupportReportFile::writeSeparatorLine(const int* widths, int16_t count) {
    std::string line;
    for (int16_t k = 0; k < count; ++k) line.append(static_cast<size_t>(std::max(widths[k], 0)), '-') += ' ';
    writeText(line + "\n");
}
