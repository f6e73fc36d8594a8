// Message tables of loaded libraries and language identifiers on POSIX.
#include "win/win_message.h"

#include <dlfcn.h>
#include <strings.h>

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "win/win_env.h"

namespace {

// Formats messages from a table exported by a loaded library, and turns locale names into 16-bit
// language identifiers. The formatter finds the table with dlsym, picks the text by id and
// language, and expands its escapes piece by piece through append, which does the cutting. The
// user's and the system's default languages both go through winLangIDFromLocaleName, which looks
// names up in kLanguages.
struct LanguageName {
    const char* pszLanguage;
    const char* pszTerritory;  // null: the language's default
    uint16_t usId;
};

// The sublanguage sits above bit 10: 0x0809 is sublanguage 2 of language 9. A language needs its
// row with a null territory, or its unlisted territories end up as English.
const LanguageName kLanguages[] = {
    {"en", "US", 0x0409},    {"en", "GB", 0x0809},    {"en", "AU", 0x0C09},    {"en", "CA", 0x1009},
    {"en", nullptr, 0x0409}, {"de", "CH", 0x0807},    {"de", "AT", 0x0C07},    {"de", nullptr, 0x0407},
    {"fr", "BE", 0x080C},    {"fr", "CA", 0x0C0C},    {"fr", "CH", 0x100C},    {"fr", nullptr, 0x040C},
    {"es", "MX", 0x080A},    {"es", nullptr, 0x0C0A}, {"it", "CH", 0x0810},    {"it", nullptr, 0x0410},
    {"pt", "PT", 0x0816},    {"pt", nullptr, 0x0416}, {"zh", "TW", 0x0404},    {"zh", "HK", 0x0C04},
    {"zh", "SG", 0x1004},    {"zh", nullptr, 0x0804}, {"nl", "BE", 0x0813},    {"nl", nullptr, 0x0413},
    {"ja", nullptr, 0x0411}, {"ko", nullptr, 0x0412}, {"sv", nullptr, 0x041D}, {"da", nullptr, 0x0406},
    {"fi", nullptr, 0x040B}, {"nb", nullptr, 0x0414}, {"no", nullptr, 0x0414}, {"nn", nullptr, 0x0814},
    {"pl", nullptr, 0x0415}, {"cs", nullptr, 0x0405}, {"hu", nullptr, 0x040E}, {"ru", nullptr, 0x0419},
    {"tr", nullptr, 0x041F}, {"el", nullptr, 0x0408}, {"he", nullptr, 0x040D}, {"ar", nullptr, 0x0401},
    {"th", nullptr, 0x041E}, {"sk", nullptr, 0x041B}, {"sl", nullptr, 0x0424}, {"hr", nullptr, 0x041A},
    {"bg", nullptr, 0x0402}, {"ro", nullptr, 0x0418}, {"uk", nullptr, 0x0422}, {"ca", nullptr, 0x0403},
};

constexpr uint16_t kEnglishUS = 0x0409;

std::atomic<const char*> g_pszSystemLocaleFile{nullptr};

// Keeps ulPos at most ulSize - 1, so the subtraction cannot wrap and a byte stays free for the
// NUL. With ulSize 8 and ulPos 5, two more characters fit and the rest is dropped.
void append(char* pszBuffer, size_t ulSize, size_t& ulPos, const char* pchText, size_t ulLength) {
    if (ulSize == 0) return;
    size_t room = ulSize - 1 - ulPos;
    if (ulLength > room) ulLength = room;
    memcpy(pszBuffer + ulPos, pchText, ulLength);
    ulPos += ulLength;
}

}  // namespace

extern "C" long winFormatMessageFromModule(void* hModule, uint32_t ulId, uint16_t usLanguage,
                                           const char* const* ppszInserts, size_t ulInsertCount,
                                           char* pszBuffer, size_t ulSize) {
    if (hModule == nullptr || pszBuffer == nullptr || ulSize == 0) return -1;
    auto* table = static_cast<const WinMessageEntry*>(dlsym(hModule, WIN_MESSAGE_TABLE_SYMBOL));
    if (table == nullptr) return -1;
    const char* text = nullptr;
    // The null text ends the table, so an entry without text hides all entries after it. Of
    // duplicates, the first one wins.
    for (const WinMessageEntry* e = table; e->pszText != nullptr; ++e)
        if (e->ulId == ulId && e->usLanguage == usLanguage) {
            text = e->pszText;
            break;
        }
    if (text == nullptr) return -1;

    size_t pos = 0;
    for (const char* p = text; *p != '\0';) {
        if (*p != '%') {
            const char* q = strchr(p, '%');
            size_t n = q ? static_cast<size_t>(q - p) : strlen(p);
            append(pszBuffer, ulSize, pos, p, n);
            p += n;
            continue;
        }
        char c = p[1];
        // A lone "%" at the end of the text is dropped.
        if (c == '\0') {
            ++p;
            break;
        }
        if (c == '0') break;
        if (c >= '1' && c <= '9') {
            p += 1;
            unsigned n = 0;
            // Takes at most two digits, so "%123" is insert 12 followed by the text "3". The first
            // digit is 1 to 9, so n is at least 1 and n - 1 is a valid index below.
            for (int digits = 0; digits < 2 && *p >= '0' && *p <= '9'; ++digits)
                n = n * 10 + unsigned(*p++ - '0');
            if (*p == '!') {
                const char* close = strchr(p + 1, '!');
                // Without a closing "!", p stays on the first one, and it is printed as ordinary
                // text.
                if (close != nullptr) p = close + 1;
            }
            if (n <= ulInsertCount && ppszInserts != nullptr && ppszInserts[n - 1] != nullptr)
                append(pszBuffer, ulSize, pos, ppszInserts[n - 1], strlen(ppszInserts[n - 1]));
            continue;
        }
        // Starts out pointing at the escaped character itself, so "%%" and "%." need no case of
        // their own.
        const char* out = &p[1];
        if (c == 'n')
            out = "\n";
        else if (c == 't')
            out = "\t";
        else if (c == 'r')
            out = "\r";
        append(pszBuffer, ulSize, pos, out, 1);
        p += 2;
    }
    pszBuffer[pos] = '\0';
    return static_cast<long>(pos);
}

extern "C" uint16_t winLangIDFromLocaleName(const char* pszLocale) {
    if (pszLocale == nullptr) return kEnglishUS;
    std::string language, territory;
    const char* p = pszLocale;
    while (std::isalpha(static_cast<unsigned char>(*p)))
        language += char(std::tolower(static_cast<unsigned char>(*p++)));
    if (*p == '_' || *p == '-') {
        ++p;
        while (std::isalpha(static_cast<unsigned char>(*p)))
            territory += char(std::toupper(static_cast<unsigned char>(*p++)));
    }
    // Exact pairs are tried before defaults, whatever the row order: "de_AT" gives 0x0C07, while
    // "de_DE.UTF-8" has no row for DE and falls to 0x0407 in the second loop.
    for (const LanguageName& l : kLanguages)
        if (language == l.pszLanguage && l.pszTerritory != nullptr && territory == l.pszTerritory)
            return l.usId;
    for (const LanguageName& l : kLanguages)
        if (language == l.pszLanguage && l.pszTerritory == nullptr) return l.usId;
    return kEnglishUS;
}

extern "C" uint16_t winGetUserDefaultLangID(void) {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = winGetEnv(name);
        // The first non-empty variable decides even when its locale is unknown: LC_ALL=C gives
        // English although LANG may be de_DE.
        if (v != nullptr && *v != '\0') return winLangIDFromLocaleName(v);
    }
    return kEnglishUS;
}

extern "C" uint16_t winGetSystemDefaultLangID(void) {
    const char* path = g_pszSystemLocaleFile.load();
    FILE* f = fopen(path ? path : "/etc/default/locale", "r");
    if (f == nullptr) return kEnglishUS;
    uint16_t id = kEnglishUS;
    char line[256];
    while (fgets(line, sizeof line, f) != nullptr) {
        if (strncmp(line, "LANG=", 5) != 0) continue;
        const char* v = line + 5;
        // Only the opening quote needs skipping; the closing quote or line end stops the parser,
        // which reads letters.
        if (*v == '"') ++v;
        id = winLangIDFromLocaleName(v);
        break;
    }
    fclose(f);
    return id;
}

// Only the pointer is kept, so the string must stay valid for as long as it is set.
extern "C" void winSetSystemLocaleFile(const char* pszPath) { g_pszSystemLocaleFile.store(pszPath); }
