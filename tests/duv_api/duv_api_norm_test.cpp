// The normalizer handle exports on indexes of each normalization
// configuration: what duvNormalizerProcess writes, the switch to Thai word
// separation and back, and the argument checks.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "duv_normalizer.h"
#include "duv_normhandle.h"
#include "duvapi.h"
#include "tests/duv_api/duv_search_fixture.h"

namespace {

using duvtest::SearchApiTest;

const DuvTyCCSID kUtf8 = 1208, kUcs2 = 13488, kPc850 = 850;

// Hello (two Thai words).
const std::u16string kThai = u"\u0E2A\u0E27\u0E31\u0E2A\u0E14\u0E35\u0E04\u0E23\u0E31\u0E1A";

std::string hex(const std::u16string& text) {
    std::string s;
    char buf[8];
    for (char16_t u : text) {
        snprintf(buf, sizeof buf, "%04X ", static_cast<unsigned>(u));
        s += buf;
    }
    return s;
}

class NormalizerApiTest : public SearchApiTest {
protected:
    void TearDown() override {
        for (DuvTyNormalizerHandle& h : normalizers) {
            if (h != nullptr) {
                EXPECT_EQ(DuvEnReturnCode_Success, duvHandleDeleteNormalizer(&h));
            }
        }
        SearchApiTest::TearDown();
    }

    // An index-search handle on a new index with these [Index] lines.
    DuvTyIndexSearchHandle searchWith(const std::string& lines) {
        const std::string name = "n" + std::to_string(indexes++);
        writeIni((name + ".ini").c_str(), "en_us", "RespectCase=ON\n" + lines);
        return search(created(name.c_str(), (name + ".ini").c_str()));
    }
    DuvTyNormalizerHandle normalizer(DuvTyIndexSearchHandle hSearch, DuvTyCCSID ccsid, const char* language) {
        DuvTyNormalizerHandle h = nullptr;
        EXPECT_EQ(DuvEnReturnCode_Success, duvHandleNewNormalizer(hSearch, ccsid, language, &h));
        normalizers.push_back(h);
        return h;
    }
    // The text as processed, into a target of the given capacity (three
    // units a source unit unless given).
    std::u16string process(DuvTyNormalizerHandle h, const char* language, const std::u16string& text,
                           uint64_t capacity = 0) {
        std::vector<DuvTyUTF16Unit> target(3 * text.size() + 1, u'#');
        uint64_t length = capacity != 0 ? capacity : 3 * text.size();
        EXPECT_EQ(DuvEnReturnCode_Success,
                  duvNormalizerProcess(h, language, text.data(), text.size(), target.data(), &length));
        EXPECT_LE(length, capacity != 0 ? capacity : 3 * text.size());
        return std::u16string(target.data(), length);
    }
    static uint32_t flags(DuvTyNormalizerHandle h) { return h->getNormalizer()->getFlags(); }

    int indexes = 0;
    std::vector<DuvTyNormalizerHandle> normalizers;
};

struct Case {
    const char* pszLines;
    DuvTyCCSID ccsid;
    std::u16string source, expected;
};

// Unicode normalization for text of every CCSID; the table removes
// accents and expands umlauts as its two options say; NFKC chunks of two
// units are not looked up in the table, one-unit chunks are.
TEST_F(NormalizerApiTest, ProcessNormalizesAsTheIndexConfigurationSays) {
    const Case cases[] = {
        {"", kUtf8, u"e\u0301\u00C4\uFB01", u"e\u0301\u00C4\uFB01"},
        {"UnicodeNormalization=NONE\n", kUtf8, u"e\u0301\u00E9", u"e\u0301\u00E9"},
        {"UnicodeNormalization=NFC\n", kUtf8, u"e\u0301\uFB01", u"\u00E9\uFB01"},
        {"UnicodeNormalization=NFC\n", kUcs2, u"A\u0308x", u"\u00C4x"},
        {"UnicodeNormalization=NFC\n", kPc850, u"e\u0301", u"\u00E9"},
        {"UnicodeNormalization=NFC\nAccentRemoval=ON\n", kPc850, u"\u00E9e\u0301", u"ee"},
        {"AccentRemoval=ON\n", kUtf8, u"\u00C0\u00C4\u00E9", u"A\u00C4e"},
        {"UmlautNormalization=ON\n", kUtf8, u"\u00E4\u00DF\u00E9\u00C5", u"aess\u00E9Aa"},
        {"UnicodeNormalization=NFKC\n", kUtf8, u"\uFB01\u00C4", u"fi\u00C4"},
        {"UnicodeNormalization=NFKC\nUmlautNormalization=ON\nAccentRemoval=ON\n", kUtf8,
         u"\uFB01\u00C4\u00E9\u00FC", u"fiAeeue"},
        {"UnicodeNormalization=NFC\nUmlautNormalization=ON\nAccentRemoval=ON\n", kUtf8, u"A\u0308 o\u0301",
         u"Ae o"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pszLines << " CCSID " << c.ccsid << ": " << hex(c.source));
        DuvTyNormalizerHandle h = normalizer(searchWith(c.pszLines), c.ccsid, "en");
        EXPECT_EQ(hex(c.expected), hex(process(h, "en", c.source)));
    }
}

// A target too small is no error: what fits is written, and an expansion
// that does not fit whole is left out.
TEST_F(NormalizerApiTest, ATargetTooSmallGetsWhatFits) {
    DuvTyNormalizerHandle h = normalizer(searchWith("UmlautNormalization=ON\n"), kUtf8, "en");
    EXPECT_EQ(u"", process(h, "en", u"\u00C4", 1));
    EXPECT_EQ(u"Ae", process(h, "en", u"\u00C4\u00C4", 3));
    EXPECT_EQ(u"x", process(h, "en", u"xy", 1));
}

// An empty source writes nothing, whatever the kind.
TEST_F(NormalizerApiTest, AnEmptySourceWritesNothing) {
    for (const char* lines : {"", "UnicodeNormalization=NFC\n",
                              "UnicodeNormalization=NFKC\nAccentRemoval=ON\n", "UmlautNormalization=ON\n"}) {
        SCOPED_TRACE(lines);
        DuvTyNormalizerHandle h = normalizer(searchWith(lines), kUtf8, "en");
        for (const char* language : {"en", "th"}) {
            DuvTyUTF16Unit target[4] = {u'#', u'#', u'#', u'#'};
            uint64_t length = 4;
            EXPECT_EQ(DuvEnReturnCode_Success, duvNormalizerProcess(h, language, u"", 0, target, &length));
            EXPECT_EQ(0u, length) << language;
            EXPECT_EQ(u'#', target[0]);
        }
    }
}

// Thai word separation whatever the options for a language beginning with
// "th" in any case; another language switches back to the options' kind.
TEST_F(NormalizerApiTest, AThaiLanguageSwitchesToWordSeparationAndAnotherSwitchesBack) {
    DuvTyIndexSearchHandle hSearch = searchWith("UnicodeNormalization=NFC\n");
    DuvTyNormalizerHandle h = normalizer(hSearch, kUtf8, "en");
    EXPECT_EQ(DuvClNormalizer::FLAG_UNICODE, flags(h));
    EXPECT_EQ(kThai, process(h, "en", kThai));

    for (const char* language : {"th", "TH", "tH_th", "thai"}) {
        SCOPED_TRACE(language);
        const std::u16string out = process(h, language, kThai);
        EXPECT_EQ(DuvClNormalizer::FLAG_THAI, flags(h));
        EXPECT_EQ(ZolClLanguage("th").getLanguage(), h->getLanguage().getLanguage());
        std::u16string words = out;
        std::erase(words, u' ');
        EXPECT_EQ(kThai, words);
        EXPECT_NE(std::u16string::npos, out.find(u' ')) << hex(out);
    }
    const DuvClNormalizer* pclThai = h->getNormalizer();
    process(h, "th_TH", kThai);
    EXPECT_EQ(pclThai, h->getNormalizer());  // a fitting normalizer stays

    EXPECT_EQ(u"\u00E9", process(h, "de", u"e\u0301"));
    EXPECT_EQ(DuvClNormalizer::FLAG_UNICODE, flags(h));
    EXPECT_EQ(ZolClLanguage("de").getLanguage(), h->getLanguage().getLanguage());

    // Made for Thai, it separates from the first call.
    DuvTyNormalizerHandle hThai = normalizer(hSearch, kUtf8, "th");
    EXPECT_EQ(DuvClNormalizer::FLAG_THAI, flags(hThai));
}

TEST_F(NormalizerApiTest, NewRefusesANullResultWith1AndANullLanguageWith25) {
    DuvTyIndexSearchHandle hSearch = searchWith("");
    EXPECT_EQ(DuvEnReturnCode_Error, duvHandleNewNormalizer(hSearch, kUtf8, "en", nullptr));
    EXPECT_EQ(DuvEnReasonCode_Invalid_handle, reason());

    DuvTyNormalizerHandle h = reinterpret_cast<DuvTyNormalizerHandle>(&hSearch);
    EXPECT_EQ(DuvEnReturnCode_Error, duvHandleNewNormalizer(hSearch, kUtf8, nullptr, &h));
    EXPECT_EQ(DuvEnReasonCode_Invalid_argument, reason());
    EXPECT_EQ(nullptr, h);

    EXPECT_EQ(DuvEnReturnCode_Error_Handle, duvHandleNewNormalizer(nullptr, kUtf8, "en", &h));
    EXPECT_EQ(nullptr, h);
}

// Every argument is checked before the language can switch the normalizer.
TEST_F(NormalizerApiTest, ProcessChecksEveryArgumentBeforeChoosingTheNormalizer) {
    DuvTyNormalizerHandle h = normalizer(searchWith(""), kUtf8, "en");
    const std::u16string source = u"abc";
    DuvTyUTF16Unit target[8];
    uint64_t length = 8;
    struct {
        const char* pszLanguage;
        const DuvTyUTF16Unit* pSource;
        DuvTyUTF16Unit* pTarget;
        uint64_t* pullLength;
    } const cases[] = {{nullptr, source.data(), target, &length},
                       {"th", nullptr, target, &length},
                       {"th", source.data(), nullptr, &length},
                       {"th", source.data(), target, nullptr}};
    for (const auto& c : cases) {
        EXPECT_EQ(DuvEnReturnCode_Error,
                  duvNormalizerProcess(h, c.pszLanguage, c.pSource, 3, c.pTarget, c.pullLength));
        EXPECT_EQ(DuvEnReasonCode_Invalid_argument, reason());
        EXPECT_EQ(0u, flags(h));
    }
    EXPECT_EQ(8u, length);
    EXPECT_EQ(DuvEnReturnCode_Error_Handle,
              duvNormalizerProcess(nullptr, "en", source.data(), 3, target, &length));
    EXPECT_EQ(8u, length);
    // The error information is the index's, cleared by the next call.
    EXPECT_EQ(DuvEnReturnCode_Success, duvNormalizerProcess(h, "en", source.data(), 3, target, &length));
    EXPECT_EQ(DuvEnReturnCode_Success, duvErrorInfoGetReturnCode(m_info));
    EXPECT_EQ(3u, length);
}

TEST_F(NormalizerApiTest, DeleteSetsTheHandleToNullAndRefusesNullWith16) {
    DuvTyNormalizerHandle h = nullptr;
    ASSERT_EQ(DuvEnReturnCode_Success, duvHandleNewNormalizer(searchWith(""), kUtf8, "en", &h));
    EXPECT_EQ(DuvEnReturnCode_Success, duvHandleDeleteNormalizer(&h));
    EXPECT_EQ(nullptr, h);
    EXPECT_EQ(DuvEnReturnCode_Error_Handle, duvHandleDeleteNormalizer(&h));
    EXPECT_EQ(DuvEnReturnCode_Error_Handle, duvHandleDeleteNormalizer(nullptr));
}

}  // namespace
