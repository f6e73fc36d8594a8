// The configuration reader: a scanner written over the token table of the
// file format (longest match, keywords in either case) and the reader that
// takes its tokens. All scanner state belongs to one read.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "tvxlm_config.h"
#include "tvxlm_table.h"

namespace {

constexpr size_t kInitialBuffer = 16384;

bool isBlank(int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool isDigit(int c) { return c >= '0' && c <= '9'; }
int upper(int c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }

struct Keyword {
    const char* text;
    TVXLM_CFG_TOKEN token;
};
constexpr Keyword kKeywords[] = {
    {"SWAIT", TVXLM_CFG_SWAIT},
    {"UWAIT", TVXLM_CFG_UWAIT},
    {"XWAIT", TVXLM_CFG_XWAIT},
    {"RWAIT", TVXLM_CFG_RWAIT},
    {"BWAIT", TVXLM_CFG_BWAIT},
    {"SATTEMPT", TVXLM_CFG_SATTEMPT},
    {"UATTEMPT", TVXLM_CFG_UATTEMPT},
    {"XATTEMPT", TVXLM_CFG_XATTEMPT},
    {"RATTEMPT", TVXLM_CFG_RATTEMPT},
    {"BATTEMPT", TVXLM_CFG_BATTEMPT},
    {"LATCHTIMEOUT", TVXLM_CFG_LATCHTIMEOUT},
    {"MAXDBS", TVXLM_CFG_MAXDBS},
    {"MAXIDXPERDB", TVXLM_CFG_MAXIDXPERDB},
    {"MAXLOCKSPERIDX", TVXLM_CFG_MAXLOCKSPERIDX},
};

// The scanner over one open file. Bytes from the start of the token being
// matched stay in the buffer, which grows when a token outgrows it, so a
// failed longer match can fall back to a shorter one.
class Scanner {
public:
    explicit Scanner(FILE* file) : ivFile(file) {}
    ~Scanner() { free(ivBuffer); }
    Scanner(const Scanner&) = delete;
    Scanner& operator=(const Scanner&) = delete;

    // The next token; TVXLM_CFG_SCANNER_FAILED with failure() set when the
    // scanner cannot go on.
    TVXLM_CFG_TOKEN next() {
        while (isBlank(at(0))) ivStart += 1;
        if (ivFailure != 0) return TVXLM_CFG_SCANNER_FAILED;
        const size_t length = match(ivToken);
        if (ivFailure != 0) return TVXLM_CFG_SCANNER_FAILED;
        ivText = ivBuffer + ivStart;
        ivLength = length;
        ivStart += length;
        return ivToken;
    }

    // The matched text of the last token; valid until the next call.
    const char* text() const { return ivText; }
    size_t length() const { return ivLength; }
    // 18 a read error, 20 no memory; 0 while the scanner works.
    int32_t failure() const { return ivFailure; }

private:
    // The byte i places after the token start, or -1 at the end of the file
    // (or on a failure).
    int at(size_t i) {
        while (ivStart + i >= ivEnd) {
            if (ivAtEnd || ivFailure != 0 || !fill()) return -1;
        }
        return static_cast<unsigned char>(ivBuffer[ivStart + i]);
    }

    bool fill() {
        if (ivStart > 0) {
            memmove(ivBuffer, ivBuffer + ivStart, ivEnd - ivStart);
            ivEnd -= ivStart;
            ivStart = 0;
        }
        if (ivEnd == ivCapacity) {
            const size_t capacity = ivCapacity == 0 ? kInitialBuffer : ivCapacity * 2;
            char* grown = static_cast<char*>(realloc(ivBuffer, capacity));
            if (grown == nullptr) {
                ivFailure = 20;
                return false;
            }
            ivBuffer = grown;
            ivCapacity = capacity;
        }
        const size_t got = fread(ivBuffer + ivEnd, 1, ivCapacity - ivEnd, ivFile);
        ivEnd += got;
        if (got == 0) {
            if (ferror(ivFile)) ivFailure = 18;
            ivAtEnd = true;
            return false;
        }
        return true;
    }

    // Case-blind match of word at offset i.
    bool matchesWord(size_t i, const char* word) {
        for (size_t k = 0; word[k] != '\0'; ++k)
            if (upper(at(i + k)) != word[k]) return false;
        return true;
    }

    // A quote, blanks, an optional '-', digits, blanks and the same quote:
    // its length, or 0.
    size_t quotedNumber() {
        const int quote = at(0);
        size_t i = 1;
        while (isBlank(at(i))) ++i;
        if (at(i) == '-') ++i;
        if (!isDigit(at(i))) return 0;
        while (isDigit(at(i))) ++i;
        while (isBlank(at(i))) ++i;
        return at(i) == quote ? i + 1 : 0;
    }

    // The longest token at the start; its length (0 at the end of the file).
    size_t match(TVXLM_CFG_TOKEN& token) {
        const int c = at(0);
        token = TVXLM_CFG_OTHER;
        switch (c) {
            case -1:
                token = TVXLM_CFG_END_OF_FILE;
                return 0;
            case '=':
                token = TVXLM_CFG_EQUALS;
                return 1;
            case '>':
                token = TVXLM_CFG_TAG_CLOSE;
                return 1;
            case '/':
                if (at(1) != '>') return 1;
                token = TVXLM_CFG_EMPTY_CLOSE;
                return 2;
            case '<':
                if (matchesWord(1, "DEFAULT")) {
                    token = TVXLM_CFG_DEFAULT_OPEN;
                    return 8;
                }
                if (at(1) == '/' && matchesWord(2, "DEFAULT")) {
                    size_t i = 9;
                    while (isBlank(at(i))) ++i;
                    if (at(i) == '>') {
                        token = TVXLM_CFG_DEFAULT_END;
                        return i + 1;
                    }
                }
                return 1;
            case '"':
            case '\'':
                if (const size_t n = quotedNumber()) {
                    token = TVXLM_CFG_NUMBER;
                    return n;
                }
                return 1;
            default:
                for (const Keyword& k : kKeywords) {
                    if (matchesWord(0, k.text)) {
                        token = k.token;
                        return strlen(k.text);
                    }
                }
                return 1;
        }
    }

    FILE* ivFile;
    char* ivBuffer = nullptr;
    size_t ivCapacity = 0;
    size_t ivStart = 0;  // start of the token being matched
    size_t ivEnd = 0;    // bytes in the buffer
    bool ivAtEnd = false;
    int32_t ivFailure = 0;
    TVXLM_CFG_TOKEN ivToken = TVXLM_CFG_END_OF_FILE;
    const char* ivText = nullptr;
    size_t ivLength = 0;
};

// The value of a quoted number token: false below 1 or beyond the signed
// 32-bit range.
bool quotedValue(const char* text, size_t length, uint32_t& value) {
    size_t i = 1;
    while (isBlank(text[i])) ++i;
    const bool negative = text[i] == '-';
    if (negative) ++i;
    int64_t v = 0;
    for (; i < length && isDigit(text[i]); ++i) {
        v = v * 10 + (text[i] - '0');
        if (v > INT32_MAX) return false;
    }
    if (negative || v < 1) return false;
    value = static_cast<uint32_t>(v);
    return true;
}

uint32_t* fieldOf(TVXLM_CFG_TOKEN key, TVXLM_TABLE_CONFIG& table, TVXLM_DATABASE_CONFIG& db) {
    // S, U, X, R, B in the order of the keys.
    TVXLM_WAIT_PAIR* const pairs[] = {&db.s, &db.u, &db.x, &db.r, &db.b};
    if (key >= TVXLM_CFG_SWAIT && key < TVXLM_CFG_SATTEMPT) return &pairs[key - TVXLM_CFG_SWAIT]->wait;
    if (key >= TVXLM_CFG_SATTEMPT && key < TVXLM_CFG_LATCHTIMEOUT)
        return &pairs[key - TVXLM_CFG_SATTEMPT]->attempts;
    switch (key) {
        case TVXLM_CFG_LATCHTIMEOUT:
            return &table.latchTimeout;
        case TVXLM_CFG_MAXDBS:
            return &table.maxDatabases;
        case TVXLM_CFG_MAXIDXPERDB:
            return &table.maxIndexesPerDatabase;
        case TVXLM_CFG_MAXLOCKSPERIDX:
            return &table.maxLocksPerIndex;
        default:
            return nullptr;
    }
}

// Reads the element's tokens into the records: 0, 19, or the scanner's
// failure.
int32_t readElement(Scanner& scanner, TVXLM_TABLE_CONFIG& table, TVXLM_DATABASE_CONFIG& db) {
    TVXLM_CFG_TOKEN token = scanner.next();
    if (token == TVXLM_CFG_SCANNER_FAILED) return scanner.failure();
    if (token != TVXLM_CFG_DEFAULT_OPEN) return 19;
    int32_t reason = 0;
    for (;;) {
        token = scanner.next();
        if (token == TVXLM_CFG_SCANNER_FAILED) return scanner.failure();
        if (token == TVXLM_CFG_EMPTY_CLOSE || token == TVXLM_CFG_END_OF_FILE) return reason;
        if (token == TVXLM_CFG_TAG_CLOSE) {
            token = scanner.next();
            if (token == TVXLM_CFG_SCANNER_FAILED) return scanner.failure();
            return token == TVXLM_CFG_DEFAULT_END ? reason : 19;
        }
        uint32_t* field = fieldOf(token, table, db);
        if (field == nullptr) return 19;
        token = scanner.next();
        if (token == TVXLM_CFG_SCANNER_FAILED) return scanner.failure();
        if (token != TVXLM_CFG_EQUALS) {
            reason = 19;
            continue;
        }
        token = scanner.next();
        if (token == TVXLM_CFG_SCANNER_FAILED) return scanner.failure();
        if (token != TVXLM_CFG_NUMBER) {
            reason = 19;
            continue;
        }
        uint32_t value = 0;
        if (!quotedValue(scanner.text(), scanner.length(), value)) return 19;
        *field = value;
    }
}

}  // namespace

void TvxlmDefaultConfig(TVXLM_TABLE_CONFIG* tableConfig, TVXLM_DATABASE_CONFIG* databaseConfig) {
    if (tableConfig != nullptr) *tableConfig = TVXLM_TABLE_CONFIG{8, 25, 100, 80};
    if (databaseConfig != nullptr)
        *databaseConfig =
            TVXLM_DATABASE_CONFIG{{50, 50}, {500, 10}, {50, 50}, {500, 60}, {1000, 10}, {1000, 10}};
}

TVXLM_RETURN TvxlmReadConfigFile(const char* path, TVXLM_TABLE_CONFIG* tableConfig,
                                 TVXLM_DATABASE_CONFIG* databaseConfig, TVXLM_LOCK_ERROR* error) {
    if (error != nullptr) *error = TVXLM_LOCK_ERROR{0, 0};
    if (tableConfig == nullptr || databaseConfig == nullptr) return TvxlmFail(error, 38);
    FILE* file = path != nullptr ? fopen(path, "rb") : nullptr;
    if (file == nullptr) return TvxlmFail(error, 18);
    int32_t reason;
    {
        Scanner scanner(file);
        reason = readElement(scanner, *tableConfig, *databaseConfig);
    }
    fclose(file);
    databaseConfig->ix.wait = databaseConfig->s.attempts;
    databaseConfig->ix.attempts = databaseConfig->s.attempts;
    return reason == 0 ? TVXLM_RC_OK : TvxlmFail(error, reason);
}
