// End-to-end searches over UTF-8 indexes (code pages 34 and 37, three-byte
// cells): creation, additions, deletions and a merge, each step verified,
// and hits mapped back to the bytes of their text.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/build/hvklmrg.h"
#include "engine/index/hvkbinf.h"
#include "engine/index/hvkidesc.h"
#include "tests/engine/search_fixture.h"
#include "tests/support/utf8_chars.h"

namespace {

using Docs = std::vector<int32_t>;

// Greek, Cyrillic and accented Latin words with case pairs, a CJK run, a
// four-byte character of plane 2 and an emoji.
const std::vector<const char*>& utf8Docs() {
    static const std::vector<const char*> docs = {
        "Καλημέρα κόσμε",                   // 0
        "Привет мир",                       // 1
        "café crème brûlée",                // 2
        "日本語のテキスト",                 // 3
        "Grüße \xF0\xA0\x80\x8B aus Köln",  // 4: U+2000B
        "smile 😀 world",                    // 5
    };
    return docs;
}

struct Case {
    const char* q;
    Docs want;
};

class Utf8Search : public SearchIndex {
protected:
    HvkCreateParm parm(uint8_t indexType = 2) const {
        HvkCreateParm p = smallIndexParm(indexType);
        p.codepage = cp;
        return p;
    }
    void buildCp(const std::vector<const char*>& docs, int32_t first = 0, uint8_t op = 'N') {
        HvkStatus st = buildSmallIndex(idx, wrk, "ix", parm(), docs, {}, first, op);
        ASSERT_EQ(0, st.retcode) << st.errcode;
    }
    HvkSearchCond q(const char* text) const {
        HvkSearchCond c = query(text);
        c.codepage = cp;
        return c;
    }
    void expectDocs(const std::vector<Case>& cases, const char* step) {
        for (const Case& c : cases) {
            Found f = search(q(c.q));
            EXPECT_EQ(0, f.st.retcode) << step << " " << c.q << " " << f.st.errcode;
            EXPECT_EQ(c.want, f.docs) << step << " " << c.q;
        }
    }
    void expectVerified(const char* step) {
        HvkStatus st{};
        HvkVerifyInfo info{};
        HVKverifyIndex("ix", idx.c_str(), nullptr, 0x48, &info, &st);
        EXPECT_EQ(0, st.retcode) << step << ": " << st.errcode << " " << st.errfname1;
    }
    void merge() {
        ASSERT_NO_FATAL_FAILURE(mergeIndex());
        ASSERT_FALSE(exists(idx + "/ix/Fullsupp"));
    }
    // The basic information of the full-text main part.
    HvkBasicInfo mainInfo() {
        HvkIndexDesc d{};
        HvkStatus st{};
        hvk_IndexDescSet(&d, "ix", idx.c_str(), 0, 0, "KPLQ", "Full", &st);
        HvkBasicInfo b{};
        hvk_PartInfoRead(&d, &b, &st);
        EXPECT_EQ(0, st.retcode) << st.errcode;
        return b;
    }
    // The text each hit of `word` in document `doc` covers.
    std::vector<std::string> hitTexts(const char* word, int32_t doc, const char* text) {
        return hitTextsOf(search(q(word)), doc, text, cp);
    }
    // Index "ix" made afresh of docs, case kept (disable 0) or ignored (1).
    void buildCase(const std::vector<const char*>& docs, uint8_t disable) {
        std::filesystem::remove_all(idx + "/ix");
        HvkCreateParm p = parm();
        p.disable = disable;
        ASSERT_EQ(0, buildSmallIndex(idx, wrk, "ix", p, docs, {}, 0, 'N').retcode);
    }
    uint8_t cp = 34;
};

TEST_F(Utf8Search, KeysOfThreeCellsDoNotFitAThreeByteCellIndex) {
    // Three characters of three bytes make a nine-byte key: beyond six.
    struct Row {
        uint8_t type;
        int32_t rc, ec;
    } rows[] = {{3, HVK_RC_PARAM, 6}, {2, 0, 0}, {1, 0, 0}};
    for (const Row& r : rows) {
        std::string out = idx + "/t" + std::to_string(r.type);
        HvkStatus st = buildSmallIndex(out, wrk, "ix", parm(r.type), {"日本語 text"});
        EXPECT_EQ(r.rc, st.retcode) << int(r.type);
        EXPECT_EQ(r.ec, st.errcode) << int(r.type);
    }
}

// Words of the first six documents, in any case unless '#C' says so.
const std::vector<Case>& createdCases() {
    static const std::vector<Case> cases = {
        {"κόσμε", {0}},
        {"ΚΌΣΜΕ", {0}},  // upper case, accent included
        {"ΚΌΣΜΕ#C", {}},
        {"Καλημέρα#C", {0}},
        {"καλημέρα#C", {}},
        {"ПРИВЕТ", {1}},
        {"привет", {1}},
        {"привет#C", {}},
        {"CAFÉ", {2}},
        {"café#C", {2}},
        {"Café#C", {}},
        {"café * crème", {2}},
        {"café * привет", {}},
        {"κόσμε + мир", {0, 1}},
        {"café - brûlée", {}},
        {"\"crème brûlée\"", {2}},
        {"\"brûlée crème\"", {}},
        {"caf*", {2}},
        {"Καλη*", {0}},
        {"*ÛLÉE", {2}},
        {"k?ln", {4}},
        {"k??ln", {}},
        {"Καλημέραα%80", {0}},  // one letter too many
        {"ΚΑΛΗΜΈΡΑΑ%80", {0}},
        {"日本", {3}},
        {"日本語", {3}},
        {"テキスト", {3}},
        {"語のテ", {3}},
        {"本日", {}},
        {"\xF0\xA0\x80\x8B", {4}},
        {"😀", {5}},
        {"grüße * köln", {4}},
        {"world", {5}},
    };
    return cases;
}

TEST_F(Utf8Search, WordsStayFoundAcrossAdditionsDeletionsAndAMerge) {
    buildCp(utf8Docs());
    expectVerified("created");
    expectDocs(createdCases(), "created");

    buildCp({"καλημέρα café", "日本の夏"}, 10, 'A');
    ASSERT_TRUE(exists(idx + "/ix/Fullsupp"));
    expectVerified("added");
    const std::vector<Case> added = {
        {"καλημέρα", {0, 10}}, {"Καλημέρα#C", {0}}, {"καλημέρα#C", {10}},      {"café", {2, 10}},
        {"日本", {3, 11}},     {"日本語", {3}},     {"καλημέρα * café", {10}}, {"Καλη*", {0, 10}},
    };
    expectDocs(added, "added");

    deleteDocs({2, 11});
    expectVerified("deleted");
    const std::vector<Case> deleted = {
        {"café", {10}}, {"crème", {}}, {"日本", {3}}, {"καλημέρα", {0, 10}}, {"caf*", {10}}, {"ΚΌΣΜΕ", {0}},
    };
    expectDocs(deleted, "deleted");

    const HvkBasicInfo before = mainInfo();
    merge();
    expectVerified("merged");
    expectDocs(deleted, "merged");
    const HvkBasicInfo after = mainInfo();
    EXPECT_EQ(3, after.cellSize);
    EXPECT_EQ(before.cellSize, after.cellSize);
    EXPECT_EQ(before.keyChars, after.keyChars);
    EXPECT_EQ(before.headUnits, after.headUnits);
    EXPECT_EQ(34, after.codepage);

    // The merged index takes more documents and keeps finding them.
    buildCp({"Grüße café"}, 20, 'A');
    expectVerified("added after the merge");
    expectDocs({{"café", {10, 20}}, {"grüße", {4, 20}}}, "added after the merge");
}

TEST_F(Utf8Search, HitsMapBackToTheBytesOfTheirText) {
    buildCp(utf8Docs());
    const auto& d = utf8Docs();
    using S = std::vector<std::string>;
    EXPECT_EQ((S{"κόσμε"}), hitTexts("ΚΌΣΜΕ", 0, d[0]));
    EXPECT_EQ((S{"Καλημέρα"}), hitTexts("Καλη*", 0, d[0]));
    EXPECT_EQ((S{"мир"}), hitTexts("мир", 1, d[1]));
    EXPECT_EQ((S{"crème brûlée"}), hitTexts("\"crème brûlée\"", 2, d[2]));
    EXPECT_EQ((S{"café", "brûlée"}), hitTexts("café * brûlée", 2, d[2]));
    EXPECT_EQ((S{"語のテ"}), hitTexts("語のテ", 3, d[3]));
    EXPECT_EQ((S{"\xF0\xA0\x80\x8B"}), hitTexts("\xF0\xA0\x80\x8B", 4, d[4]));
    EXPECT_EQ((S{"Köln"}), hitTexts("köln", 4, d[4]));
    EXPECT_EQ((S{"world"}), hitTexts("world", 5, d[5]));
    EXPECT_EQ((S{"😀"}), hitTexts("😀", 5, d[5]));
}

// Turkish dotted and dotless i: one letter each with its own capital in
// code page 37; in 34 'I' and 'i' are a pair wherever they stand, a word
// with another letter of the Latin Extended-A block too, and 'İ' and 'ı'
// letters of their own.
TEST_F(Utf8Search, TurkishLettersFoldByTheCodePage) {
    const std::vector<const char*> docs = {"Istanbul", "İzmir", "ılık", "Şişli"};
    struct Row {
        const char* q;
        Docs in34, in37;
    } rows[] = {
        {"istanbul", {0}, {}}, {"ıstanbul", {}, {0}}, {"ISTANBUL", {0}, {0}}, {"izmir", {}, {1}},
        {"İZMİR", {}, {1}},    {"ILIK", {}, {2}},     {"şişli", {3}, {3}},    {"ŞİŞLİ", {}, {3}},
        {"ŞIŞLI", {3}, {}},    {"İzmir", {1}, {1}},
    };
    for (uint8_t page : {34, 37}) {
        cp = page;
        const std::string name = "tr" + std::to_string(page);
        HvkStatus st = buildSmallIndex(idx, wrk, name.c_str(), parm(), docs);
        ASSERT_EQ(0, st.retcode) << st.errcode;
        for (const Row& r : rows) {
            Found f = search(q(r.q), nullptr, name.c_str());
            EXPECT_EQ(0, f.st.retcode) << name << " " << r.q;
            EXPECT_EQ(page == 34 ? r.in34 : r.in37, f.docs) << name << " " << r.q;
        }
    }
}

// In an index that ignores case a Polish word is one word in both cases:
// the exact words and their masks find both spellings; an index that keeps
// case finds both without the case option and one with it.
TEST_F(Utf8Search, PolishWordsFoldWithoutTheTurkishLetters) {
    const std::vector<const char*> docs = {"LICENCJĘ", "licencję", "Licencja"};
    for (uint8_t disable : {1, 0}) {
        SCOPED_TRACE(disable ? "case ignored" : "case kept");
        ASSERT_NO_FATAL_FAILURE(buildCase(docs, disable));
        std::vector<Case> cases;
        for (const char* term : {"\"LICENCJĘ\"", "\"licencję\"", "\"licencję%\"<%_>", "\"l%Ę\"<%_>",
                                 "\"%icencję\"<%_>", "\"li_encję\"<%_>", "\"%CENCJĘ\"<%_>"})
            cases.push_back({term, {0, 1}});
        for (const char* term : {"\"licencj%\"<%_>", "\"LICENCJ_\"<%_>", "\"lic%\"<%_>"})
            cases.push_back({term, {0, 1, 2}});
        cases.push_back({"\"licencję\"#C", disable ? Docs{0, 1} : Docs{1}});
        expectDocs(cases, disable ? "case ignored" : "case kept");
    }
}

// Indexes of code page 34 built while the scanner gave the I and i of a
// word with a Latin Extended-A letter the Turkish forms hold such a word
// under the keys of "lİcencję" or "lıcencję": the exact word is found
// under those forms too.
TEST_F(Utf8Search, WordsOfIndexesBuiltWithTheTurkishFormsAreFound) {
    HvkCreateParm p = parm();
    p.disable = 1;
    ASSERT_EQ(0,
              buildSmallIndex(idx, wrk, "ix", p, {"lİcencję", "LıCENCJĘ", "licencję", "lIcencja"}, {}, 0, 'N')
                  .retcode);
    expectDocs({{"licencję", {0, 1, 2}}, {"LICENCJĘ", {0, 1, 2}}, {"licencja", {3}}}, "older forms");
}

// Letters of one case folding are one letter in an index that ignores
// case: final sigma with sigma, capital sharp s with sharp s, the theta
// symbol with theta, capital y diaeresis with y diaeresis. The index of
// the fixture was built before they shared their cells, and holds each
// under its own: it answers the same.
TEST_F(Utf8Search, LettersOfOneCaseFoldingFindEachOtherInNewAndOlderIndexes) {
    const std::vector<const char*> docs = {"οδος", "ΟΔΟΣ", "STRAẞE", "straße", "ϑεα", "θεα", "ŸES", "ÿes"};
    const std::vector<Case> cases = {{"οδος", {0, 1}},         {"ΟΔΟΣ", {0, 1}},          {"οδοσ", {0, 1}},
                                     {"straße", {2, 3}},       {"STRAẞE", {2, 3}},        {"θεα", {4, 5}},
                                     {"ϑΕΑ", {4, 5}},          {"ÿes", {6, 7}},           {"ŸES", {6, 7}},
                                     {"\"%δος\"<%_>", {0, 1}}, {"\"stra_e\"<%_>", {2, 3}}};
    HvkCreateParm p = parm();
    p.disable = 1;
    ASSERT_EQ(0, buildSmallIndex(idx, wrk, "ix", p, docs, {}, 0, 'N').retcode);
    expectDocs(cases, "new");
    std::filesystem::remove_all(idx + "/ix");
    std::filesystem::copy(std::string(TVX_FIXTURES) + "/engine/casefold/ix", idx + "/ix",
                          std::filesystem::copy_options::recursive);
    expectDocs(cases, "older");
}

// Every word is found whether the index respects case or not.
TEST_F(Utf8Search, AnIndexThatIgnoresCaseFindsItsWords) {
    HvkCreateParm p = parm();
    p.disable = 1;
    HvkStatus st = buildSmallIndex(idx, wrk, "ix", p, utf8Docs());
    ASSERT_EQ(0, st.retcode) << st.errcode;
    expectVerified("created");
    expectDocs({{"café", {2}},
                {"CAFÉ", {2}},
                {"Café#C", {2}},
                {"ΚΌΣΜΕ", {0}},
                {"привет", {1}},
                {"caf*", {2}},
                {"world", {5}},
                {"Καλημέραα%80", {0}},
                {"日本", {3}},
                {"\"crème brûlée\"", {2}}},
               "created");
}

// Character item values in any case, masked and in CJK.
TEST_F(Utf8Search, ItemValuesOfThreeByteCells) {
    HvkCreateParm p = parm();
    p.index_purpose = 2;
    HvkStatus st{};
    void* h = nullptr;
    int32_t cur = 0;
    HVKcreateIndexInit(&h, "ix", idx.c_str(), wrk.c_str(), 'N', 'B', &p, &quiet, &cur, &st);
    ASSERT_EQ(0, st.retcode) << st.errcode;
    const char* values[] = {"Café Noir", "日本語", "Κόσμε"};
    for (int32_t d = 0; d < 3; ++d) {
        HvkItemValue it{};
        it.item_number = 1;
        it.item_type = 'C';
        it.char_ptr = values[d];
        it.char_len = static_cast<int16_t>(strlen(values[d]));
        HVKcreateItemIndexOneDoc(h, d, 1, &it, &st);
        ASSERT_EQ(0, st.retcode) << st.errcode;
    }
    HVKcreateIndexLast(h, &st);
    HVKcreateIndexTerm(h, 'G', &st);
    ASSERT_EQ(0, st.retcode) << st.errcode;
    HvkVerifyInfo info{};
    HVKverifyIndex("ix", idx.c_str(), nullptr, 0x08, &info, &st);
    EXPECT_EQ(0, st.retcode) << st.errcode;

    struct Row {
        const char* value;
        uint8_t casesens;
        Docs want;
    } rows[] = {
        {"Café Noir", 'C', {0}}, {"café noir", 'C', {}}, {"CAFÉ NOIR", 'N', {0}}, {"caf*", 'N', {0}},
        {"日本語", 'N', {1}},    {"日本*", 'N', {1}},    {"κόσμε", 'N', {2}},     {"Κόσμε", 'C', {2}},
    };
    for (const Row& r : rows) {
        std::vector<HvkItemCond> conds(1);
        HvkItemCond& c = conds[0];
        c.item_number = 1;
        c.item_type = 'C';
        c.char_ptr = r.value;
        c.char_len = static_cast<uint16_t>(strlen(r.value));
        c.char_precision = 100;
        c.char_casesens = r.casesens;
        c.char_mask[0] = '*';
        c.char_mask[1] = '?';
        HvkSearchCond sc{};
        sc.codepage = cp;
        sc.kind = HVK_COND_ITEMS;
        sc.item_num = 1;
        sc.item = conds.data();
        sc.item_order = "1";
        Found f = search(sc);
        EXPECT_EQ(0, f.st.retcode) << r.value << " " << f.st.errcode;
        EXPECT_EQ(r.want, f.docs) << r.value << " " << r.casesens;
    }
}

// The merged main part keeps the create parameters of the index: an
// extension after the merge is accepted and finds its words.
TEST_F(Utf8Search, AMergeKeepsTheCreateParameters) {
    struct Row {
        const char* name;
        uint8_t cp, type, aux, special;
        int16_t threshold;
    } rows[] = {
        {"p34", 34, 2, 3, 0, 0},  {"p34one", 34, 1, 2, '-', 0}, {"p5two", 5, 2, 3, 0, 0},
        {"p5aux", 5, 3, 1, 0, 0}, {"p5dash", 5, 3, 3, '-', 0},  {"p5thr", 5, 3, 3, 0, 1500},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        cp = r.cp;
        HvkCreateParm p = parm(r.type);
        p.aux_length = r.aux;
        p.block_threshold = r.threshold;
        p.special_alpha_num = r.special ? 1 : 0;
        p.special_alpha_list[0] = static_cast<char>(r.special);
        HvkStatus st = buildSmallIndex(idx, wrk, r.name, p, {"e-mail coffee", "plain text"});
        ASSERT_EQ(0, st.retcode) << st.errcode;
        st = buildSmallIndex(idx, wrk, r.name, p, {"more e-mail"}, {}, 5, 'A');
        ASSERT_EQ(0, st.retcode) << st.errcode;
        HvkCreateParm before{}, after{};
        HVKgetIndexInfo(r.name, idx.c_str(), &before, nullptr, nullptr, &st);
        ASSERT_EQ(0, st.retcode) << st.errcode;
        ASSERT_NO_FATAL_FAILURE(mergeIndex(r.name));
        HVKgetIndexInfo(r.name, idx.c_str(), &after, nullptr, nullptr, &st);
        ASSERT_EQ(0, st.retcode) << st.errcode;
        EXPECT_EQ(0, memcmp(&before, &after, sizeof before));
        EXPECT_EQ(r.type, after.index_type);
        EXPECT_EQ(r.aux, after.aux_length);
        EXPECT_EQ(r.threshold, after.block_threshold);
        EXPECT_EQ(r.special ? 1 : 0, after.special_alpha_num);

        st = buildSmallIndex(idx, wrk, r.name, p, {"last e-mail"}, {}, 9, 'A');
        EXPECT_EQ(0, st.retcode) << st.errcode;
        EXPECT_EQ((Docs{0, 5, 9}), search(q("e-mail"), nullptr, r.name).docs);
        EXPECT_EQ((Docs{0}), search(q("cof*"), nullptr, r.name).docs);
    }
}

}  // namespace

// Every masked form of a word finds what the word finds: its prefixes with
// an any-string mask or with one one-character mask per missing letter, its
// suffixes behind an any-string mask and the word with one letter masked.
// Words with letters of the Latin Extended-A block (Polish, Czech,
// Turkish...) among them, whose I and i are letters like any other.
TEST_F(Utf8Search, EveryMaskedFormFindsTheWord) {
    const std::vector<const char*> docs = {"ustawić",  "licencję", "Licencja", "wniosków", "přílišné",
                                           "kılıçlar", "İstanbul", "café",     "Καλημέρα", "привет"};
    for (uint8_t disable : {0, 1}) {
        SCOPED_TRACE(disable ? "case ignored" : "case kept");
        ASSERT_NO_FATAL_FAILURE(buildCase(docs, disable));
        for (size_t d = 0; d < docs.size(); ++d) {
            const std::vector<std::string> c = tvxtest::utf8Characters(docs[d]);
            std::vector<std::string> forms = {docs[d]};
            for (size_t k = 1; k < c.size(); ++k) {
                std::string head, tail, masked;
                for (size_t j = 0; j < c.size(); ++j) {
                    (j < k ? head : tail) += c[j];
                    masked += j == k ? "_" : c[j];
                }
                forms.push_back(head + "%");
                forms.push_back(head + std::string(c.size() - k, '_'));
                forms.push_back("%" + tail);
                forms.push_back(masked);
            }
            for (const std::string& form : forms) {
                const std::string text = "\"" + form + "\"<%_>";
                Found f = search(q(text.c_str()));
                EXPECT_EQ(0, f.st.retcode) << text << " " << f.st.errcode;
                EXPECT_NE(std::find(f.docs.begin(), f.docs.end(), static_cast<int32_t>(d)), f.docs.end())
                    << text;
            }
        }
    }
}

// A term of masks alone is masked, never its literal characters: "%" (any
// number of "%") stands for every word, so the expansion limit holds it as
// it holds "%e"; "_" for every word of one letter, "__" of two.
TEST_F(Utf8Search, ATermOfMasksAloneStandsForWords) {
    buildCp({"licencję mam", "ił x", "100% a_b", "%%% _ __"});
    expectDocs({{"\"%\"<%_>", {0, 1, 2}},
                {"\"%%%\"<%_>", {0, 1, 2}},
                {"\"_\"<%_>", {1, 2}},
                {"\"__\"<%_>", {1}},
                {"\"___\"<%_>", {0}},
                {"\"_%\"<%_>", {0, 1, 2}},
                {"\"%\"<%_> - \"_\"<%_>", {0}},
                {"\"%\"", {2, 3}}},  // no mask option: a literal percent sign
               "masks alone");
    for (const char* term : {"\"%\"<%_>", "\"%%%\"<%_>", "\"%a%\"<%_>"}) {
        HvkSearchCond c = q(term);
        c.retrieve_limit = 2;
        Found f = search(c);
        EXPECT_EQ(0, f.st.retcode) << term;
        EXPECT_EQ(HVK_RETRIEVE_CUT, f.st.retrieve_status & HVK_RETRIEVE_CUT) << term;
        EXPECT_EQ(HVK_DETAIL_WORD_LIMIT, f.st.retrieve_detail) << term;
    }
}
