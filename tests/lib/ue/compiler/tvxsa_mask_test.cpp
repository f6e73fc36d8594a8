// Masks of a phrase: the mask flags, ESCAPE with its replacement characters
// and escape removal, and the refusal of masks where ESCAPE is required.
#include <gtest/gtest.h>

#include <string>

#include "tests/lib/ue/compiler/tvxsa_build_test_util.h"
#include "tests/lib/ue/ue_test_util.h"

namespace {

using uetest::Builder;
using uetest::outcome;

// The phrase as the scanner leaves it: a mask record with the text behind
// it, its flags set, and the compile's token pointing at it.
_MSK* phrase(Builder& b, const std::u16string& text) {
    // One block holds the record and, right behind it, room for kTvxsaPhraseUnits units and their
    // terminator; a longer text would run over its end.
    auto* mask = static_cast<_MSK*>(
        tvxsaAllocate(sizeof(_MSK) + (kTvxsaPhraseUnits + 1) * sizeof(char16_t), &b.state));
    *mask = {'N', 0, 0, 'N', u'_', 'N', u'%'};
    char16_t* token = tvxsaPhraseText(mask);
    // The count of size() + 1 takes the terminator along.
    std::char_traits<char16_t>::copy(token, text.c_str(), text.size() + 1);
    b.state.mask = mask;
    b.state.token = token;
    b.state.tokenLength = static_cast<uint16_t>(text.size());
    // This comes last because it works on the copied text. It turns the 'N' flags of the fresh
    // record into 'Y' where it finds masks.
    chkMasking(mask, token, text.size(), &b.state);
    return mask;
}

TEST(Masks, FlagsOfAPhrase) {
    const struct {
        std::u16string text;
        uint32_t ccsid;
        char single, multi;
    } cases[] = {
        {u"plain", 1208, 'N', 'N'},  {u"a_b", 1208, 'Y', 'N'},      {u"50%", 1208, 'N', 'Y'},
        {u"what?", 1208, 'Y', 'Y'},  {u"a*", 1208, 'Y', 'Y'},       {u"a\uFF05", 1208, 'N', 'N'},
        {u"a\uFF05", 943, 'N', 'Y'}, {u"a\uFF3F", 13488, 'Y', 'N'},
    };
    for (const auto& c : cases) {
        Builder b(u"", 0, c.ccsid);
        const _MSK* m = phrase(b, c.text);
        EXPECT_EQ(m->singleMaskPresent, c.single) << c.ccsid;
        EXPECT_EQ(m->multiMaskPresent, c.multi) << c.ccsid;
    }
}

// Replacement characters are taken from the candidates in their fixed order, first for the multi
// mask, then for the single one, passing over the escape character and what the phrase holds. For
// 50\%_ that gives '!' and '&': the escaped percent stays as a plain character, the low line
// becomes '&', and the token is 50%&. Both characters are chosen even if only one kind of mask
// occurs.
TEST(Masks, EscapeClauses) {
    // The order matters, since the expected replacements follow it. With the first 20 in the
    // phrase only ~ is left; the multi mask takes it and the single mask finds none.
    const std::u16string all21 = u"!&*+,-.:;=\\?[]`^_{|}~";
    const struct {
        const char* name;
        std::u16string text;
        char16_t escape;
        uint32_t ccsid;
        std::string outcome;
        std::u16string result; /* the token afterwards, when it succeeds */
        char16_t multi, single;
    } cases[] = {
        {"escaped percent, then an unescaped low line", u"50\\%_", u'\\', 1208, "", u"50%&", u'!', u'&'},
        {"a doubled escape is one literal escape; the mask after it masks", u"a\\\\%", u'\\', 1208, "",
         u"a\\!", u'!', u'&'},
        {"masks that the phrase holds are passed over", u"!&%_", u'\\', 1208, "", u"!&*+", u'*', u'+'},
        {"the escape character is never a replacement", u"ab%", u'!', 1208, "", u"ab&", u'&', u'*'},
        {"escape equal to the SQL mask", u"50%%_", u'%', 1208, "", u"50%&", u'!', u'&'},
        {"full-width masks under a double-byte code page", u"a\uFF05b\uFF3F\\\uFF05", u'\\', 943, "",
         u"a!b&\uFF05", u'!', u'&'},
        {"all 21 candidates in the phrase", all21 + u"%", u'#', 1208, "162/2", u"", 0, 0},
        {"the last candidate taken by the multi mask", all21.substr(0, 20) + u"%", u'#', 1208, "162/2", u"",
         0, 0},
        {"an escape before a letter", u"ab\\c%", u'\\', 1208, "176/1", u"", 0, 0},
        {"an escape at the end", u"ab%\\", u'\\', 1208, "176/1", u"", 0, 0},
        {"a phrase without masks", u"plain", u'\\', 1208, "175/1", u"", 0, 0},
        {"full-width percent outside double-byte code pages is no mask", u"a\uFF05", u'\\', 1208, "175/1",
         u"", 0, 0},
    };
    for (const auto& c : cases) {
        Builder b(u"", 0, c.ccsid);
        _MSK* m = phrase(b, c.text);
        m->escapeGiven = 'Y';
        m->escapeChar = c.escape;
        m->escapeCount = 1;
        const uint32_t rc = HVKDS_setMasking(m, &b.state);
        EXPECT_EQ(outcome(b.error.ivErrorInfo), c.outcome) << c.name;
        EXPECT_EQ(rc, c.outcome.empty() ? 0u : 1u) << c.name;
        // After a refusal the token and the replacement characters are not compared, so those
        // columns are mere fillers in the failing rows.
        if (!c.outcome.empty()) continue;
        EXPECT_EQ(std::u16string(b.state.token, b.state.tokenLength), c.result) << c.name;
        // Removing an escape shortens the token, so the terminator has to move with the length:
        // 50\%_ has five units, its result four.
        EXPECT_EQ(b.state.token[b.state.tokenLength], u'\0') << c.name;
        EXPECT_EQ(m->multiMaskChar, c.multi) << c.name;
        EXPECT_EQ(m->singleMaskChar, c.single) << c.name;
    }
}

// The function number tells which step refused: 426 for a phrase without masks, 435 when no
// replacement is left, 437 for an escape before an ordinary character.
TEST(Masks, FunctionIdsOfTheRefusals) {
    const struct {
        std::u16string text;
        uint64_t function;
    } cases[] = {{u"plain", 426}, {u"!&*+,-.:;=\\?[]`^_{|}~%", 435}, {u"a\\b%", 437}};
    for (const auto& c : cases) {
        Builder b;
        _MSK* m = phrase(b, c.text);
        m->escapeChar = u'\\';
        EXPECT_EQ(HVKDS_setMasking(m, &b.state), 1u);
        EXPECT_EQ(uetest::current(b.error.ivErrorInfo).functionId, 0x1B000000u + c.function);
    }
}

// Only a mask without an ESCAPE clause is refused. The same a% passes once escapeGiven is 'Y', and
// a phrase without masks needs no clause.
TEST(Masks, MasksWithoutEscapeWhereItIsRequired) {
    const struct {
        std::u16string text;
        char escapeGiven;
        std::string outcome;
    } cases[] = {{u"a%", 'N', "178/1"}, {u"what?", 'N', "178/1"}, {u"a%", 'Y', ""}, {u"plain", 'N', ""}};
    for (const auto& c : cases) {
        Builder b;
        _MSK* m = phrase(b, c.text);
        m->escapeGiven = c.escapeGiven;
        EXPECT_EQ(HVKDS_checkForMasking(m, &b.state), c.outcome.empty() ? 0u : 1u);
        EXPECT_EQ(outcome(b.error.ivErrorInfo), c.outcome);
    }
}

}  // namespace
