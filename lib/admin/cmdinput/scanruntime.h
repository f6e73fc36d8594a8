// What the command language's flex scanners share beside their input hook:
// the memory under their buffers, the way a fatal scanner error becomes the
// parse's error, and the quotes dropped from a quoted token.
//
// A scanner's buffer holds command text, passwords included: every block is
// overwritten with zeros before it is given back. flex's fatal errors are
// thrown as ScanError, a token that fills a buffer that cannot grow as its
// TokenTooLong; the scanner's entry point catches them, records the
// parse's error in the parsed command (105, reason 1, for memory; 152,
// reason 1, for the token) and ends the scan. Nothing is written to
// standard output or standard error.
#ifndef LIB_ADMIN_CMDINPUT_SCANRUNTIME_H
#define LIB_ADMIN_CMDINPUT_SCANRUNTIME_H

#include <stddef.h>
#include <stdint.h>

#include <stdexcept>
#include <string>
#include <vector>

class TvxCommandInput;

namespace tvxadm {

// The function numbers of the scanners' probe identifiers (component
// 0x1B00, after those of the parsed command).
enum ScanFunction : uint32_t {
    kScanOlderSyntax = 0x550,  // cclex
    kScanMainSyntax = 0x551,   // yylex
    kScanConnection = 0x552,   // xxlex
};

// A fatal error of a generated scanner, with flex's own message.
class ScanError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A token that fills a buffer that cannot grow, with what a message may
// show of it: its start, empty where it may be a password.
class TokenTooLong : public ScanError {
public:
    TokenTooLong(const char* flexMessage, std::string shown)
        : ScanError(flexMessage), ivShown(std::move(shown)) {}
    const std::string& shown() const { return ivShown; }

private:
    std::string ivShown;
};

// What a message shows of a token too long for it: its first 64 bytes at
// most, cut where a character of the current locale ends, and "...".
std::string tokenStart(const char* text, size_t length);

// Records product error 105, reason 1, in the parsed command and traces it.
// The trace text says what failed, never what was being read: "scanner out
// of memory" for everything flex gives up on (a buffer that failed to grow
// among them).
void recordScanFailure(TvxCommandInput& input, ScanFunction function);

// Records product error 152, reason 1, the length error, with the token's
// shown start as its insert (none when it shows nothing) and the trace text
// "scanner input buffer overflow: token too long", and traces it.
void recordTokenTooLong(TvxCommandInput& input, ScanFunction function, const TokenTooLong& failure);

// The memory of the scanners (each scanner's yyalloc, yyrealloc, yyfree
// forward here). A failed reallocation gives the old block back as well:
// flex drops its pointer.
void* scanAllocate(size_t size);
void* scanReallocate(void* block, size_t size);
void scanRelease(void* block);

// The allocator under the scanners; null functions restore malloc and free.
struct ScanAllocator {
    void* (*allocate)(size_t size);
    void (*release)(void* block);
};
void setScanAllocator(const ScanAllocator& allocator);

// The value of a quoted token: when no pointer is null, the text less its
// first and last character (a text shorter than two whole). Returns token.
int stripQuotes(int token, uint64_t length, const char* text, uint64_t* outLength, char** outText);

// Copies of the token texts a scanner hands to its grammar, in the scanners'
// memory, kept until released (the end of the parse): a refill or growth of
// the scanner's buffer during a look-ahead never invalidates a value an
// action takes. Each copy is zeroed when released.
class TokenCopies {
public:
    TokenCopies() = default;
    ~TokenCopies() { release(); }
    TokenCopies(const TokenCopies&) = delete;
    TokenCopies& operator=(const TokenCopies&) = delete;

    // A copy of length bytes, terminated; throws ScanError (or bad_alloc)
    // when memory runs out.
    char* keep(const char* text, size_t length);
    void release();

private:
    std::vector<char*> ivCopies;
};

}  // namespace tvxadm

#endif
