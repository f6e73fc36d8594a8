// Compiled message files, SQL code and SQLSTATE texts.
#include "host/host_message.h"
#include "host/host_codepage.h"
#include "host/host_internal.h"
#include "host/host_moformat.h"
#include "host/host_paths.h"

#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace {

// Turns message numbers, SQLCA contents and SQLSTATEs into text in a caller's buffer. The two
// calls that use message files go through load, which finds, checks and caches a file as a
// Catalogue, then lookup, which searches its sorted entries, and substitute, which fills in the
// inserts. The SQLSTATE call uses the built-in tables instead. All three end in deliver, which
// copies, cuts and terminates the text. The cache is the shared state: a mutex guards the map,
// while a loaded catalogue is constant and is read without the lock.
struct Catalogue {
    std::string data;
    uint32_t count = 0;
};

// Guards g_catalogues. load holds it while reading a file too, so threads asking for the same new
// file read it once.
std::mutex g_catLock;
// Keyed by resolved path, not by the name asked for. Entries are not dropped or reread, so a file
// changed on disk after its first successful load goes unnoticed by the process.
std::map<std::string, std::shared_ptr<const Catalogue>> g_catalogues;

// Reads a little-endian number: bytes 10 27 00 00 (hex) give 0x2710 = 10000. There is no bounds
// check here; load has to prove the range before lookup relies on it.
uint32_t get32(const std::string& d, size_t off) {
    uint32_t v = 0;
    // The cast keeps bytes of 0x80 and above from being sign-extended into the higher bits.
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(d[off + i]);
    return v;
}

bool fileExists(const std::string& p) {
    struct stat st;
    return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Directory of the running executable, or empty when the link cannot be read.
std::string programDirectory() {
    char buf[4096];
    // readlink adds no NUL, so one byte of the buffer is kept back for it.
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    buf[n] = '\0';
    std::string p = buf;
    size_t slash = p.rfind('/');
    return slash == std::string::npos ? std::string() : p.substr(0, slash);
}

// A name with a slash is taken as it stands, with no search. A bare name is tried under
// XDQ_INSTALL, then the instance's INSTALLPATH, then beside the program's directory. The first
// regular file wins even if load then rejects its contents; later places are not tried.
std::string resolve(const std::string& file) {
    if (file.find('/') != std::string::npos) return fileExists(file) ? file : std::string();
    std::string candidates[3];
    if (const char* env = std::getenv("XDQ_INSTALL"); env && *env)
        candidates[0] = std::string(env) + "/msg/" + file;
    std::string inst = hostint::instanceSetting("INSTALLPATH");
    if (!inst.empty()) candidates[1] = inst + "/msg/" + file;
    std::string prog = programDirectory();
    if (!prog.empty()) candidates[2] = prog + "/../msg/" + file;
    for (const auto& c : candidates)
        if (!c.empty() && fileExists(c)) return c;
    return {};
}

// Returns null when the file is missing or malformed. Failures are not cached, so a later call
// tries again. The shared pointer keeps the catalogue alive for the caller after the lock is gone.
std::shared_ptr<const Catalogue> load(const std::string& file) {
    std::string path = resolve(file);
    if (path.empty()) return nullptr;
    std::lock_guard<std::mutex> g(g_catLock);
    auto it = g_catalogues.find(path);
    if (it != g_catalogues.end()) return it->second;
    std::ifstream in(path, std::ios::binary);
    auto cat = std::make_shared<Catalogue>();
    cat->data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    const std::string& d = cat->data;
    // A file that could not be opened yields no data and is turned away here as well.
    if (d.size() < HOST_MO_HEADER_SIZE || d.compare(0, 8, HOST_MO_MAGIC) != 0) return nullptr;
    cat->count = get32(d, 8);
    // Dividing the space behind the header, rather than multiplying the count, keeps a huge count
    // from overflowing the test.
    if ((d.size() - HOST_MO_HEADER_SIZE) / HOST_MO_ENTRY_SIZE < cat->count) return nullptr;
    for (uint32_t i = 0; i < cat->count; ++i) {
        size_t e = HOST_MO_HEADER_SIZE + static_cast<size_t>(i) * HOST_MO_ENTRY_SIZE;
        // 64-bit values keep the sum from wrapping: 0xFFFFFFF0 + 0x20 would be 0x10 in 32 bits and
        // pass. Offsets count from the start of the file.
        uint64_t off = get32(d, e + 4), len = get32(d, e + 8);
        if (off + len > d.size()) return nullptr;
    }
    g_catalogues[path] = cat;
    return cat;
}

// Binary search that needs the entries in ascending signed order. With -803, -204, 100 a search
// for 100 probes index 1, finds -204, moves lo to 2 and hits. text is left untouched on a miss.
bool lookup(const Catalogue& c, int32_t number, std::string& text) {
    uint32_t lo = 0, hi = c.count;
    while (lo < hi) {
        uint32_t mid = lo + (hi - lo) / 2;
        size_t e = HOST_MO_HEADER_SIZE + static_cast<size_t>(mid) * HOST_MO_ENTRY_SIZE;
        int32_t n = static_cast<int32_t>(get32(c.data, e));
        if (n == number) {
            text = c.data.substr(get32(c.data, e + 4), get32(c.data, e + 8));
            return true;
        }
        if (n < number)
            lo = mid + 1;
        else
            hi = mid;
    }
    return false;
}

// Replaces %1 to %10 by inserts and %% by one percent sign, in a single pass, so a percent sign
// inside an insert is not expanded again. A marker whose insert is null or beyond count
// disappears; any other percent sign is copied.
std::string substitute(const std::string& text, const char* const* ins, const int32_t* lens, int count) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c != '%' || i + 1 == text.size()) {
            out += c;
            continue;
        }
        char d = text[i + 1];
        if (d == '%') {
            out += '%';
            ++i;
            continue;
        }
        if (d < '1' || d > '9') {
            out += c;
            continue;
        }
        int n = d - '0';
        size_t used = 1;
        // %10 is taken as the tenth insert, so a text cannot have insert 1 directly followed by a
        // literal 0.
        if (n == 1 && i + 2 < text.size() && text[i + 2] == '0') {
            n = 10;
            used = 2;
        }
        i += used;
        if (n <= count && ins && ins[n - 1]) {
            const char* s = ins[n - 1];
            // A null length array or a negative length means the insert ends at its NUL.
            int32_t len = lens ? lens[n - 1] : -1;
            out.append(s, len < 0 ? std::strlen(s) : static_cast<size_t>(len));
        }
    }
    return out;
}

// Breaks a text into lines of at most width characters at blanks.
std::string wrap(const std::string& text, uint32_t width) {
    if (width == 0) return text;
    std::string out, line;
    size_t i = 0;
    while (i < text.size()) {
        size_t j = text.find(' ', i);
        std::string word = text.substr(i, j == std::string::npos ? std::string::npos : j - i);
        i = j == std::string::npos ? text.size() : j + 1;
        // The 1 is the joining blank. At width 10, "The index is open" breaks after "The index",
        // since 9 + 1 + 2 exceeds 10. Widths count bytes, and a word longer than the width stays
        // whole on its own line.
        if (!line.empty() && line.size() + 1 + word.size() > width) {
            out += line + "\n";
            line.clear();
        }
        // An empty word comes from a run of blanks and keeps the run's length inside a line; at
        // the start of a line it adds nothing.
        if (!line.empty() || word.empty()) line += line.empty() ? "" : " ";
        line += word;
    }
    out += line;
    return out;
}

// Gives the text length without its NUL, or rc if that is nonzero, which also takes precedence
// over truncation. A 10-byte text needs cb of 11; with 10, nine bytes and the NUL are stored.
int32_t deliver(const std::string& text, char* buf, uint32_t cb, int32_t rc) {
    if (!buf || cb == 0) return HOST_RC_BAD_ARGUMENT;
    if (text.size() + 1 > cb) {
        std::memcpy(buf, text.data(), cb - 1);
        buf[cb - 1] = '\0';
        return rc ? rc : HOST_RC_MSG_TRUNCATED;
    }
    std::memcpy(buf, text.c_str(), text.size() + 1);
    return rc ? rc : static_cast<int32_t>(text.size());
}

struct StateText {
    const char* state;
    const char* text;
};
// Exact states, looked at before the class texts.
const StateText kStates[] = {
    {"00000", "The statement completed successfully."},
    {"01000", "The statement completed with a warning."},
    {"01543", "A duplicate constraint has been ignored."},
    {"01595", "The view has replaced an existing, invalidated view."},
    {"02000", "No row was found for the query, or the result of the query is an empty table."},
    {"08001", "The application could not connect to the database."},
    {"08003", "The connection does not exist."},
    {"0A000", "The feature is not supported."},
    {"22001", "Character data was truncated on assignment."},
    {"22003", "A numeric value is out of range."},
    {"22018", "The character value is not valid for a cast."},
    {"23505", "An insert or update would produce a duplicate key."},
    {"24501", "The cursor is not open."},
    {"38600", "The external routine reported an error."},
    {"40001", "The transaction was rolled back because of a deadlock or timeout."},
    {"42501", "The authorization ID does not have the privilege to perform the operation."},
    {"42601", "A character, token or clause is not valid or is missing."},
    {"42703", "An undefined column name was detected."},
    {"42704", "An undefined object or constraint name was detected."},
    {"42705", "An undefined server or database name was detected."},
    {"42710", "A duplicate object or constraint name was detected."},
    {"42711", "A duplicate column name was detected in the object definition."},
    {"42723", "A routine with the same signature already exists in the schema."},
    {"42820",
     "A numeric constant is too long, or has a value that is not within the range of its data type."},
    {"42884", "No routine was found with the specified name and compatible arguments."},
    {"42893", "The object or constraint cannot be dropped because other objects depend on it."},
    {"42S01", "The table or view already exists."},
    {"42S11", "The index already exists."},
    {"54008", "The index key is too long."},
    {"58004", "A system error occurred."},
};
// Fallback by the first two characters: 42999 has no exact entry and gets the text of class 42.
const StateText kClasses[] = {
    {"00", "Successful completion."},
    {"01", "Warning."},
    {"02", "No data."},
    {"08", "Connection exception."},
    {"0A", "Feature not supported."},
    {"21", "Cardinality violation."},
    {"22", "Data exception."},
    {"23", "Constraint violation."},
    {"24", "Invalid cursor state."},
    {"25", "Invalid transaction state."},
    {"28", "Invalid authorization specification."},
    {"34", "Invalid cursor name."},
    {"38", "External function exception."},
    {"40", "Transaction rollback."},
    {"42", "Syntax error or access rule violation."},
    {"51", "Invalid application state."},
    {"54", "SQL or product limit exceeded."},
    {"55", "Object not in prerequisite state."},
    {"57", "Resource not available or operator intervention."},
    {"58", "System error."},
};

}  // namespace

extern "C" {

// Even when the file or number is missing, the buffer receives a sentence saying so and the return
// code tells the reason. A non-null ppInserts must reach as far as the highest marker in the text,
// up to HOST_MSG_INSERTS.
int32_t hostGetMessage(const char* pszFile, int32_t number, const char* const* ppInserts,
                       const int32_t* pInsertLengths, char* pBuffer, uint32_t cbBuffer,
                       int32_t targetCodePage) {
    if (!pBuffer || cbBuffer == 0) return HOST_RC_BAD_ARGUMENT;
    pBuffer[0] = '\0';
    std::string file = pszFile ? pszFile : "";
    auto cat = file.empty() ? nullptr : load(file);
    std::string text;
    int32_t rc = 0;
    if (!cat) {
        text = std::string(HOST_MSG_NOT_FOUND_PREFIX) + std::to_string(number) +
               " cannot be retrieved: the message file \"" + file + "\" cannot be read.";
        rc = HOST_RC_MSG_NO_FILE;
    } else if (!lookup(*cat, number, text)) {
        text = std::string(HOST_MSG_NOT_FOUND_PREFIX) + std::to_string(number) +
               " cannot be retrieved: the message file \"" + file + "\" does not hold it.";
        rc = HOST_RC_MSG_NOT_FOUND;
    } else {
        text = substitute(text, ppInserts, pInsertLengths, HOST_MSG_INSERTS);
    }
    if (targetCodePage != HOST_MSG_NO_CONVERSION && !text.empty()) {
        int32_t cp = targetCodePage;
        if (cp == HOST_MSG_PROCESS_CODEPAGE) hostGetCodePage(&cp, nullptr);
        // Texts are handled as code page 1208 (UTF-8), so that target needs no conversion.
        if (cp != 1208) {
            std::string out(text.size() * 4 + 4, '\0');
            size_t left = out.size();
            int32_t crc = hostGetCodePageConvert(1208, static_cast<uint32_t>(cp), text.data(), text.size(),
                                                 out.data(), &left, 0);
            if (crc == 0 || crc == HOST_RC_CP_SUBSTITUTED) {
                // left now holds the unused room, so the difference is the converted length: with
                // 24 bytes of room and 19 left, 5 are kept.
                out.resize(out.size() - left);
                text = out;
            } else if (rc == 0) {
                // The unconverted text is still delivered; an earlier lookup failure keeps its own
                // code.
                rc = HOST_RC_CP_NO_CONVERSION;
            }
        }
    }
    return deliver(text, pBuffer, cbBuffer, rc);
}

// Unlike hostGetMessage, a missing file or number leaves the buffer empty, and no code page
// conversion takes place.
int32_t hostGetErrorMessage(char* pBuffer, uint32_t cbBuffer, uint32_t lineWidth, const char* pszFile,
                            const HostSqlca* pSqlca) {
    if (!pBuffer || cbBuffer == 0 || !pSqlca) return HOST_RC_BAD_ARGUMENT;
    pBuffer[0] = '\0';
    auto cat = pszFile ? load(pszFile) : nullptr;
    if (!cat) return HOST_RC_MSG_NO_FILE;
    std::string text;
    if (!lookup(*cat, pSqlca->sqlcode, text)) return HOST_RC_MSG_NOT_FOUND;
    // Tokens of the SQLCA, separated by 0xFF, are the inserts.
    std::string tokens(pSqlca->sqlerrmc,
                       pSqlca->sqlerrml > 0 && pSqlca->sqlerrml <= 70 ? pSqlca->sqlerrml : 0);
    // Owns the strings that ins points into, so it must live until substitute has run.
    std::string parts[HOST_MSG_INSERTS];
    const char* ins[HOST_MSG_INSERTS] = {};
    int n = 0;
    size_t start = 0;
    // "EMP", 0xFF, "NAME" gives two inserts, and a %3 in the text would vanish. Tokens beyond
    // HOST_MSG_INSERTS are ignored.
    while (n < HOST_MSG_INSERTS && !tokens.empty()) {
        size_t ff = tokens.find('\xFF', start);
        parts[n] = tokens.substr(start, ff == std::string::npos ? std::string::npos : ff - start);
        ins[n] = parts[n].c_str();
        ++n;
        if (ff == std::string::npos) break;
        start = ff + 1;
    }
    text = wrap(substitute(text, ins, nullptr, n), lineWidth);
    int32_t rc = deliver(text, pBuffer, cbBuffer, 0);
    // A cut text is reported as the number of bytes stored, not as an error.
    return rc == HOST_RC_MSG_TRUNCATED ? static_cast<int32_t>(cbBuffer - 1) : rc;
}

int32_t hostGetSqlstateMessage(char* pBuffer, uint32_t cbBuffer, uint32_t lineWidth, const char* pSqlstate) {
    if (!pBuffer || cbBuffer == 0 || !pSqlstate) return HOST_RC_BAD_ARGUMENT;
    pBuffer[0] = '\0';
    // Reads at most five characters, so the state needs no NUL behind it; a shorter one is
    // rejected.
    std::string state(pSqlstate, strnlen(pSqlstate, 5));
    if (state.size() != 5) return HOST_RC_BAD_ARGUMENT;
    const char* text = nullptr;
    for (const auto& s : kStates)
        if (state == s.state) text = s.text;
    // Must come before the class search, which would give 01H05 the plain warning text.
    if (!text && state.compare(0, 3, "01H") == 0) text = "The external routine returned a warning.";
    if (!text && state.compare(0, 2, "38") == 0) text = "The external routine reported an error.";
    if (!text)
        for (const auto& c : kClasses)
            if (state.compare(0, 2, c.state) == 0) text = c.text;
    if (!text) return HOST_RC_MSG_NOT_FOUND;
    std::string full = wrap("SQLSTATE " + state + ": " + text, lineWidth);
    int32_t rc = deliver(full, pBuffer, cbBuffer, 0);
    // Success is 0 here, not a length, and a cut text counts as success.
    return rc > 0 || rc == HOST_RC_MSG_TRUNCATED ? 0 : rc;
}

}  // extern "C"
