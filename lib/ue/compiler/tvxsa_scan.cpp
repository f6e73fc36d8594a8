// yylex: the scanner of the search-argument compiler.
//
// A state machine over the UTF-16 argument; its state (scanState,
// scanPosition) lives in the compile state, so each call goes on where the
// last stopped. States: '1' between tokens, '2' in a phrase, '3' after
// SECTION(S), '4' before a section name, '5' in a section name, '0' after a
// name (WEIGHT?), '6' after a section entry, '7' after ESCAPE, '8' in the
// escape text, '9' reading the language code after ABOUT.
//
// Keywords are matched on the upper-cased argument, in table order, with no
// word boundary after them; phrase and name text comes from the argument as
// written. Blanks are U+0020 only. Every read stays inside the argument: a
// unit at or past its length reads as NUL.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "tvxsa_build.h"
#include "tvxsa_compile.h"
#include "tvxsa_state.h"

namespace {

constexpr uint64_t kFnYylex = 0x1B001101;
// The limit is on positions, so the end of the argument must be reached below 4096: 4095 units can
// be scanned to their end, while 4096 units fail once the position gets there, even if the last
// token was already returned.
constexpr uint16_t kMaxPosition = 4096;
constexpr size_t kBufferUnits = 4096;
// One unit less than kBufferUnits, which leaves room for the closing NUL.
constexpr size_t kWordUnits = 4095; /* numbers, names, error texts */
constexpr size_t kWeightUnits = 2047;

// The text must be in upper case, as it is compared with the upper-cased argument. The place in
// the table matters where one keyword starts another: FORM stands before FOR, otherwise "FORM OF"
// would be read as FOR followed by an unknown "M".
struct Keyword {
    const char* text;
    int token;
    bool plural; /* a trailing "S" belongs to it */
};

// In the order they are tried; the first match wins.
constexpr Keyword kKeywords[] = {
    {"&", T_BOOLEAN_AND, false},
    {"|", T_BOOLEAN_OR, false},
    {"ACCUM", T_BOOLEAN_ACCUM, false},
    {"MINUS", T_BOOLEAN_MINUS, false},
    {"WEIGHT", T_WEIGHT, false},
    {"(", T_LEFT_PAREN, false},
    {")", T_RIGHT_PAREN, false},
    {",", T_COMMA, false},
    {"AND", T_AND, false},
    {"AS", T_AS, false},
    {"IN", T_IN, false},
    {"NOT", T_NOT, false},
    {"PARAGRAPH", T_PARAGRAPH, false},
    {"PRECISE", T_PRECISE, false},
    {"SAME", T_SAME, false},
    {"SENTENCE", T_SENTENCE, false},
    {"STEMMED", T_STEMMED, false},
    {"FORM", T_FORM, false},
    {"OF", T_OF, false},
    {"FUZZY", T_FUZZY, false},
    {"IS", T_IS, false},
    {"ABOUT", T_ABOUT, false},
    {"SECTION", T_SECTIONS, true},
    {"THESAURUS", T_THESAURUS, false},
    {"COUNT", T_COUNT, false},
    {"FOR", T_FOR, false},
    {"EXPAND", T_EXPAND, false},
    {"TERM", T_TERM, false},
    {"SYNONYM", T_SYNONYM, false},
    {"RELATED", T_RELATED, false},
    {"RELATION", T_RELATION, false},
    {"BROADER", T_BROADER, false},
    {"NARROWER", T_NARROWER, false},
    {"LEVEL", T_LEVELS, true},
    {"EXPANSION", T_MASK_EXPANSION, false},
    {"RESULT", T_RESULT, false},
    {"LIMIT", T_LIMIT, false},
    {"ATTRIBUTE", T_ATTRIBUTE, false},
    {"BETWEEN", T_BETWEEN, false},
    {"<", T_SMALLER, false},
    {">", T_HIGHER, false},
    {"STOP", T_STOP, false},
    {"SEARCH", T_SEARCH, false},
    {"AFTER", T_AFTER, false},
    {"DOCUMENT", T_DOCUMENTS, true},
    {"WORD", T_WORDS, true},
    {"ESCAPE", T_ESCAPE, false},
};

// In the order they are matched.
constexpr const char* kLanguages[] = {
    "AR_AA", "BE_BY", "BG_BG", "CA_ES", "CS_CZ", "DA_DK", "DE_CH", "DE_DE", "EL_GR", "EN_AU", "EN_BE",
    "EN_GB", "EN_US", "EN_ZA", "ES_ES", "ET_EE", "FI_FI", "FR_BE", "FR_CA", "FR_CH", "FR_FR", "GU_IN",
    "HE_IL", "HI_IN", "HR_HR", "HU_HU", "ID_ID", "IT_CH", "IS_IS", "IT_IT", "IW_IL", "JA_JP", "KK_KZ",
    "KO_KR", "LT_LT", "LV_LV", "MK_MK", "MS_MY", "MR_IN", "NB_NO", "NL_BE", "NL_NL", "NN_NO", "NO_NO",
    "PL_PL", "PT_BR", "PT_PT", "RO_RO", "RU_RU", "SH_SP", "SK_SK", "SL_SI", "SQ_AL", "SR_SP", "SV_SE",
    "TA_IN", "TE_IN", "TH_TH", "TR_TR", "UK_UA", "VI_VN", "ZH_CN", "ZH_TW",
};
// language() compares whole codes, so their order does not change which one matches; the count
// catches an entry lost or added by mistake.
static_assert(sizeof kLanguages / sizeof kLanguages[0] == 63, "63 language codes");

// Holds nothing but the two pointers, since yylex builds a new one for each call. The step methods
// share one convention: -1 means go on with the next step, a positive value is a token, and 0 ends
// the scan, either at the end of the argument or after an error, which only state->error tells
// apart.
class Scanner {
public:
    Scanner(YYSTYPE* value, _TVXTLSData* s) : v(value), s(s) {}
    int run();

private:
    char16_t at(size_t pos) const {
        return pos < static_cast<size_t>(s->searchArgumentLength) ? s->searchArgument[pos] : u'\0';
    }
    // Uses the same positions as at(), which works because the upper-casing replaces unit by unit
    // and leaves the length alone.
    char16_t upperAt(size_t pos) const {
        return pos < static_cast<size_t>(s->searchArgumentLength) ? s->searchArgumentUpper[pos] : u'\0';
    }
    char16_t here() const { return at(s->scanPosition); }
    void skipBlanks() {
        while (here() == u' ') ++s->scanPosition;
    }
    // Blanks at the start of a step: false when they reach the position
    // limit, which the next step reports.
    bool skipLeadingBlanks() {
        skipBlanks();
        return s->scanPosition < kMaxPosition;
    }
    // A keyword cut short by the end of the argument does not match: for "AN" against "AND" the
    // third unit reads as NUL.
    bool keywordHere(const char* text) const {
        for (size_t i = 0; text[i] != '\0'; ++i)
            if (upperAt(s->scanPosition + i) != static_cast<char16_t>(text[i])) return false;
        return true;
    }
    // The 0 lets a step write "return fail(...)"; the parser then sees the end of its input, and
    // Parse finds the failure in the error record.
    int fail(int32_t code, uint32_t reason) {
        TvxErrorSetTvxError(code, kFnYylex, reason, s->error);
        return 0;
    }
    // Error 159: a part of the argument is longer than 4096 units.
    int tooLong(uint32_t reason) {
        fail(159, reason);
        TvxErrorAddMsgLong(kMaxPosition, s->error);
        return 0;
    }
    // The unit here (both of a doubled quote) onto the token, which holds
    // at most limit units.
    int append(bool doubled, size_t limit, uint32_t reason) {
        const size_t take = doubled ? 2 : 1;
        // Tested before the first unit is written, so a doubled quote is taken whole or refused
        // whole: with one unit of room left it is an error.
        if (s->tokenLength + take > limit) return tooLong(reason);
        for (size_t i = 0; i < take; ++i) s->token[s->tokenLength++] = at(s->scanPosition++);
        return -1;
    }
    // The last node is the entry being read. The list must already have its first node, which
    // startSections() creates.
    _VARIABLE_LIST* lastNode() const {
        _VARIABLE_LIST* last = s->sectionList;
        while (last->next != nullptr) last = last->next;
        return last;
    }
    // The memory belongs to the compile and nothing in the scanner frees it, so texts and nodes
    // given to the parser outlive this Scanner.
    char16_t* units(size_t count) {
        return static_cast<char16_t*>(tvxsaAllocate(count * sizeof(char16_t), s));
    }
    // The units from the position up to a stop unit or the limit, into a new
    // buffer; null after error 105 with the reason given.
    char16_t* takeWord(size_t bufferUnits, size_t limit, const char16_t* stops, uint32_t noMemory,
                       size_t* length);
    bool utf8(const char16_t* text, size_t length, std::string* out);

    int betweenTokens();
    int startPhrase();
    int inPhrase();
    int keyword(const Keyword& k);
    int number();
    int unrecognised();
    int startSections();
    int beforeName();
    int inName();
    int afterName();
    int afterEntry();
    int afterEscape();
    int inEscape();
    int language();

    YYSTYPE* v;
    _TVXTLSData* s;
};

// The limit must be below bufferUnits, because the NUL goes to index n, which can equal the limit.
// The stop unit is left for the next step: "12) " with the stops blank and ")" gives "12" and
// leaves the position on ")". A word that reaches the limit is cut there without an error, so a
// caller that cares must check the length.
char16_t* Scanner::takeWord(size_t bufferUnits, size_t limit, const char16_t* stops, uint32_t noMemory,
                            size_t* length) {
    char16_t* buffer = units(bufferUnits);
    if (buffer == nullptr) {
        fail(105, noMemory);
        return nullptr;
    }
    const std::u16string_view stopUnits(stops);
    size_t n = 0;
    for (;;) {
        const char16_t c = here();
        if (c == u'\0' || n == limit || stopUnits.find(c) != std::u16string_view::npos) break;
        buffer[n++] = c;
        ++s->scanPosition;
    }
    buffer[n] = u'\0';
    *length = n;
    return buffer;
}

bool Scanner::utf8(const char16_t* text, size_t length, std::string* out) {
    if (s->toUtf8 == nullptr) {
        fail(103, 42);
        return false;
    }
    TvxError local;
    // The converter counts bytes, hence the factor; the length parameter counts UTF-16 units.
    if (s->toUtf8->convertData(length * sizeof(char16_t), reinterpret_cast<const char*>(text), local) != 0) {
        tvxsaCopyError(local, s);
        return false;
    }
    out->assign(reinterpret_cast<const char*>(s->toUtf8->getTargetData()), s->toUtf8->getTargetSize());
    return true;
}

int Scanner::run() {
    if (s->searchArgument == nullptr || s->searchArgumentUpper == nullptr) return fail(155, 1);
    // firstScan must be 1 at the first call of a compile. Later calls must find 0, or they would
    // drop the state the last call stopped in.
    if (s->firstScan == 1) {
        s->scanState = '1';
        s->firstScan = 0;
    }
    for (;;) {
        // Checked before every step, which also bounds the states that take one unit at a time. A
        // position equal to the argument's length is allowed: that is the end, where the steps
        // read NUL.
        if (s->scanPosition > s->searchArgumentLength || s->scanPosition >= kMaxPosition) return tooLong(41);
        int token = -1;
        switch (s->scanState) {
            case '1':
                token = betweenTokens();
                break;
            case '2':
                token = inPhrase();
                break;
            case '3':
                token = startSections();
                break;
            case '4':
                token = beforeName();
                break;
            case '5':
                token = inName();
                break;
            case '0':
                token = afterName();
                break;
            case '6':
                token = afterEntry();
                break;
            case '7':
                token = afterEscape();
                break;
            case '8':
                token = inEscape();
                break;
            case '9':
                token = language();
                break;
            default: {
                fail(103, 40);
                TvxErrorAddTraceString("Scan type:", s->error);
                TvxErrorAddTraceChar(s->scanState, s->error);
                return 0;
            }
        }
        if (token >= 0) return token;
    }
}

// One step of state '1': a token, or -1 to go on (a phrase started).
int Scanner::betweenTokens() {
    if (!skipLeadingBlanks()) return -1;
    const char16_t c = here();
    if (c == u'\0') return 0;
    // Blanks were skipped and the end was tested above, so trailing blanks are accepted after the
    // end mark, while anything else is error 166.
    if (s->endOfSearchArgument == 'Y') return fail(166, 2);
    if (c == u'"') return startPhrase();
    for (const Keyword& k : kKeywords)
        if (keywordHere(k.text)) return keyword(k);
    // A sign starts a number only once ATTRIBUTE has been seen; elsewhere "-5" ends as an
    // unrecognised word.
    if ((c >= u'0' && c <= u'9') || (s->attributeMode == 'Y' && (c == u'+' || c == u'-'))) return number();
    return unrecognised();
}

// Moves past the keyword and prepares the state that the following text needs. The token itself is
// returned at once, so a new scanState takes effect at the next call.
int Scanner::keyword(const Keyword& k) {
    s->scanPosition = static_cast<uint16_t>(s->scanPosition + std::strlen(k.text));
    if (k.plural && upperAt(s->scanPosition) == u'S') ++s->scanPosition;
    switch (k.token) {
        case T_ABOUT:
            // State '9' takes a blank as the end of the code, so without this skip "ABOUT EN_US"
            // would yield an empty code and error 146.
            skipBlanks();
            s->token = units(kBufferUnits);
            if (s->token == nullptr) return fail(105, 4);
            s->tokenLength = 0;
            s->scanState = '9';
            break;
        case T_SECTIONS:
            // writeOptions() reads this flag to add the section's field numbers and weight;
            // HVKDS_releaseQueryStructure() sets it back to 'N'.
            s->sectionsUsed = 'Y';
            s->scanState = '3';
            break;
        case T_EXPAND:
            // While this is 'Y', HVKDS_writePhraseToTargetStream() writes no term and only notes
            // whether the phrase is masked.
            s->expandPending = 'Y';
            break;
        case T_ATTRIBUTE: {
            // From here on numbers may hold signs, decimal points or commas, and exponents; see
            // checkNumberValue().
            s->attributeMode = 'Y';
            auto* range = static_cast<TvxAttributeRange*>(tvxsaAllocate(sizeof(TvxAttributeRange), s));
            if (range == nullptr) return fail(105, 5);
            *range = {0, -1.7976931348623157e308, 1.7976931348623157e308};
            // The range starts as all finite doubles with attribute number 0.
            // HVKDS_mapAttributeNameToNumber() fills in the number and gives error 103 if no range
            // exists.
            s->attributeRange = range;
            break;
        }
        case T_ESCAPE:
            // s->mask belongs to the phrase scanned last, so ESCAPE is accepted after "do%" but
            // refused with 175 after "dog".
            if (s->mask == nullptr || (s->mask->singleMaskPresent != 'Y' && s->mask->multiMaskPresent != 'Y'))
                return fail(175, 6);
            s->mask->escapeGiven = 'Y';
            s->scanState = '7';
            break;
        default:
            break;
    }
    return k.token;
}

int Scanner::number() {
    size_t length = 0;
    // A comma does not end the number. "5,3" is therefore one word: a valid number after
    // ATTRIBUTE, error 151 otherwise.
    char16_t* text = takeWord(kBufferUnits, kWordUnits, u" )", 7, &length);
    if (text == nullptr) return 0;
    if (checkNumberValue(text, s) != 0) {
        fail(151, 9);
        addUString2MsgString(text, s);
        return 0;
    }
    v->text = text;
    return T_NUMBER;
}

int Scanner::unrecognised() {
    // Takes everything up to the next blank, so that the message shows the whole word and not just
    // its first unit.
    size_t length = 0;
    char16_t* text = takeWord(kBufferUnits, kWordUnits, u" ", 10, &length);
    if (text == nullptr) return 0;
    fail(151, 12);
    addUString2MsgString(text, s);
    return 0;
}

int Scanner::startPhrase() {
    ++s->scanPosition;
    // Blanks after the opening quote are dropped, so a phrase of blanks alone counts as empty and
    // fails with 155.
    skipBlanks();
    // Mask and phrase text share one block, the text with one unit more for its NUL. The mask
    // pointer given to the parser thus leads to the phrase as well.
    auto* mask =
        static_cast<_MSK*>(tvxsaAllocate(sizeof(_MSK) + (kTvxsaPhraseUnits + 1) * sizeof(char16_t), s));
    if (mask == nullptr) return fail(105, 3);
    *mask = {'N', 0, 0, 'N', u'_', 'N', u'%'};
    s->mask = mask;
    v->mask = mask;
    s->token = tvxsaPhraseText(mask);
    s->token[0] = u'\0';
    s->tokenLength = 0;
    s->scanState = '2';
    return -1;
}

// One unit of a phrase; the closing quote decides the token.
int Scanner::inPhrase() {
    const char16_t c = here();
    // A doubled quote is part of the phrase, and append() stores both of its units.
    const bool doubled = c == u'"' && at(s->scanPosition + 1u) == u'"';
    if (c == u'"' && !doubled) {
        ++s->scanPosition;
        s->token[s->tokenLength] = u'\0';
        if (s->tokenLength == 0) return fail(155, 13);
        s->scanState = '1';
        _MSK* m = s->mask;
        // Runs at the closing quote because it needs the whole phrase. An ESCAPE clause is not
        // known yet, so "50!%" followed by ESCAPE "!" is still returned as masked although its
        // only mask is escaped.
        chkMasking(m, s->token, s->tokenLength, s);
        v->mask = m;
        const bool masked = m->singleMaskPresent == 'Y' || m->multiMaskPresent == 'Y';
        return masked ? T_WORD_OR_PHRASE_MASKING : T_WORD_OR_PHRASE;
    }
    if (c == u'\0') return fail(170, 14);
    // No index word holds a control character, and the engine's condition
    // text would not read one as itself: a term that holds one is the
    // argument's syntax error, at the character.
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
        // The position has not moved past the character, so the error position recorded from it
        // points there.
        tvxyyerror("control character", s);
        return 0;
    }
    return append(doubled, kTvxsaPhraseUnits, 15);
}

int Scanner::startSections() {
    if (!skipLeadingBlanks()) return -1;
    if (here() != u'(') return fail(168, 19);
    ++s->scanPosition;
    skipBlanks();
    auto* node = static_cast<_VARIABLE_LIST*>(tvxsaAllocate(sizeof(_VARIABLE_LIST), s));
    if (node == nullptr) return fail(105, 17);
    *node = {nullptr, 0, 0, 0, nullptr};
    s->sectionList = node;
    v->list = node;
    // Each section entry gets one query part, here and in afterEntry(). Both lists must keep the
    // same length and order, because chooseTargetStream() walks them side by side to give each
    // part its own section's options.
    s->sectionQuery = createNewQueryStructure(s);
    if (s->sectionQuery == nullptr) return 0;
    // One buffer serves all names of the clause; inName() empties it after each.
    s->token = units(kBufferUnits);
    if (s->token == nullptr) return fail(105, 18);
    s->token[0] = u'\0';
    s->tokenLength = 0;
    if (tvxsaHasError(s)) return 0;
    s->scanState = '4';
    return -1;
}

int Scanner::beforeName() {
    if (!skipLeadingBlanks()) return -1;
    if (here() != u'"') return fail(171, 20);
    ++s->scanPosition;
    skipBlanks();
    s->scanState = '5';
    return -1;
}

int Scanner::inName() {
    const char16_t c = here();
    const bool doubled = c == u'"' && at(s->scanPosition + 1u) == u'"';
    if (c == u'"' && !doubled) {
        ++s->scanPosition;
        if (s->tokenLength == 0) return fail(160, 21);
        // The name needs its own copy, since the next name overwrites the token buffer.
        char16_t* copy = units(s->tokenLength + 1u);
        if (copy == nullptr) return fail(105, 23);
        std::memcpy(copy, s->token, s->tokenLength * sizeof(char16_t));
        copy[s->tokenLength] = u'\0';
        _VARIABLE_LIST* last = lastNode();
        last->name = copy;
        last->nameLength = s->tokenLength;
        // With a count above 1, HVKDS_combineAndWriteSearchPrimary() puts parentheses around the
        // joined parts.
        ++s->sectionCount;
        s->token[0] = u'\0';
        s->tokenLength = 0;
        s->scanState = '0';
        return -1;
    }
    if (c == u'\0') return fail(172, 24);
    return append(doubled, kWordUnits, 25);
}

// An optional WEIGHT after a section name. A weight out of range is
// recorded and the scan goes on; the compile fails at its end.
int Scanner::afterName() {
    if (!skipLeadingBlanks()) return -1;
    // Set before the look for WEIGHT, so that the scan goes on behind the entry whether or not a
    // weight follows.
    s->scanState = '6';
    if (!keywordHere("WEIGHT")) return -1;
    s->scanPosition = static_cast<uint16_t>(s->scanPosition + 6);
    skipBlanks();
    size_t length = 0;
    // isNumber() returns 0 for a digit, so this branch is the one where no digit follows WEIGHT.
    if (isNumber(here())) {
        char16_t* text = takeWord(kBufferUnits, kWordUnits, u" ", 30, &length);
        if (text == nullptr) return 0;
        fail(151, 32);
        addUString2MsgString(text, s);
        return 0;
    }
    // Takes up to one unit more than kWeightUnits, so that a length of 2048 shows the number is
    // too long; the buffer has one further unit for the NUL.
    char16_t* text = takeWord(kWeightUnits + 2, kWeightUnits + 1, u" ),", 26, &length);
    if (text == nullptr) return 0;
    if (length > kWeightUnits || checkNumberValue(text, s) != 0) {
        // Cuts an overlong text for the message; a shorter text has its own NUL earlier and is not
        // changed.
        text[kWeightUnits] = u'\0';
        fail(151, 28);
        addUString2MsgString(text, s);
        return 0;
    }
    std::string digits;
    if (!utf8(text, length, &digits)) return 0;
    int64_t value = 0;
    bool big = false;
    for (char d : digits) {
        if (d < '0' || d > '9') break;
        value = value * 10 + (d - '0');
        // Tested after each digit, so the product cannot overflow 64 bits however long the number
        // is: 2147483648 stops at its last digit, when 214748364 * 10 + 8 passes INT32_MAX.
        if (value > INT32_MAX) {
            big = true;
            break;
        }
    }
    if (big || value < 1 || value > 1000) {
        fail(154, 29);
        // A value beyond 32 bits cannot go into the message as a number, so its digits are
        // inserted as text.
        if (big)
            TvxErrorAddMsgString(digits.c_str(), s->error);
        else
            TvxErrorAddMsgLong(static_cast<int32_t>(value), s->error);
        addRangeInserts("WEIGHT LIMIT", 1000, s);
        return -1;
    }
    // The last node is still the entry just named, because afterEntry() adds the next one only at
    // a comma.
    lastNode()->weight = static_cast<int32_t>(value);
    s->conditionFlags |= 1;
    return -1;
}

// Closes the clause or starts its next entry. The whole clause is scanned in one yylex call: ("a",
// "b" WEIGHT 5) goes through states 3, 4, 5, 0, 6 and, after the comma, 4, 5, 0, 6 again, and ")"
// then returns T_VARIABLE_LIST with both nodes.
int Scanner::afterEntry() {
    if (!skipLeadingBlanks()) return -1;
    const char16_t c = here();
    if (c == u')') {
        ++s->scanPosition;
        s->scanState = '1';
        v->list = s->sectionList;
        return T_VARIABLE_LIST;
    }
    if (c != u',') return fail(169, 34);
    ++s->scanPosition;
    skipBlanks();
    s->token[0] = u'\0';
    s->tokenLength = 0;
    auto* node = static_cast<_VARIABLE_LIST*>(tvxsaAllocate(sizeof(_VARIABLE_LIST), s));
    if (node == nullptr) return fail(105, 33);
    *node = {nullptr, 0, 0, 0, nullptr};
    lastNode()->next = node;
    sectionQuery* query = createNewQueryStructure(s);
    if (query == nullptr) return 0;
    sectionQuery* end = s->sectionQuery;
    while (end->next != nullptr) end = end->next;
    // Added at the end, not the front, to match the order of the section list.
    end->next = query;
    s->scanState = '4';
    return -1;
}

// An escape character outside quotes counts as given; the parser refuses
// the end of the argument here as a syntax error.
int Scanner::afterEscape() {
    if (!skipLeadingBlanks()) return -1;
    const char16_t c = here();
    if (c == u'\0') return 0;
    ++s->scanPosition;
    if (c == u'"') {
        s->scanState = '8';
        return -1;
    }
    // The state stays '7', so such a character adds to the count: ESCAPE x"!" reaches 2 and fails
    // with 173 at the closing quote.
    s->mask->escapeChar = c;
    ++s->mask->escapeCount;
    return -1;
}

int Scanner::inEscape() {
    const char16_t c = here();
    if (c == u'\0') return 0;
    ++s->scanPosition;
    if (c != u'"') {
        s->mask->escapeChar = c;
        ++s->mask->escapeCount;
        return -1;
    }
    s->scanState = '1';
    // Exactly one unit is accepted: "" counts 0 and "!!" counts 2. Blanks are counted too, so " !"
    // fails here, and a single blank fails in the next test.
    if (s->mask->escapeCount != 1) return fail(173, 35);
    if (s->mask->escapeChar == u' ') return fail(174, 36);
    // The token carries no value of its own; the character stays in the mask, where
    // setSingleOrAnyMask() and removeEscapeCharFromPhrase() read it.
    return T_ESCAPE_CHAR;
}

// The word after ABOUT is a language code: one of the 63, exactly.
int Scanner::language() {
    const char16_t c = here();
    // Only a blank or the end closes the code, so in EN_US"cat" the quoted part is read as part of
    // the code and the word is refused.
    if (c != u' ' && c != u'\0') {
        // Units beyond the limit are dropped while the position still moves on; the full buffer
        // keeps one unit for the NUL.
        if (s->tokenLength < kWordUnits) s->token[s->tokenLength++] = c;
        ++s->scanPosition;
        return -1;
    }
    s->scanState = '1';
    s->token[s->tokenLength] = u'\0';
    std::string word;
    if (!utf8(s->token, s->tokenLength, &word)) return 0;
    // A word that would not fit with its NUL cannot be copied and falls through to error 146.
    if (word.size() < sizeof s->language) {
        // Runs one past the last byte to write the NUL. Upper-casing makes "en_us" match EN_US,
        // while the token keeps the spelling as written.
        for (size_t i = 0; i <= word.size(); ++i) {
            const char b = i < word.size() ? word[i] : '\0';
            s->language[i] = (b >= 'a' && b <= 'z') ? static_cast<char>(b - 'a' + 'A') : b;
        }
        for (const char* code : kLanguages) {
            if (std::strcmp(code, s->language) == 0) {
                v->text = s->token;
                return T_LANGUAGE;
            }
        }
    }
    fail(146, 37);
    addUString2MsgString(s->token, s);
    return 0;
}

}  // namespace

int yylex(YYSTYPE* value, _TVXTLSData* state) { return Scanner(value, state).run(); }

// Compares code units, not code points: a surrogate pair sorts before U+FF21, since its first unit
// is below 0xE000.
int utf16_strncmp(const char16_t* a, const char16_t* b, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
        if (a[i] == u'\0') return 0;
    }
    return 0;
}

size_t utf16_strlen(const char16_t* text) { return std::char_traits<char16_t>::length(text); }

// Returns 0 for a digit and 1 otherwise, the reverse of what a condition such as "if
// (isNumber(c))" suggests.
int isNumber(char16_t unit) { return unit >= u'0' && unit <= u'9' ? 0 : 1; }

// Returns 0 when every unit is allowed, 1 at the first that is not: "1.5" passes after ATTRIBUTE
// and fails elsewhere. It judges single units, not the form of the whole number, and empty text
// passes, so callers make sure of a first unit themselves.
int checkNumberValue(const char16_t* text, _TVXTLSData* state) {
    const bool attribute = state->attributeMode == 'Y';
    for (const char16_t* p = text; *p != u'\0'; ++p) {
        if (!isNumber(*p)) continue;
        if (attribute && std::u16string_view(u"+,-.eE").find(*p) != std::u16string_view::npos) continue;
        return 1;
    }
    return 0;
}
