// Table-driven analysis of English suffixes on the upper-case letters of
// classified cells.
#include "hvkstem.h"

#include <cstring>

#include "hvkstatus.h"

namespace {

// Finds the stems an English word can be reduced to and tells whether two words share one. Each
// suffix selects a column of the rule table, and each row adds an ending to remove and a condition
// on what remains. hvk_StemWord has to be called first without a candidate, which stores the
// word's letters and stem marks in the work area. Later calls analyse a candidate in the same way
// and compare its stems with those marks, leaving the work area unchanged.
struct Suffix {
    const char* text;
    int group;
};
// All matching entries are tried, not just the first: a word in ERS is also tested for S. The
// empty suffix is a real entry, which applies the group 0 rules to the word as it stands.
constexpr Suffix kSuffixes[] = {
    {"S", 1},   {"ED", 2},  {"ING", 3},  {"ER", 4},    {"OR", 4},   {"ERS", 4}, {"ORS", 4},
    {"ION", 5}, {"IVE", 6}, {"ABLE", 7}, {"ABLED", 7}, {"MENT", 8}, {"", 0},
};

enum Cond {
    NOT_SIBILANT,
    SIBILANT,
    NONE,
    CONS_BEFORE,
    VOWEL_OR_EMPTY,
    ENDS_C,
    DOUBLED_CVC,
    ENDS_T,
    ENDS_T_SS
};

struct Rule {
    const char* ending;  // nullptr: no rule; "!" any one character
    bool cont;           // stem marked 'O': further suffixes are stripped from it
};
// X marks an empty slot. E0 and C0 both remove nothing beyond the suffix, but only a C0 stem is
// analysed further.
constexpr Rule X = {nullptr, false};
constexpr Rule E0 = {"", false};
constexpr Rule C0 = {"", true};

// Entry i belongs to row i of kRules, so the two tables must change together.
constexpr Cond kRowCond[13] = {NOT_SIBILANT,   SIBILANT, NONE,        CONS_BEFORE, CONS_BEFORE,
                               VOWEL_OR_EMPTY, ENDS_C,   DOUBLED_CVC, ENDS_T,      ENDS_T_SS,
                               NONE,           NONE,     NONE};

// rows 0..12, groups 0..8
constexpr Rule kRules[13][9] = {
    {E0, C0, E0, E0, C0, X, X, X, X},
    {E0, {"E", false}, E0, E0, E0, X, X, X, X},
    {{"FE", false}, {"VE", false}, X, X, X, X, X, X, X},
    {{"Y", false}, {"IE", false}, {"I", false}, {"Y", false}, {"Y", false}, X, X, X, X},
    {{"E", false}, {"E", false}, E0, E0, E0, X, X, X, X},
    {{"E", false}, {"E", false}, E0, {"E", false}, E0, X, X, X, X},
    {E0, E0, {"K", false}, {"K", false}, {"K", false}, X, X, X, X},
    {E0, E0, {"!", false}, {"!", false}, {"!", false}, X, X, X, X},
    {{"E", false}, X, X, X, X, E0, E0, E0, X},
    {E0, X, X, X, X, E0, E0, E0, X},
    {{"E", false}, X, X, X, X, {"AT", false}, {"AT", false}, C0, C0},
    {E0, X, X, X, X, {"AT", false}, {"AT", false}, C0, C0},
    {E0, X, X, X, X, X, X, X, X},
};

// Y is not a vowel here, so it satisfies the consonant tests.
bool vowel(uint8_t c) { return c == 'A' || c == 'E' || c == 'I' || c == 'O' || c == 'U'; }

bool endsWith(const uint8_t* s, int n, const char* t) {
    int k = static_cast<int>(std::strlen(t));
    if (k > n) return false;
    for (int i = 0; i < k; ++i)
        if (t[i] != '!' && s[n - k + i] != static_cast<uint8_t>(t[i])) return false;
    return true;
}

bool sibilant(const uint8_t* s, int n) {
    if (endsWith(s, n, "SH") || endsWith(s, n, "CH") || endsWith(s, n, "S") || endsWith(s, n, "X") ||
        endsWith(s, n, "Z"))
        return true;
    // An O after a non-vowel counts as well, as in POTATO, so that POTATOES loses ES.
    return n >= 2 && s[n - 1] == 'O' && !vowel(s[n - 2]);
}

// Condition of a row on the first n characters; group is the suffix's group.
bool condHolds(Cond c, const uint8_t* s, int n, int group) {
    switch (c) {
        case NOT_SIBILANT:
            return !sibilant(s, n);
        case SIBILANT:
            return sibilant(s, n);
        case NONE:
            return true;
        case CONS_BEFORE:
            return n > 0 && !vowel(s[n - 1]);
        case VOWEL_OR_EMPTY:
            return n == 0 || vowel(s[n - 1]);
        case ENDS_C:
            return endsWith(s, n, "C");
        case ENDS_T:
            return endsWith(s, n, "T");
        case ENDS_T_SS:
            return endsWith(s, n, "T") || endsWith(s, n, "SS");
        case DOUBLED_CVC:
            if (n < 3 || vowel(s[n - 3]) || !vowel(s[n - 2]) || vowel(s[n - 1])) return false;
            // In groups 2 to 4 the "!" ending has removed one character, which is still at s[n]
            // and has to repeat the last one kept. STOPPED loses ED and then a P; STOP remains,
            // with T, O, P as consonant, vowel, consonant.
            if (group >= 2 && group <= 4) return s[n - 1] == s[n];
            return true;
    }
    return false;
}

// Marks the stems of s[0..len); after each rule that applies, visit(n) may
// end the analysis by returning true.
template <class Visit>
bool analyse(const uint8_t* s, int len, uint8_t* marks, Visit visit) {
    std::memset(marks, 0, static_cast<size_t>(len));
    // The whole word is its own stem, however short it is. This needs len to be at least 1.
    marks[len - 1] = 'Y';
    int L = len;
    while (L > 1) {
        for (const Suffix& suf : kSuffixes) {
            int sl = static_cast<int>(std::strlen(suf.text));
            if (L <= sl || !endsWith(s, L, suf.text)) continue;
            int m = L - sl;
            for (int row = 0; row < 13; ++row) {
                const Rule& r = kRules[row][suf.group];
                if (!r.ending) continue;
                int el = static_cast<int>(std::strlen(r.ending));
                // CITIES loses S and then IE, CITY loses Y, and both arrive at CIT.
                if (m <= el || !endsWith(s, m, r.ending)) continue;
                int n = m - el;
                // A stem reached by a rule has at least three characters.
                if (n < 3 || !condHolds(kRowCond[row], s, n, suf.group)) continue;
                // O outranks Y: a stem that one rule allows to be stripped further keeps that mark
                // when another rule reaches it too.
                if (marks[n - 1] != 'O') marks[n - 1] = r.cont ? 'O' : 'Y';
                if (visit(n)) return true;
            }
        }
        // Continues with the longest O stem shorter than L, so L shrinks each round and the loop
        // ends. PAYMENTS marks PAYMENT, whose MENT then goes and leaves PAY.
        int next = 0;
        for (int k = L - 1; k >= 1; --k)
            if (marks[k - 1] == 'O') {
                next = k;
                break;
            }
        if (next == 0) break;
        L = next;
    }
    return false;
}

// A key of the second form is made of key units, whatever the word's cell
// size: each cell became one unit of two bytes, its letter folded into the
// second byte's low six bits.
constexpr int32_t kKeyUnit = 2;

int plainChars(const uint8_t* cells, int32_t len, int32_t cs, bool second, uint8_t* out) {
    const int32_t step = second ? kKeyUnit : cs;
    int n = 0;
    for (int32_t off = 0; off + step <= len; off += step) {
        uint8_t b;
        if (second) {
            uint8_t x = cells[off + 1];
            // Undoes the folding: 0x81 gives 1 + 64, which is the letter A.
            b = static_cast<uint8_t>((x & 0x3F) + (x > 63 ? 64 : 0));
        } else {
            // The letter is the byte just before the class byte, in two-byte and three-byte cells
            // alike.
            b = cells[off + cs - 2];
        }
        out[n++] = b;
    }
    return n;
}

}  // namespace

int32_t hvk_StemWord(HvkStemWork* work, int32_t cellSize, int32_t* stemLen, const uint8_t* cand,
                     int32_t candLen, int32_t keyForm, HvkStatus* st) {
    if (!st) return 0;
    // A size below 2 would make plainChars read in front of the cell.
    int32_t cs = cellSize < 2 ? 2 : cellSize;
    if (!work || !work->cells || work->len < 1 || work->len > HVK_STEM_MAX_BYTES || work->len < cs) {
        hvk_StatusSet(st, HVK_RC_UNEXPECTED, 1313, nullptr, nullptr, 0);
        return 0;
    }
    if (!cand) {
        if (!stemLen) {
            hvk_StatusSet(st, HVK_RC_PARAM, 1313, nullptr, nullptr, 0);
            return 0;
        }
        work->count = plainChars(work->cells, work->len, cs, false, work->chars);
        analyse(work->chars, work->count, work->marks, [](int) { return false; });
        int first = work->count;
        // marks[k - 1] stands for a stem of k characters, so the first mark set is the shortest
        // stem. For PAYMENTS that is 3, returned in bytes as 3 * cs.
        for (int k = 1; k <= work->count; ++k)
            if (work->marks[k - 1]) {
                first = k;
                break;
            }
        *stemLen = first * cs;
        return 0;
    }
    if (candLen > HVK_STEM_MAX_BYTES || candLen < 0) {
        hvk_StatusSet(st, HVK_RC_UNEXPECTED, 1313, nullptr, nullptr, 0);
        return 0;
    }
    if (work->count < 1) return 0;  // not set up
    uint8_t chars[HVK_STEM_MAX_CHARS];
    uint8_t marks[HVK_STEM_MAX_CHARS];
    int n = plainChars(cand, candLen, cs, keyForm != 0, chars);
    if (n < 1) return 0;
    // Two words share a stem when the same length is marked in both and the letters up to it are
    // equal.
    auto sharesStem = [&](int k) {
        return k <= work->count && work->marks[k - 1] != 0 &&
               std::memcmp(chars, work->chars, static_cast<size_t>(k)) == 0;
    };
    // The whole candidate is tested separately, because analyse calls visit only for stems reached
    // by a rule.
    if (sharesStem(n)) return 1;
    return analyse(chars, n, marks, sharesStem) ? 1 : 0;
}
