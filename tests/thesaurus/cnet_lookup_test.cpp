// The thesaurus lookup: its setters and refusals as tables, lookups and
// highest terms through term lists and iterators, the status-to-reason
// table of duvThrowOnCnetError.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "duv_exception.h"
#include "duv_thesaurus.h"
#include "hvkcnetapi.h"
#include "tests/thesaurus/cnet_dictcheck.h"
#include "tests/thesaurus/cnet_lookupcheck.h"

namespace {

using Entry = TermEntry;

class Lookup : public RegistFixture {
protected:
    void SetUp() override {
        RegistFixture::SetUp();
        ASSERT_EQ(0, duvHandleNewErrorInfo(&info));
        ASSERT_EQ(0, duvHandleNewContext(&context, info));
    }
    void TearDown() override {
        // The deletion answers what an earlier call left recorded.
        if (lookup != nullptr) {
            EXPECT_NE(16, duvHandleDeleteThesaurusLookup(&lookup));
        }
        EXPECT_EQ(nullptr, lookup);
        duvHandleDeleteContext(&context);
        duvHandleDeleteErrorInfo(&info);
        RegistFixture::TearDown();
    }
    void open(int32_t limit = 20) {
        ASSERT_EQ(0, duvHandleNewThesaurusLookup(dir.c_str(), "thes", 1208, limit, &lookup, context));
    }
    static std::vector<Entry> entries(DuvTyListHandle list) { return listEntries(list); }
    static Entry read(DuvTyIteratorHandle it) { return readEntry(it); }
    int32_t reason() const { return duvErrorInfoGetReasonCode(info); }
    std::string context_() const { return duvErrorInfoGetContext(info); }

    DuvTyErrorInfoHandle info = nullptr;
    DuvTyContextHandle context = nullptr;
    DuvTyThesaurusLookupHandle lookup = nullptr;
};

TEST_F(Lookup, PerformFollowsTheRequest) {
    define(":WORDS\ncar\n.SYNONYM_OF automobile :90\n.LOWER_THAN vehicle :80\n.RELATED_TO(4) van :70\n");
    ASSERT_EQ(0, regist(1).retcode) << st.errcode;
    open();
    int32_t count = -1;
    DuvTyFlag complete = 0;
    EXPECT_EQ(0, duvThesaurusLookupObtainResultInformation(lookup, &count, &complete));
    EXPECT_EQ(0, count);
    EXPECT_EQ(1, complete);
    ASSERT_EQ(0, duvThesaurusLookupSetRelationTypes(lookup, DUV_THES_SYNONYM | DUV_THES_HIGHER));
    ASSERT_EQ(0, duvThesaurusLookupSetDepth(lookup, 1));
    DuvTyListHandle list = nullptr;
    ASSERT_EQ(0, duvThesaurusLookupPerform(lookup, &list, "car", 3)) << context_();
    EXPECT_EQ((std::vector<Entry>{{"AUTOMOBILE", 1, 90, 1, 0}, {"VEHICLE", 1, 80, 3, 0}}), entries(list));
    uint64_t n = 0;
    EXPECT_EQ(0, duvListObtainNumberOfElements(list, &n));
    EXPECT_EQ(2u, n);
    // The last entry is delivered too; the list can be deleted under an iterator.
    DuvTyIteratorHandle it = nullptr;
    ASSERT_EQ(0, duvHandleNewIterator(list, &it));
    EXPECT_EQ(1, duvListIteratorSetToLast(it));
    EXPECT_EQ(1, duvListIteratorIsValid(it));
    EXPECT_EQ(1, duvListIteratorIsAtLast(it));
    EXPECT_EQ(0, duvListIteratorSetToNext(it, 1));
    EXPECT_EQ(0, duvHandleDeleteList(&list));
    EXPECT_EQ(0, duvListIteratorIsValid(it));
    EXPECT_EQ((Entry{"VEHICLE", 1, 80, 3, 0}), read(it));
    duvHandleDeleteIterator(&it);
    EXPECT_EQ(0, duvThesaurusLookupObtainResultInformation(lookup, &count, &complete));
    EXPECT_EQ(2, count) << "kept by the lookup after its list is gone";
    EXPECT_EQ(1, complete);

    // A user relation, a term limit of 1 and a strength the synonym passes.
    ASSERT_EQ(0, duvThesaurusLookupAddRelation(lookup, 4, DUV_THES_RELATED));
    ASSERT_EQ(0, duvThesaurusLookupSetTermLimit(lookup, 1));
    ASSERT_EQ(0, duvThesaurusLookupSetStrength(lookup, 85));
    ASSERT_EQ(0, duvThesaurusLookupPerform(lookup, &list, "car", 3)) << context_();
    EXPECT_EQ((std::vector<Entry>{{"AUTOMOBILE", 1, 90, 1, 0}}), entries(list));
    duvHandleDeleteList(&list);
    ASSERT_EQ(0, duvThesaurusLookupSetStrength(lookup, 0));
    ASSERT_EQ(0, duvThesaurusLookupSetTermLimit(lookup, 5));
    ASSERT_EQ(0, duvThesaurusLookupSetRelationTypes(lookup, 0));
    ASSERT_EQ(0, duvThesaurusLookupPerform(lookup, &list, "car", 3)) << context_();
    EXPECT_EQ((std::vector<Entry>{{"VAN", 1, 70, 5, 4}}), entries(list));
    duvHandleDeleteList(&list);
    // Type 0 with a number clears every relation setting.
    ASSERT_EQ(0, duvThesaurusLookupAddRelation(lookup, 4, 0));
    ASSERT_EQ(0, duvThesaurusLookupPerform(lookup, &list, "car", 3)) << context_();
    EXPECT_TRUE(entries(list).empty());
    DuvTyIteratorHandle empty = nullptr;
    ASSERT_EQ(0, duvHandleNewIterator(list, &empty));
    EXPECT_EQ(0, duvListIteratorSetToFirst(empty));
    EXPECT_EQ(0, duvListIteratorSetToLast(empty));
    char buf[192];
    uint64_t len;
    uint8_t s;
    uint16_t d, u;
    int32_t t;
    EXPECT_EQ(8, duvThesaurusEntryObtainData(empty, buf, &len, &s, &d, &t, &u));
    EXPECT_EQ(25, duvThesaurusEntryObtainData(empty, nullptr, &len, &s, &d, &t, &u) == 8 ? reason() : -1);
    duvHandleDeleteIterator(&empty);
    duvHandleDeleteList(&list);

    int32_t terms = 0, groups = 0;
    EXPECT_EQ(0, duvThesaurusLookupObtainProperties(lookup, &terms, &groups));
    EXPECT_EQ(4, terms);
    EXPECT_EQ(1, groups);
}

TEST_F(Lookup, TermLimitReportsIncompleteResults) {
    define(":WORDS:RELATED\nhub\na\nb\nc\n");
    ASSERT_EQ(0, regist(1).retcode) << st.errcode;
    open(2);
    ASSERT_EQ(0, duvThesaurusLookupSetRelationTypes(lookup, DUV_THES_RELATED));
    DuvTyListHandle list = nullptr;
    ASSERT_EQ(0, duvThesaurusLookupPerform(lookup, &list, "hub", 3)) << context_();
    EXPECT_EQ(2u, entries(list).size());
    int32_t count = 0;
    DuvTyFlag complete = 1;
    duvThesaurusLookupObtainResultInformation(lookup, &count, &complete);
    EXPECT_EQ(2, count);
    EXPECT_EQ(0, complete);
    duvHandleDeleteList(&list);
    // Highest terms; afterwards no relation is followed.
    ASSERT_EQ(0, duvThesaurusLookupSetTermLimit(lookup, 10));
    ASSERT_EQ(0, duvThesaurusLookupObtainHighestTerms(lookup, &list)) << context_();
    EXPECT_EQ((std::vector<Entry>{{"A", 0, 0, 0, 0}}), entries(list));
    duvHandleDeleteList(&list);
    ASSERT_EQ(0, duvThesaurusLookupPerform(lookup, &list, "hub", 3)) << context_();
    EXPECT_TRUE(entries(list).empty());
    duvHandleDeleteList(&list);
    // A negative term limit cannot size a list.
    ASSERT_EQ(0, duvThesaurusLookupSetTermLimit(lookup, -1));
    list = nullptr;
    EXPECT_EQ(8, duvThesaurusLookupPerform(lookup, &list, "hub", 3));
    EXPECT_EQ(25, reason());
    EXPECT_EQ(nullptr, list);
}

TEST_F(Lookup, DepthZeroMeansTenAndManyUserRelations) {
    // A chain of eleven higher terms, and x with a user relation numbered 11.
    std::string def;
    for (int i = 0; i < 11; ++i)
        def += ":WORDS\nc" + std::to_string(i) + "\n.LOWER_THAN c" + std::to_string(i + 1) + "\n";
    def += ":WORDS\nx\n.RELATED_TO(11) y\n";
    define(def);
    ASSERT_EQ(0, regist(1).retcode) << st.errcode;
    open();
    duvThesaurusLookupSetRelationTypes(lookup, DUV_THES_HIGHER);
    ASSERT_EQ(0, duvThesaurusLookupSetDepth(lookup, 0));
    DuvTyListHandle list = nullptr;
    ASSERT_EQ(0, duvThesaurusLookupPerform(lookup, &list, "c0", 2)) << context_();
    const std::vector<Entry> chain = entries(list);
    ASSERT_EQ(10u, chain.size());
    EXPECT_EQ((Entry{"C10", 10, 100, 3, 0}), chain.back());
    duvHandleDeleteList(&list);
    // Eleven user relations: the list grows past its first ten entries.
    duvThesaurusLookupSetRelationTypes(lookup, 0);
    for (uint32_t n = 1; n <= 11; ++n)
        ASSERT_EQ(0, duvThesaurusLookupAddRelation(lookup, n, DUV_THES_RELATED));
    ASSERT_EQ(0, duvThesaurusLookupPerform(lookup, &list, "x", 1)) << context_();
    EXPECT_EQ((std::vector<Entry>{{"Y", 1, 100, 5, 11}}), entries(list));
    duvHandleDeleteList(&list);
}

TEST_F(Lookup, Refusals) {
    define(":WORDS:SYNONYM\nx\ny\n");
    ASSERT_EQ(0, regist(1).retcode) << st.errcode;
    open();
    const std::string long64(64, 'x'), long65(65, 'x');
    struct Case {
        const char* what;
        std::function<DuvEnReturnCode()> call;
        int32_t reason;
        const char* context;
    } cases[] = {
        {"65 bytes",
         [&] {
             DuvTyListHandle l = nullptr;
             return duvThesaurusLookupPerform(lookup, &l, long65.data(), 65);
         },
         343, "65"},
        {"number 129", [&] { return duvThesaurusLookupAddRelation(lookup, 129, DUV_THES_RELATED); }, 341,
         "129"},
        {"type 128", [&] { return duvThesaurusLookupAddRelation(lookup, 5, DUV_THES_SYNONYM); }, 342,
         "DUV_THES_SYNONYM"},
        {"strength 101", [&] { return duvThesaurusLookupSetStrength(lookup, 101); }, 340, ""},
        {"single mask", [&] { return duvThesaurusLookupSetMasks(lookup, "ab", 2, "cd", 2); }, 360, ""},
        {"multiple mask", [&] { return duvThesaurusLookupSetMasks(lookup, "a", 1, "cd", 2); }, 361, ""},
        {"no list", [&] { return duvThesaurusLookupPerform(lookup, nullptr, "x", 1); }, 25, ""},
        {"no outputs", [&] { return duvThesaurusLookupObtainProperties(lookup, nullptr, nullptr); }, 25, ""},
        {"unknown term",
         [&] {
             DuvTyListHandle l = nullptr;
             return duvThesaurusLookupPerform(lookup, &l, "zz", 2);
         },
         348, "The specified term can not be found."},
        {"empty term",
         [&] {
             DuvTyListHandle l = nullptr;
             return duvThesaurusLookupPerform(lookup, &l, "", 0);
         },
         27, "Internal parameter error."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(8, c.call());
        EXPECT_EQ(c.reason, reason());
        EXPECT_NE(std::string::npos, context_().find(c.context)) << context_();
    }
    DuvTyListHandle l = nullptr;
    EXPECT_NE(0, duvThesaurusLookupPerform(lookup, &l, long64.data(), 64)) << "kept from the call before";
    EXPECT_EQ(348, reason()) << "64 bytes reach the dictionary";
    EXPECT_EQ(DuvEnReturnCode_Error_Handle, duvThesaurusLookupPerform(nullptr, &l, "x", 1));
    EXPECT_EQ(DuvEnReturnCode_Error_Handle,
              duvThesaurusEntryObtainData(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));

    DuvTyThesaurusLookupHandle other = nullptr;
    EXPECT_EQ(8, duvHandleNewThesaurusLookup(dir.c_str(), "thes", 37, 5, &other, context));
    EXPECT_EQ(11, reason());
    EXPECT_NE(std::string::npos, context_().find("37"));
    EXPECT_EQ(nullptr, other);
    const std::string name260(260, 'n');
    EXPECT_EQ(8, duvHandleNewThesaurusLookup(dir.c_str(), name260.c_str(), 1208, 5, &other, context));
    EXPECT_EQ(25, reason());
    EXPECT_EQ(16, duvHandleNewThesaurusLookup(dir.c_str(), "thes", 1208, 5, &other, nullptr));
    EXPECT_EQ(16, duvHandleDeleteThesaurusLookup(nullptr));
}

TEST(CnetErrors, StatusToReasonAndMessages) {
    struct Case {
        int32_t retcode, errcode;
        const char* file1;
        const char* file2;
        uint32_t line;
        int32_t omitted;
        int32_t reason;
        std::string text;
    } cases[] = {
        {510, 4357, "/d/thes.wdf", "", 0, 0, 16, "Could not open file /d/thes.wdf"},
        {516, 4360, "/d/a", "/d/b", 0, 0, 22, "Could not rename file /d/a to /d/b"},
        {543, 820, "/d/thes.lk3", "", 0, 0, 100, "Dictionary thes does not exist."},
        {531, 822, "", "", 0, 0, 15, "Thesaurus dictionary thes is in use."},
        {541, 4256, "", "", 0, 0, 103, "Integrity of dictionary thes is lost."},
        {502, 4204, "", "", 0, 0, 347, "Internal unexpected error."},
        {552, 4212, "", "", 0, 1, 348,
         "The specified term can not be found.\nNot all available results were retrieved due to threshold "
         "settings"},
        {567, 2, "def.txt", "", 7, 0, 27, "\t No block starting line found in file def.txt at line 7."},
        {567, 77, "def.txt", "", 0, 0, 27, "Internal error."},
        {10541, 10019, "", "", 0, 0, 27, "Internal unexpected error."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.retcode);
        HvkCNETStatus st{};
        st.retcode = c.retcode;
        st.errcode = c.errcode;
        st.errline = c.line;
        st.omitted = c.omitted;
        snprintf(st.errfname1, sizeof st.errfname1, "%s", c.file1);
        snprintf(st.errfname2, sizeof st.errfname2, "%s", c.file2);
        try {
            duvThrowOnCnetError("here", 1, st, "thes");
            ADD_FAILURE() << "no exception";
        } catch (DuvClException& e) {
            EXPECT_EQ(8, e.getReturnCode());
            EXPECT_EQ(c.reason, e.getReasonCode());
            EXPECT_EQ(DuvEnErrorAction_Inform, e.getAction());
            const std::string text = e.getContext();
            EXPECT_NE(std::string::npos, text.find("Kernel return code: " + std::to_string(c.retcode)))
                << text;
            EXPECT_NE(std::string::npos, text.find("Kernel error code: " + std::to_string(c.errcode)))
                << text;
            EXPECT_NE(std::string::npos, text.find(c.text)) << text;
        }
    }
    HvkCNETStatus ok{};
    EXPECT_NO_THROW(duvThrowOnCnetError("here", 1, ok, "thes"));
}

}  // namespace
