// Queries end to end: indexes of TEXT and XML documents built through the
// update object, queries built through the exports and processed into
// query results, and the hits read through the result lists; the
// expression text of the operator tree, the query's refusals, the query
// result's options and the estimate.
#include <string.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "duv_docid.h"
#include "duv_errinfo.h"
#include "duv_index.h"
#include "duv_index_config.h"
#include "duv_index_search.h"
#include "duv_index_update.h"
#include "duv_qc_query.h"
#include "duv_query.h"
#include "duv_query_result.h"
#include "duv_result_list.h"
#include "duvapi.h"
#include "tests/duv_api/duv_index_fixture.h"
#include "tests/duv_search/duv_search_fixture.h"

namespace {

// ---- The expression text of the operator tree ----------------------------

// One step of a postfix sequence: 't' an operand, 'a' AND, 'o' OR, 'n' AND
// NOT, '!' NOT, 'p' proximity, each with its mode (and distance).
struct Step {
    // A kind not in the list above, written '?' in the tests, stands for a raw operator code.
    char chKind;
    // For a kind not in the list this is the operator code itself, and the operator is added with
    // mode 0.
    int32_t lMode;
    // Read for 'p' alone; the other kinds leave it at 0.
    uint16_t usDistance;
};

// Feeds the steps to the query in postfix order, so an operator applies to what was added just
// before it. The operands are the same word because the expression text shows an operand's
// position and not its characters. An exception from an add leaves this function, so tests of
// refused additions need their own catch.
void build(DuvClQcQuery& q, const std::vector<Step>& steps) {
    // Static, so the byte outlives this call: the word condition holds a pointer to it, and a test
    // reads it back through the query's condition after build has returned.
    static const char s_chWord = 'w';
    HvkWordCond word{};
    word.type = 'W';
    word.wordp = &s_chWord;
    word.wordlen = 1;
    for (const Step& s : steps) {
        switch (s.chKind) {
            case 't':
                q.addWordOperand(word);
                break;
            case 'a':
                q.addBooleanOperator(DuvEnOperator_And, s.lMode);
                break;
            case 'o':
                q.addBooleanOperator(DuvEnOperator_Or, s.lMode);
                break;
            case 'n':
                q.addBooleanOperator(DuvEnOperator_AndNot, s.lMode);
                break;
            case '!':
                q.addBooleanOperator(DuvEnOperator_Not, s.lMode);
                break;
            case 'p':
                q.addProximityOperator(s.usDistance, s.lMode);
                break;
            default:
                // Lets a test add a code outside the named operators: {'?', 4, 0} adds operator 4
                // and {'?', -1, 0} adds operator -1.
                q.addBooleanOperator(static_cast<DuvEnOperator>(s.lMode), 0);
                break;
        }
    }
}

// Gives the reason of the exception thrown by prepareForSearch, or 0 when nothing is thrown, which
// then differs from the reason the test expects.
DuvEnReasonCode reasonOf(DuvClQcQuery& q) {
    try {
        q.prepareForSearch(nullptr);
    } catch (DuvClException& e) {
        return e.getReasonCode();
    }
    return static_cast<DuvEnReasonCode>(0);
}

// Operands are numbered from 1 in the order they are added, and modes 0, 1 and 2 appear as S, F
// and P. A negated right item of AND has no "!" of its own: it turns "*" into "-", and for NOT
// mode 1 under AND mode 2 the text is "-F". A negated left item keeps its "!". For proximity the
// distance stands before the mode letter, so distance 5 in mode 0 is "*5S".
TEST(QueryExpression, PostfixSequencesGiveTheEnginesExpressionByteForByte) {
    const Step t{'t', 0, 0};
    const struct {
        std::vector<Step> steps;
        const char* pszText;
    } cases[] = {
        {{t}, "( 1 )"},
        {{t, {'!', 1, 0}}, "( !F 1 )"},
        {{t, t, {'a', 0, 0}}, "( 1 *S 2 )"},
        {{t, t, {'a', 1, 0}}, "( 1 *F 2 )"},
        {{t, t, {'!', 0, 0}, {'a', 0, 0}}, "( 1 -S 2 )"},
        {{t, t, {'!', 1, 0}, {'a', 2, 0}}, "( 1 -F 2 )"},
        {{t, {'!', 0, 0}, t, {'a', 0, 0}}, "( !S 1 *S 2 )"},
        {{t, t, {'o', 0, 0}, t, {'a', 2, 0}}, "( ( 1 +S 2 ) *P 3 )"},
        {{t, t, t, {'o', 0, 0}, {'!', 0, 0}, {'a', 0, 0}}, "( 1 -S ( 2 +S 3 ) )"},
        {{t, t, {'o', 0, 0}, {'!', 0, 0}, t, {'a', 0, 0}}, "( !S ( 1 +S 2 ) *S 3 )"},
        {{t, t, {'p', 0, 5}}, "( 1 *5S 2 )"},
        {{t, t, {'p', 1, 0}, {'!', 0, 0}}, "!S ( 1 *0F 2 )"},
        // Beyond the basic rows: NOT twice equals NOT once, AND NOT, a
        // proximity of two digits, OR with a negated right item, a mode
        // that is neither 1 nor 2.
        {{t, {'!', 0, 0}, {'!', 0, 0}, t, {'n', 0, 0}}, "( !S 1 -S 2 )"},
        {{t, t, {'p', 1, 32}}, "( 1 *32F 2 )"},
        {{t, t, {'!', 1, 0}, {'o', 7, 0}}, "( 1 +S !F 2 )"},
    };
    for (const auto& c : cases) {
        // A new query for each case, since operand numbers continue within one query.
        DuvClQcQuery q;
        build(q, c.steps);
        q.prepareForSearch(nullptr);
        EXPECT_STREQ(c.pszText, q.getExpression());
    }
}

// These trees can be built and are refused by prepareForSearch: build runs outside the catch in
// reasonOf, so an exception while adding would fail the test. Two operands without an operator
// leave two items on the stack, which counts as an empty query just as no operand does. NOT modes
// 0 and 3 under AND mode 2 are refused, while NOT mode 1 in that place is accepted in the test
// above.
TEST(QueryExpression, TreesTheEngineCannotReadAreRefused) {
    const Step t{'t', 0, 0};
    const struct {
        std::vector<Step> steps;
        DuvEnReasonCode enReason;
    } cases[] = {
        {{}, DuvEnReasonCode_Empty_query},
        {{t, t}, DuvEnReasonCode_Empty_query},
        // Not every operand joined: not searched as its last group alone.
        {{t, t, {'a', 0, 0}, t, t, {'o', 0, 0}}, DuvEnReasonCode_Empty_query},
        {{t, t, {'?', 4, 0}}, DuvEnReasonCode_Invalid_operator},
        {{t, t, {'?', -1, 0}}, DuvEnReasonCode_Invalid_operator},
        // " -P " would reach the engine.
        {{t, t, {'!', 0, 0}, {'a', 2, 0}}, DuvEnReasonCode_Invalid_usage_of_operator_mode},
        {{t, t, t, {'o', 0, 0}, {'!', 3, 0}, {'a', 2, 0}}, DuvEnReasonCode_Invalid_usage_of_operator_mode},
    };
    for (const auto& c : cases) {
        DuvClQcQuery q;
        build(q, c.steps);
        // The number of steps tells which row failed.
        EXPECT_EQ(c.enReason, reasonOf(q)) << c.steps.size();
        // A refused query offers no partial expression text.
        EXPECT_EQ(nullptr, q.getExpression());
    }
}

// NOT needs one item on the stack, AND and proximity need two. The check comes before anything is
// changed, so after three refusals the query still holds its single operand and can be prepared.
TEST(QueryExpression, OperatorsWithoutTheirItemsAreRefusedAndChangeNothing) {
    DuvClQcQuery q;
    // Runs one addition and gives the reason of its refusal, or 0 when it was accepted.
    auto reason = [&](auto add) {
        try {
            add();
        } catch (DuvClException& e) {
            return e.getReasonCode();
        }
        return static_cast<DuvEnReasonCode>(0);
    };
    // The stack is still empty here, so even the one item NOT needs is missing.
    EXPECT_EQ(DuvEnReasonCode_Invalid_operator, reason([&] { q.addBooleanOperator(DuvEnOperator_Not, 0); }));
    build(q, {{'t', 0, 0}});
    // With one operand on the stack the left item of a binary operator is missing.
    EXPECT_EQ(DuvEnReasonCode_Invalid_operator, reason([&] { q.addBooleanOperator(DuvEnOperator_And, 0); }));
    EXPECT_EQ(DuvEnReasonCode_Invalid_operator, reason([&] { q.addProximityOperator(5, 0); }));
    // No node was made and the operand was not taken off the stack, so the preparation below works
    // as if the refused calls had not happened.
    EXPECT_EQ(0, q.getNodeCount());
    EXPECT_EQ(1, q.getStackDepth());
    EXPECT_TRUE(q.isLastOperand());
    q.prepareForSearch(nullptr);
    EXPECT_STREQ("( 1 )", q.getExpression());
}

// Operand and node arrays start with room for 20 and grow by 10. The test crosses both limits and
// then looks at entries written before the growth.
TEST(QueryExpression, ArraysGrowAtTheTwentiethItemAndKeepWhatTheyHold) {
    DuvClQcQuery q;
    // Nineteen operands still fit the first 20 places, so the capacity has not moved.
    build(q, std::vector<Step>(19, Step{'t', 0, 0}));
    EXPECT_EQ(20, q.getOperandCapacity());
    // NOT after an operand marks that operand, here number 19, and makes no node. It adds no
    // operand either, yet the operand array already grows to 30.
    q.addBooleanOperator(DuvEnOperator_Not, 1);
    EXPECT_EQ(30, q.getOperandCapacity()) << "any item added next may be the 20th";
    build(q, std::vector<Step>(2, Step{'t', 0, 0}));
    EXPECT_EQ(21, q.getOperandCount());
    // Negation marks are found by operand number, counted from 1: number 19 carries the mark with
    // mode 1, and number 20, added after the NOT, has none.
    EXPECT_TRUE(q.getNegationMark(19).fSet);
    EXPECT_EQ(1, q.getNegationMark(19).enMode);
    EXPECT_FALSE(q.getNegationMark(20).fSet);
    // Stack entries are counted from 0 while the operand numbers in them start at 1, so entry 18
    // holds operand 19.
    EXPECT_EQ(19, q.getStackEntry(18).lIndex);
    EXPECT_EQ(1, q.getStackEntry(0).lIndex);
    // The first condition was written before the array grew, so reading its word shows that
    // growing kept the contents.
    EXPECT_EQ('w', q.getCondition().mix[0].elem.word.wordp[0]);
    // Nineteen nodes leave the node capacity at 20, which also shows that the NOT took no node;
    // the twentieth OR then raises it to 30. The 21 operands shrink by one with each OR, so 20 of
    // them leave one item.
    for (int i = 0; i < 19; ++i) q.addBooleanOperator(DuvEnOperator_Or, 0);
    EXPECT_EQ(20, q.getNodeCapacity());
    q.addBooleanOperator(DuvEnOperator_Or, 0);
    EXPECT_EQ(30, q.getNodeCapacity());
    EXPECT_EQ(1, q.getStackDepth());
    q.prepareForSearch(nullptr);
    const std::string text = q.getExpression();
    // Each OR joins the two topmost items, so the nesting grows to the right: 20 with 21 first,
    // then the negated 19 with that group, and operand 1 last on the outside.
    EXPECT_EQ(0u, text.find("( 1 +S ( 2 +S ( 3 "));
    EXPECT_NE(std::string::npos, text.find("( !F 19 +S ( 20 +S 21 ) )"));
}

// ---- Queries on an index --------------------------------------------------

struct Hit {
    // The identifier as text: the stored name with document ID mapping, the decimal document
    // number without it.
    std::string name;
    double dScore;
    // Stays at the -1 set by read when the list writes no rank value.
    double dRank;
    int32_t lOccurrences;
};

// Ranking callback: pvData is a map from document number to rank value, and the value goes out
// both through plValue and as the return value. A number not in the map ranks as 0, so an empty
// map ranks the documents alike. The map is used through its address and must live as long as
// searches can call this.
int32_t rankByNumber(int32_t docno, void* pvData, int32_t* plValue) {
    const auto& values = *static_cast<std::map<int32_t, int32_t>*>(pvData);
    const auto it = values.find(docno);
    *plValue = it != values.end() ? it->second : 0;
    return *plValue;
}

// Skip callback that rejects the one document whose number pvData points to. For other documents
// accept keeps the value it came with.
int32_t skipNumber(HvkSkipRequest* pstRequest, void* pvData) {
    if (pstRequest->docno == *static_cast<int32_t*>(pvData)) pstRequest->accept = 0;
    return 0;
}

// Documents d0.. (XML of the search fixture's model, or TEXT) in one
// update, and queries of the exports on them.
class QueryTest : public duvtest::IndexApiTest {
protected:
    // Lists go first, then the queries and results they came from, then the terms and conditions,
    // and the document ID and the search before the base class cleans up. A test that deletes one
    // of the collected handles itself must also take it out of its vector, or it would be deleted
    // a second time here.
    void TearDown() override {
        for (DuvTyListHandle& h : lists) duvHandleDeleteList(&h);
        for (DuvTyQueryHandle& h : queries) duvHandleDeleteQuery(&h);
        for (DuvTyQueryResultHandle& h : results)
            EXPECT_EQ(DuvEnReturnCode_Success, duvHandleDeleteQueryResult(&h));
        for (DuvTySearchTermHandle& h : terms) duvHandleDeleteSearchTerm(&h);
        for (DuvTyNumericAttributeConditionHandle& h : numerics) duvHandleDeleteNumericAttributeCondition(&h);
        for (DuvTyStringAttributeHandle& h : strings) duvHandleDeleteStringAttribute(&h);
        for (DuvTySearchStringHandle& h : texts) duvHandleDeleteSearchString(&h);
        // Null when makeIndex stopped before creating it; the same holds for hSearch.
        if (hId != nullptr) duvHandleDeleteDocumentID(&hId);
        if (hSearch != nullptr) duvHandleDeleteIndexSearch(&hSearch);
        IndexApiTest::TearDown();
    }

public:
    // Public, with xml and text below, because mixedDocs builds documents outside the fixture.
    struct Doc {
        DuvEnDocumentFormat enFormat;
        std::string body;
    };
    // Puts the body into the root element together with the three attributes. Body and author go
    // in unescaped, so they must already be valid XML content. The defaults let a test name the
    // attributes it needs.
    static Doc xml(const std::string& body, int price = 10, const char* author = "Meier") {
        return {DuvEnDocumentFormat_Xml, "<doc price=\"" + std::to_string(price) +
                                             "\" issued=\"2005-01-01\" author=\"" + author + "\">" + body +
                                             "</doc>"};
    }
    static Doc text(const std::string& body) { return {DuvEnDocumentFormat_Text, body}; }

protected:
    // Creates the index, stores the documents as d0, d1 and so on in one update, and opens the
    // search and the shared document ID. It returns void because the ASSERT macros can leave only
    // such a function.
    void makeIndex(const std::vector<Doc>& docs, bool fMapping = true) {
        // Case is respected, so the words of a query must be written as in the documents. The
        // mapping switch decides whether a hit is reported by name or by number.
        writeIni("ix.ini", "en_us",
                 std::string("RespectCase=ON\nDocumentIDMapping=") + (fMapping ? "ON\n" : "OFF\n"));
        index = created("ix", "ix.ini");
        ASSERT_EQ(0, duvErrorInfoGetReturnCode(m_info)) << reason() << duvErrorInfoGetContext(m_info);
        const std::string& model = duvtest::xmlModel();
        // The model has to be in the index before the first XML document, which refers to it by
        // the name "m".
        ASSERT_EQ(DuvEnReturnCode_Success, duvIndexAddDocumentModel(index, "m", model.data(), model.size()));
        index->prepareDocMapFiles();
        const DuvClIndexConfig& config = *index->getConfig();
        DuvClIndexUpdate update(*index);
        update.checkMemoryPool();
        for (size_t i = 0; i < docs.size(); ++i) {
            // The position gives the name: docs[3] is stored as "d3", and the expected sets of the
            // tests rely on this.
            const std::string name = "d" + std::to_string(i);
            DuvClDocumentId id(index, config.getMaxDocumentIdLength(), config.getDocumentIdMapping());
            id.storeName(reinterpret_cast<const uint8_t*>(name.data()), static_cast<uint16_t>(name.size()));
            const bool fXml = docs[i].enFormat == DuvEnDocumentFormat_Xml;
            // TEXT documents pass no model name.
            update.updateDocument(id, docs[i].enFormat, fXml ? "m" : nullptr, docs[i].body.data(),
                                  docs[i].body.size(), 1208, ZolClLanguage("en_US"));
            // Clears what belongs to the document just added before the next one goes into the
            // same update object.
            update.resetDocumentState();
        }
        // Processing and committing come once, after the last document, and the search is opened
        // only afterwards so that it finds the finished index.
        update.process();
        update.commit();
        // A warning while opening the search is accepted; an error ends the setup.
        ASSERT_LE(duvHandleNewIndexSearch(index, &hSearch), DuvEnReturnCode_Warning);
        ASSERT_EQ(DuvEnReturnCode_Success, duvHandleNewDocumentID(index, &hId));
    }

    // Makes a search term from one word. Both the string and the term stay in the fixture until
    // TearDown, so the string is not deleted while the term is in use.
    DuvTySearchTermHandle term(const std::string& word) {
        DuvTySearchStringHandle hText = nullptr;
        EXPECT_EQ(DuvEnReturnCode_Success,
                  duvHandleNewSearchString(word.data(), word.size(), &hText, &m_info));
        texts.push_back(hText);
        DuvTySearchTermHandle h = nullptr;
        EXPECT_EQ(DuvEnReturnCode_Success, duvHandleNewSearchTerm(hText, &h, &m_info));
        terms.push_back(h);
        return h;
    }
    // An empty query, for tests that add attribute conditions or check refusals themselves.
    DuvTyQueryHandle query() {
        DuvTyQueryHandle h = nullptr;
        EXPECT_EQ(DuvEnReturnCode_Success, duvHandleNewQuery(hSearch, "en_US", 1208, &h));
        queries.push_back(h);
        return h;
    }
    // A query of words and operators in postfix order: "AND", "OR",
    // "ANDNOT", "NOT", "NEAR" (proximity 0); anything else a word.
    DuvTyQueryHandle query(const std::vector<std::string>& items) {
        // Items are added from left to right: alpha, beta, NOT, AND adds two words, negates beta
        // and joins it to alpha. The operator names are reserved, so those five words cannot be
        // searched through this helper.
        DuvTyQueryHandle h = query();
        for (const std::string& s : items) {
            if (s == "AND")
                EXPECT_EQ(0, duvQueryAddBooleanOperator(h, DuvEnOperator_And, 0));
            else if (s == "OR")
                EXPECT_EQ(0, duvQueryAddBooleanOperator(h, DuvEnOperator_Or, 0));
            else if (s == "ANDNOT")
                EXPECT_EQ(0, duvQueryAddBooleanOperator(h, DuvEnOperator_AndNot, 0));
            else if (s == "NOT")
                EXPECT_EQ(0, duvQueryAddBooleanOperator(h, DuvEnOperator_Not, 0));
            else if (s == "NEAR")
                EXPECT_EQ(0, duvQueryAddProximityOperator(h, 1, 0));
            else
                EXPECT_EQ(0, duvQueryAddSearchTerm(h, term(s))) << s;
        }
        return h;
    }
    // A new query result with the given limit, where 0 means no limit. Further options such as the
    // data form are set by the test before processing.
    DuvTyQueryResultHandle result(uint64_t ullLimit = 0) {
        DuvTyQueryResultHandle h = nullptr;
        EXPECT_EQ(DuvEnReturnCode_Success, duvHandleNewQueryResult(&h, m_context));
        EXPECT_EQ(DuvEnReturnCode_Success, duvQueryResultSetLimit(h, ullLimit));
        results.push_back(h);
        return h;
    }
    // Processes the query and checks the return code, since a search that was cut or lost stop
    // words gives a warning and still a list. Results with statistics only or saved to a file give
    // no list, and then null is returned.
    DuvTyListHandle process(DuvTyQueryHandle hQuery, DuvTyQueryResultHandle hResult,
                            DuvEnReturnCode enExpected = DuvEnReturnCode_Success) {
        DuvTyListHandle hList = nullptr;
        EXPECT_EQ(enExpected, duvQueryProcess(hQuery, hResult, &hList)) << duvErrorInfoGetReasonCode(m_info);
        if (hList != nullptr) lists.push_back(hList);
        return hList;
    }
    // Every element of a list, in list order.
    std::vector<Hit> read(DuvTyListHandle hList) {
        // Walks the list with its own iterator. The shared hId is overwritten by each element, so
        // after the call it no longer holds what the test had put there.
        std::vector<Hit> hits;
        DuvTyIteratorHandle it = nullptr;
        EXPECT_EQ(DuvEnReturnCode_Success, duvHandleNewIterator(hList, &it));
        // Setting to the first element returns 0 for an empty list, so the body is not entered and
        // the result is empty.
        for (bool f = duvListIteratorSetToFirst(it) != 0; f; f = duvListIteratorSetToNext(it, 1) != 0) {
            // The values start at -1 so that one the call does not write can be told from a real
            // 0.
            Hit hit{"", -1, -1, -1};
            EXPECT_EQ(DuvEnReturnCode_Success,
                      duvQueryResultElementObtainData(it, hId, &hit.lOccurrences, &hit.dScore, &hit.dRank));
            const uint8_t* pbName = nullptr;
            uint64_t ullLength = 0;
            EXPECT_EQ(DuvEnReturnCode_Success, duvDocumentIDObtainName(hId, &pbName, &ullLength));
            // Copied with its length before hId takes the next element.
            hit.name.assign(reinterpret_cast<const char*>(pbName), ullLength);
            hits.push_back(hit);
        }
        EXPECT_EQ(DuvEnReturnCode_Success, duvHandleDeleteIterator(&it));
        return hits;
    }
    // The names without order or repetition: a document listed twice would not be noticed here, so
    // tests of counts and order use read.
    std::set<std::string> names(DuvTyListHandle hList) {
        std::set<std::string> s;
        for (const Hit& h : read(hList)) s.insert(h.name);
        return s;
    }
    // Builds and processes a query with a fresh, unlimited result, so calls do not influence each
    // other through a shared result.
    std::set<std::string> found(const std::vector<std::string>& items) {
        return names(process(query(items), result()));
    }
    // The engine's own scores, by document number, for the query's
    // prepared condition searched through HVKsearchIndex alone.
    std::map<int32_t, float> engineScores(DuvTyQueryHandle hQuery) {
        // Reads the engine directly, past the lists under test, so that the scores come from a
        // second path. The query must have been processed before, because its condition is handed
        // to the engine as it stands.
        HvkResult r{};
        r.res_type = HVK_RES_MEMORY;
        r.res_dataform = 2;
        r.res_handle_memory = 65536;
        HvkStatus st{};
        void* pvHandle = nullptr;
        HVKsearchIndex(&pvHandle, duvIndexGetName(index), duvIndexGetDirectory(index),
                       duvIndexGetWorkingDirectory(index), hQuery->getCondition().getCondition(), nullptr,
                       nullptr, nullptr, &r, &st);
        EXPECT_EQ(0, st.retcode) << st.errcode;
        std::map<int32_t, float> scores;
        // The result is opened before its documents are looked at, then closed and released, and
        // the search handle goes last.
        HVKsearchIndex_OpenResult(r.res_handle, nullptr, &st);
        // The search has filled in the number of documents; with none found the map stays empty.
        for (int32_t i = 0; i < r.result_docnum; ++i) {
            HvkOccurrence* occ = nullptr;
            int32_t n = 0;
            float f = 0;
            HVKsearchIndex_LookResult_Doc(r.res_handle, i, &occ, &n, &f, nullptr, &st);
            // The first occurrence is enough to learn the document number, as the lookup is made
            // per document.
            scores[occ->docno] = f;
        }
        HVKsearchIndex_CloseResult(r.res_handle, nullptr, &st);
        HVKsearchIndex_ReleaseResult(r.res_handle, &st);
        HVKsearchIndex_Release(&pvHandle, &st);
        return scores;
    }
    // The last reason written to the shared error information. Exports without an argument for it,
    // such as duvHandleNewQuery, are read here too, so ask directly after the refused call.
    DuvEnReasonCode reason() const { return duvErrorInfoGetReasonCode(m_info); }

    // Made by makeIndex; the TearDown above leaves it to the base class.
    DuvTyIndexHandle index = nullptr;
    DuvTyIndexSearchHandle hSearch = nullptr;
    // One document ID for the whole test, filled by read and by tests that turn a name into a
    // number.
    DuvTyDocumentIDHandle hId = nullptr;
    // These vectors collect the handles made through the helpers and those pushed by the tests, so
    // that TearDown can delete them even after a failed check.
    std::vector<DuvTyListHandle> lists;
    std::vector<DuvTyQueryHandle> queries;
    std::vector<DuvTyQueryResultHandle> results;
    std::vector<DuvTySearchTermHandle> terms;
    std::vector<DuvTySearchStringHandle> texts;
    std::vector<DuvTyNumericAttributeConditionHandle> numerics;
    std::vector<DuvTyStringAttributeHandle> strings;
};

typedef std::set<std::string> Names;

// Five documents of both formats: alpha in d0, d1, d3, d4; beta in d1,
// d2, d4 (in one text segment with alpha in d1 and d4); gamma in the
// title of d3.
std::vector<QueryTest::Doc> mixedDocs() {
    // The prices are 10, 20 and 30 in d0, d2 and d3, and Meier is the author of d0 and d3. The
    // TEXT documents d1 and d4 have no attributes, so attribute conditions cannot find them.
    return {QueryTest::xml("<body>alpha one</body>", 10, "Meier"), QueryTest::text("alpha beta together"),
            QueryTest::xml("<body>beta two</body>", 20, "Schmidt"),
            QueryTest::xml("<title>gamma</title><body>alpha three</body>", 30, "Meier"),
            QueryTest::text("beta far away from the other word alpha")};
}

// The expected sets follow from the words: alpha is in d0, d1, d3, d4 and beta in d1, d2, d4, so
// AND leaves d1, d4 and AND NOT leaves d0, d3, whether written as one operator or as NOT followed
// by AND. NEAR accepts d4 although several words lie between the two, and gamma near beta finds
// nothing because no document holds both.
TEST_F(QueryTest, BooleanAndProximityQueriesFindTheirDocumentsInBothFormats) {
    makeIndex(mixedDocs());
    const struct {
        std::vector<std::string> items;
        Names expected;
    } cases[] = {
        {{"alpha"}, {"d0", "d1", "d3", "d4"}},
        {{"alpha", "beta", "AND"}, {"d1", "d4"}},
        {{"alpha", "gamma", "OR"}, {"d0", "d1", "d3", "d4"}},
        {{"beta", "gamma", "OR"}, {"d1", "d2", "d3", "d4"}},
        {{"alpha", "beta", "ANDNOT"}, {"d0", "d3"}},
        {{"alpha", "beta", "NOT", "AND"}, {"d0", "d3"}},
        {{"alpha", "beta", "NEAR"}, {"d1", "d4"}},
        {{"gamma", "beta", "NEAR"}, {}},
        {{"nowhere"}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(c.expected, found(c.items)) << c.items[0] << c.items.size();
}

// A condition on an attribute takes the place of a word in the postfix order and can be joined
// with words or other conditions.
TEST_F(QueryTest, AttributeConditionsJoinTermsAsOperands) {
    makeIndex(mixedDocs());
    DuvTyQueryHandle q = query({"alpha"});
    DuvTyNumericAttributeConditionHandle hPrice = nullptr;
    // The range 15 to 30 includes both ends: d2 with 20 and d3 with 30 match, d0 with 10 does not.
    // Of these only d3 contains alpha.
    ASSERT_EQ(0, duvHandleNewNumericAttributeCondition(
                     "price", DuvEnAttributeType_Number, "15", 2, DuvEnAttributeComparison_GreaterEqual, "30",
                     2, DuvEnAttributeComparison_LessEqual, &hPrice, m_context));
    numerics.push_back(hPrice);
    ASSERT_EQ(0, duvQueryAddNumericAttributeCondition(q, hPrice));
    ASSERT_EQ(0, duvQueryAddBooleanOperator(q, DuvEnOperator_And, 0));
    EXPECT_EQ((Names{"d3"}), names(process(q, result())));

    DuvTySearchStringHandle hMeier = nullptr;
    ASSERT_EQ(0, duvHandleNewSearchString("Meier", 5, &hMeier, &m_info));
    texts.push_back(hMeier);
    DuvTyStringAttributeHandle hAuthor = nullptr;
    ASSERT_EQ(0, duvHandleNewStringAttribute(hMeier, "author", &hAuthor, m_context));
    strings.push_back(hAuthor);
    DuvTyQueryHandle q2 = query();
    // One attribute condition alone is a complete query.
    ASSERT_EQ(0, duvQueryAddStringAttribute(q2, hAuthor));
    EXPECT_EQ((Names{"d0", "d3"}), names(process(q2, result())));
    DuvTyQueryHandle q3 = query();
    // The same condition handles serve a second query. Meier gives d0 and d3, and taking away the
    // prices from 15 to 30 removes d3.
    ASSERT_EQ(0, duvQueryAddStringAttribute(q3, hAuthor));
    ASSERT_EQ(0, duvQueryAddNumericAttributeCondition(q3, hPrice));
    ASSERT_EQ(0, duvQueryAddBooleanOperator(q3, DuvEnOperator_AndNot, 0));
    EXPECT_EQ((Names{"d0"}), names(process(q3, result())));
}

// The parameter tells whether the index maps document identifiers.
class QueryMappingTest : public QueryTest, public ::testing::WithParamInterface<bool> {};

// Alpha or beta matches all five documents, so each one's score is compared with the engine's own.
TEST_P(QueryMappingTest, HitsReadAsIdentifiersWithTheEnginesScores) {
    makeIndex(mixedDocs(), GetParam());
    DuvTyQueryHandle q = query({"alpha", "beta", "OR"});
    DuvTyQueryResultHandle r = result();
    const std::vector<Hit> hits = read(process(q, r));
    // Taken after processing, which prepares the condition that engineScores passes on.
    const std::map<int32_t, float> scores = engineScores(q);
    ASSERT_EQ(scores.size(), hits.size());
    std::set<std::string> seen;
    for (const Hit& h : hits) {
        // With mapping the name comes from the maps; without, it is the
        // decimal number.
        DuvTyDocumentNumber n = 0;
        // Setting the reported name and asking for its number takes the way back from identifier
        // to document, with mapping and without.
        ASSERT_EQ(0,
                  duvDocumentIDSetName(hId, reinterpret_cast<const uint8_t*>(h.name.data()), h.name.size()));
        ASSERT_EQ(0, duvDocumentIDObtainNumber(hId, &n));
        if (GetParam())
            EXPECT_EQ('d', h.name[0]);
        else
            EXPECT_EQ(std::to_string(n), h.name);
        // Checked first, because at() throws for a number that is not in the map.
        ASSERT_TRUE(scores.count(static_cast<int32_t>(n))) << h.name;
        // The engine's float converts to double without loss, so the widened value can be compared
        // directly.
        EXPECT_DOUBLE_EQ(scores.at(static_cast<int32_t>(n)), h.dScore);
        EXPECT_EQ(-1, h.dRank) << "a plain list writes no rank value";
        seen.insert(h.name);
    }
    // Five different names for the hits show that no document stands in for another.
    EXPECT_EQ(5u, seen.size());
    DuvTyDocumentCount tyDocs = 0;
    int32_t lOccurrences = -1;
    // Starts at 9, so the 0 expected below must have been written by the call.
    DuvTyFlag fRanked = 9;
    EXPECT_EQ(0, duvQueryResultObtainStatistics(r, &tyDocs, &lOccurrences, &fRanked));
    EXPECT_EQ(5u, tyDocs);
    EXPECT_EQ(0, fRanked);
}

INSTANTIATE_TEST_SUITE_P(Mapping, QueryMappingTest, ::testing::Bool());

TEST_F(QueryTest, LimitsCutTheListAndEmptyResultsOpenNoCursor) {
    makeIndex(mixedDocs());
    const struct {
        uint64_t ullLimit;
        uint64_t ullElements;
    } cases[] = {{0, 4}, {2, 2}, {4, 4}, {100, 4}};
    // The same query is processed for each row, with a new result each time, so a limit left
    // behind by one row would show in the next.
    DuvTyQueryHandle q = query({"alpha"});
    for (const auto& c : cases) {
        // A limit below the hits stops the search there (380).
        const bool fCut = c.ullLimit != 0 && c.ullLimit < 4;
        DuvTyListHandle hList =
            process(q, result(c.ullLimit), fCut ? DuvEnReturnCode_Warning : DuvEnReturnCode_Success);
        uint64_t n = 0;
        EXPECT_EQ(0, duvListObtainNumberOfElements(hList, &n));
        // The count the list reports must agree with the elements an iterator reaches, which the
        // next check counts.
        EXPECT_EQ(c.ullElements, n) << c.ullLimit;
        EXPECT_EQ(c.ullElements, read(hList).size());
    }
    // A limit lowers the threshold of the search only: the next
    // processing without a limit finds everything again.
    EXPECT_EQ(0, q->getCondition().getCondition().discon_count);

    // A search without hits still gives a list and an iterator. Moving to either end fails, the
    // iterator counts as being at the first element, and reading is refused because there is no
    // element.
    DuvTyListHandle hEmpty = process(query({"nowhere"}), result());
    DuvTyIteratorHandle it = nullptr;
    ASSERT_EQ(0, duvHandleNewIterator(hEmpty, &it));
    EXPECT_EQ(0, duvListIteratorSetToFirst(it));
    EXPECT_EQ(0, duvListIteratorSetToLast(it));
    EXPECT_EQ(1, duvListIteratorIsAtFirst(it));
    EXPECT_EQ(DuvEnReturnCode_Error, duvQueryResultElementObtainData(it, hId, nullptr, nullptr, nullptr));
    EXPECT_EQ(DuvEnReasonCode_Iterator_invalid, reason());
    EXPECT_EQ(0, duvHandleDeleteIterator(&it));
}

// The list has four elements at positions 0 to 3, and a new iterator stands at 0. A step that
// would leave this range returns 0 and keeps the position.
TEST_F(QueryTest, IteratorsStepWithoutWrappingAndOutliveTheirList) {
    makeIndex(mixedDocs());
    DuvTyListHandle hList = process(query({"alpha"}), result());
    DuvTyIteratorHandle it = nullptr, it2 = nullptr;
    ASSERT_EQ(0, duvHandleNewIterator(hList, &it));
    ASSERT_EQ(0, duvHandleNewIterator(hList, &it2)) << "the cursor is already open";
    EXPECT_EQ(1, duvListIteratorSetToNext(it, 1));
    // From position 1 this step would wrap round to 0 if simply added, so the range must be
    // checked without overflow.
    EXPECT_EQ(0, duvListIteratorSetToNext(it, UINT64_MAX));
    // 1 + 3 is 4, one past the last position, so it is refused; the step of 2 that follows then
    // reaches position 3.
    EXPECT_EQ(0, duvListIteratorSetToNext(it, 3));
    EXPECT_EQ(1, duvListIteratorSetToNext(it, 2));
    EXPECT_EQ(1, duvListIteratorIsAtLast(it));
    // 3 - 4 would fall below 0 and is refused, while the step of 3 goes back to the first element.
    EXPECT_EQ(0, duvListIteratorSetToPrevious(it, 4));
    EXPECT_EQ(1, duvListIteratorSetToPrevious(it, 3));
    // The document ID is the required output; the refusal here is about the argument, as the
    // iterator stands on an element.
    EXPECT_EQ(DuvEnReturnCode_Error, duvQueryResultElementObtainData(it, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(DuvEnReasonCode_Invalid_argument, reason());
    EXPECT_EQ(0, duvHandleDeleteIterator(&it2));
    ASSERT_EQ(0, duvHandleDeleteList(&hList));
    // The list is already deleted, so TearDown must not see its handle again.
    lists.clear();
    // With its list gone the iterator is no longer a valid handle, either for reading or for being
    // deleted.
    EXPECT_EQ(DuvEnReturnCode_Error_Handle,
              duvQueryResultElementObtainData(it, hId, nullptr, nullptr, nullptr));
    EXPECT_EQ(DuvEnReturnCode_Error_Handle, duvHandleDeleteIterator(&it));
}

TEST_F(QueryTest, ProcessingAgainMakesTheEarlierListsStale) {
    makeIndex(mixedDocs());
    DuvTyQueryHandle q = query({"alpha"});
    DuvTyQueryResultHandle r = result();
    DuvTyListHandle hOld = process(q, r);
    DuvTyIteratorHandle itOld = nullptr;
    ASSERT_EQ(0, duvHandleNewIterator(hOld, &itOld));
    // Allowed because the query has been processed; a query still under construction refuses the
    // reset.
    ASSERT_EQ(0, duvQueryResetToDefault(q));
    ASSERT_EQ(0, duvQueryAddSearchTerm(q, term("beta")));
    // Uses the same query result as the first list, which is what takes the old hits away from
    // that list.
    DuvTyListHandle hNew = process(q, r);
    // Moving still works, since the old list keeps its positions; reading is where the stale list
    // is found out.
    ASSERT_EQ(1, duvListIteratorSetToFirst(itOld));
    EXPECT_EQ(DuvEnReturnCode_Error, duvQueryResultElementObtainData(itOld, hId, nullptr, nullptr, nullptr));
    EXPECT_EQ(DuvEnReasonCode_Iterator_invalid, reason());
    // A stale list leaves the new result alone when it goes.
    EXPECT_EQ(0, duvHandleDeleteIterator(&itOld));
    EXPECT_EQ(0, duvHandleDeleteList(&hOld));
    // The old list was the first one collected, so removing the first entry keeps TearDown from
    // deleting it twice.
    lists.erase(lists.begin());
    // Read after the old list was deleted, so it also shows that the deletion did not release the
    // new hits.
    EXPECT_EQ((Names{"d1", "d2", "d4"}), names(hNew));
}

// The ranks given are d3 = 7, d0 = 5, d4 = 3, d1 = 1. They follow neither the document numbers nor
// the text, so the expected order can come only from the callback.
TEST_F(QueryTest, TheRankingCallbackGivesARankedListInRankOrder) {
    makeIndex(mixedDocs());
    std::map<int32_t, int32_t> values;
    for (const char* psz : {"d0", "d1", "d3", "d4"}) {
        DuvTyDocumentNumber n = 0;
        ASSERT_EQ(0, duvDocumentIDSetName(hId, reinterpret_cast<const uint8_t*>(psz), 2));
        // The callback sees document numbers, so the map is filled through the identifier mapping
        // and not with guessed numbers.
        ASSERT_EQ(0, duvDocumentIDObtainNumber(hId, &n));
        values[static_cast<int32_t>(n)] = psz[1] == '3' ? 7 : psz[1] == '0' ? 5 : psz[1] == '4' ? 3 : 1;
    }
    // Order 1 puts the highest value first, order 0 the lowest. The limit keeps the best of that
    // order: with order 0 and limit 3 the values 1, 3, 5 remain, which is d1, d4, d0.
    const struct {
        DuvEnSortOrder enOrder;
        uint64_t ullLimit;
        std::vector<std::string> expected;
    } cases[] = {{1, 10, {"d3", "d0", "d4", "d1"}}, {1, 2, {"d3", "d0"}}, {0, 3, {"d1", "d4", "d0"}}};
    for (const auto& c : cases) {
        ASSERT_EQ(0, duvContextRegisterRankingCallback(m_context, rankByNumber, c.enOrder, &values));
        DuvTyQueryHandle q = query({"alpha"});
        ASSERT_EQ(0, duvQueryDoRank(q, 1, 3));
        // Success is expected even for limit 2, unlike a plain list, where a limit below the hits
        // gives a warning.
        DuvTyListHandle hList = process(q, result(c.ullLimit));
        ASSERT_TRUE(hList->isOfListType(DUV_LIST_RANKED_RESULT));
        // A ranked list also counts as a query result list.
        EXPECT_TRUE(hList->isOfListType(DUV_LIST_QUERY_RESULT));
        const std::vector<Hit> hits = read(hList);
        std::vector<std::string> order;
        for (const Hit& h : hits) {
            order.push_back(h.name);
            DuvTyDocumentNumber n = 0;
            ASSERT_EQ(0, duvDocumentIDObtainNumber(hId, &n));
            EXPECT_EQ(1, h.lOccurrences) << "data form 1 reports one occurrence";
        }
        EXPECT_EQ(c.expected, order) << c.enOrder << " " << c.ullLimit;
        ASSERT_FALSE(hits.empty());
        // The top element is d3 with 7 in order 1 and d1 with 1 in order 0.
        const int32_t lTop = c.enOrder == 1 ? 7 : 1;
        EXPECT_EQ(lTop, hits[0].dRank);
        // The engine's score is reported beside the rank value and is not replaced by it.
        EXPECT_GT(hits[0].dScore, 0);
    }
    // Limit 0: a plain list in the engine's order; nothing found: a
    // ranked list without elements.
    DuvTyQueryHandle q = query({"alpha"});
    // The callback of the last row is still registered, so it is the missing limit that makes this
    // a plain list.
    ASSERT_EQ(0, duvQueryDoRank(q, 1, 0));
    DuvTyListHandle hPlain = process(q, result(0));
    EXPECT_TRUE(hPlain->isOfListType(DUV_LIST_RESULT));
    EXPECT_FALSE(hPlain->isOfListType(DUV_LIST_QUERY_RESULT));
    DuvTyQueryHandle qNone = query({"nowhere"});
    ASSERT_EQ(0, duvQueryDoRank(qNone, 1, 0));
    // With a limit set the list is a ranked one even without hits, and the result then holds no
    // rank entries at all.
    DuvTyQueryResultHandle rNone = result(5);
    DuvTyListHandle hNone = process(qNone, rNone);
    EXPECT_TRUE(hNone->isOfListType(DUV_LIST_RANKED_RESULT));
    EXPECT_EQ(0u, hNone->obtainNumberOfElements());
    EXPECT_EQ(0u, rNone->getRankEntryCount());
    EXPECT_EQ(nullptr, rNone->getRankEntries());
}

// The map is empty, so the documents rank alike with 0 and their order says nothing; the test
// compares counts by name.
TEST_F(QueryTest, RankedListsWithHitInformationCountOccurrences) {
    makeIndex({text("alpha alpha alpha"), text("alpha beta"), text("beta")});
    std::map<int32_t, int32_t> values;
    ASSERT_EQ(0, duvContextRegisterRankingCallback(m_context, rankByNumber, 1, &values));
    DuvTyQueryHandle q = query({"alpha"});
    ASSERT_EQ(0, duvQueryDoRank(q, 1, 2));
    DuvTyQueryResultHandle r = result(10);
    // Data form 0 keeps the single occurrences, so d0 reports 3 and d1 reports 1. It has to be set
    // before processing.
    ASSERT_EQ(0, duvQueryResultSetDataForm(r, 0));
    std::map<std::string, int32_t> counts;
    for (const Hit& h : read(process(q, r))) counts[h.name] = h.lOccurrences;
    EXPECT_EQ((std::map<std::string, int32_t>{{"d0", 3}, {"d1", 1}}), counts);
}

TEST_F(QueryTest, ScopeSkipCallbackStatisticsAndFileResults) {
    makeIndex(mixedDocs());
    DuvTyQueryResultHandle rAlpha = result();
    // Processed first, because a scope must be a result that already holds a search; rNever below
    // is refused for lacking one.
    process(query({"alpha"}), rAlpha);
    DuvTyQueryHandle qBeta = query({"beta"});
    ASSERT_EQ(0, duvQuerySetScope(qBeta, rAlpha));
    // Beta is in d1, d2 and d4, and the scope keeps those that also contain alpha.
    EXPECT_EQ((Names{"d1", "d4"}), names(process(qBeta, result())));
    DuvTyQueryResultHandle rNever = result();
    EXPECT_EQ(DuvEnReturnCode_Error, duvQuerySetScope(qBeta, rNever));
    EXPECT_EQ(DuvEnReasonCode_Invalid_search_scope_specified, reason());

    DuvTyDocumentNumber n = 0;
    ASSERT_EQ(0, duvDocumentIDSetName(hId, reinterpret_cast<const uint8_t*>("d1"), 2));
    ASSERT_EQ(0, duvDocumentIDObtainNumber(hId, &n));
    // The callback receives the address of this variable, so it must stay alive until the callback
    // is removed below.
    int32_t lSkip = static_cast<int32_t>(n);
    ASSERT_EQ(0, duvContextRegisterSkipDocumentSetCallback(m_context, skipNumber, &lSkip));
    EXPECT_EQ((Names{"d0", "d3", "d4"}), found({"alpha"}));
    // Removed before the statistics, where skipping d1 would turn the expected 4 documents into 3.
    ASSERT_EQ(0, duvContextRegisterSkipDocumentSetCallback(m_context, nullptr, nullptr));

    // Statistics only wins over a file; neither gives a list.
    DuvTyQueryResultHandle rStats = result();
    // Both options are set on one result to see which of them decides.
    ASSERT_EQ(0, duvQueryResultSetSaveToFile(rStats, "hits.res"));
    ASSERT_EQ(0, duvQueryResultSetStatisticsOnly(rStats, 1));
    DuvTyQueryHandle q = query({"alpha"});
    EXPECT_EQ(nullptr, process(q, rStats));
    EXPECT_EQ(HVK_RES_NONE, rStats->getEngineResult().res_type);
    // The number of documents is available although no hits were kept.
    DuvTyDocumentCount tyDocs = 0;
    EXPECT_EQ(0, duvQueryResultObtainStatistics(rStats, &tyDocs, nullptr, nullptr));
    EXPECT_EQ(4u, tyDocs);
    DuvTyQueryResultHandle rFile = result();
    ASSERT_EQ(0, duvQueryResultSetSaveToFile(rFile, "hits.res"));
    EXPECT_EQ(nullptr, process(q, rFile));
    EXPECT_EQ(HVK_RES_FILE_HEADER, rFile->getEngineResult().res_type);
    // The name was given without a directory, and the file appears in the working directory of the
    // index.
    EXPECT_TRUE(std::filesystem::exists(std::string(duvIndexGetWorkingDirectory(index)) + "/hits.res"));
}

TEST_F(QueryTest, PerTermCountsAndTheSearchWarnings) {
    makeIndex(mixedDocs());
    DuvTyQueryResultHandle r = result();
    // Requested before processing, since the counts are gathered by the search.
    ASSERT_EQ(0, duvQueryResultSetDocCountByTerm(r, 1));
    process(query({"alpha", "beta", "OR"}), r);
    int32_t lTerms = 0;
    ASSERT_EQ(0, duvQueryResultObtainTermCount(r, &lTerms));
    ASSERT_EQ(2, lTerms);
    DuvTyDocumentCount a = 0, b = 0;
    EXPECT_EQ(0, duvQueryResultObtainDocCountByTerm(r, 0, &a));
    EXPECT_EQ(0, duvQueryResultObtainDocCountByTerm(r, 1, &b));
    // The terms are counted from 0 in the order they were added: alpha is in four documents, beta
    // in three. Index 2 is one past the last term and is refused.
    EXPECT_EQ(4u, a);
    EXPECT_EQ(3u, b);
    EXPECT_EQ(DuvEnReturnCode_Error, duvQueryResultObtainDocCountByTerm(r, 2, &a));

    // A threshold of 2 documents stops the search: warning 380, and the
    // hits found before it stopped.
    DuvTyQueryHandle q = query({"alpha"});
    // The threshold belongs to the query, whereas a limit belongs to the result; the result used
    // here has no limit.
    ASSERT_EQ(0, duvQuerySetProcessingThreshold(q, 2, 0));
    DuvTyQueryResultHandle rCut = result();
    DuvTyListHandle hCut = process(q, rCut, DuvEnReturnCode_Warning);
    EXPECT_EQ(DuvEnReasonCode_Search_threshold_met, reason());
    int32_t lStatus = 0;
    // The result remembers that its search was cut: asking for the status gives the warning again,
    // and the value is 1.
    EXPECT_EQ(DuvEnReturnCode_Warning, duvQueryResultObtainStatus(rCut, &lStatus));
    EXPECT_EQ(1, lStatus);
    EXPECT_EQ(2u, read(hCut).size());

    // "the" is a stop word of the index: dropped from the search (381).
    DuvTyListHandle hStop = process(query({"the", "alpha", "AND"}), result(), DuvEnReturnCode_Warning);
    EXPECT_EQ(DuvEnReasonCode_Query_contains_stop_words, reason());
    EXPECT_EQ((Names{"d0", "d1", "d3", "d4"}), names(hStop));
}

// Filled by collectTrace, which is registered without user data and so needs a place outside the
// test.
std::vector<std::pair<std::string, std::string>> s_trace;

// Keeps the label and data of records from component 7 with a type above 2 and drops those without
// data. The text is built from the given length, so it need not end in a zero byte.
void collectTrace(void*, int32_t, uint16_t usComponent, int32_t lType, const char*, const char* pszLabel,
                  const void* pvData, size_t ulLength) {
    if (usComponent == 7 && lType > 2 && pvData != nullptr)
        s_trace.emplace_back(pszLabel, std::string(static_cast<const char*>(pvData), ulLength));
}

// The query is built before tracing starts, so the words in the trace come from processing.
TEST_F(QueryTest, TheOperandTraceHoldsTheWordsOnlyWhileTracingIsOn) {
    makeIndex(mixedDocs());
    DuvTyQueryHandle q = query({"alpha", "beta", "OR"});
    ASSERT_EQ(0, duvTraceRegisterCallback(&collectTrace, nullptr, m_info));
    ASSERT_EQ(0, duvTraceEnable(m_info));
    // Drops whatever enabling the trace may have recorded.
    s_trace.clear();
    process(q, result());
    ASSERT_EQ(0, duvTraceDisable(m_info));
    // The label must match exactly, the data need only contain the text.
    const auto has = [](const std::string& label, const std::string& data) {
        for (const auto& r : s_trace)
            if (r.first == label && r.second.find(data) != std::string::npos) return true;
        return false;
    };
    EXPECT_TRUE(has("Query operand string: ", "( 1 +S 2 )"));
    EXPECT_TRUE(has("word string: ", "alpha"));
    EXPECT_TRUE(has("word string: ", "beta"));
    s_trace.clear();
    // The callback is still registered; switching the trace off is enough to stop the records.
    process(q, result());
    EXPECT_TRUE(s_trace.empty());
}

TEST_F(QueryTest, ExportsRefuseWhatTheQueryCannotTake) {
    makeIndex(mixedDocs());
    DuvTyQueryHandle h = nullptr;
    EXPECT_EQ(DuvEnReturnCode_Error_Handle, duvHandleNewQuery(nullptr, "en_US", 1208, &h));
    EXPECT_EQ(DuvEnReturnCode_Error, duvHandleNewQuery(hSearch, "en_US", 1208, nullptr));
    EXPECT_EQ(DuvEnReasonCode_Invalid_argument, reason());
    EXPECT_EQ(DuvEnReturnCode_Error, duvHandleNewQuery(hSearch, nullptr, 1208, &h));
    // An unknown language is an error, yet a query handle comes back and has to be deleted by the
    // caller. The CCSID check below behaves the same way.
    EXPECT_EQ(DuvEnReturnCode_Error, duvHandleNewQuery(hSearch, "xx", 1208, &h));
    EXPECT_EQ(DuvEnReasonCode_Invalid_language, reason());
    ASSERT_NE(nullptr, h);
    EXPECT_EQ(0, duvHandleDeleteQuery(&h));
    EXPECT_EQ(nullptr, h);
    EXPECT_EQ(DuvEnReturnCode_Error, duvHandleNewQuery(hSearch, "en_US", 9, &h));
    EXPECT_EQ(DuvEnReasonCode_Invalid_ccsid, reason());
    EXPECT_EQ(0, duvHandleDeleteQuery(&h));
    // The handle was set to null by the deletion before, and deleting null is a handle error here,
    // in contrast to query results.
    EXPECT_EQ(DuvEnReturnCode_Error_Handle, duvHandleDeleteQuery(&h));

    DuvTyQueryHandle q = query();
    // A query that has not been processed can neither move to another index nor be reset.
    EXPECT_EQ(DuvEnReturnCode_Error, duvQuerySetNewIndex(q, hSearch));
    EXPECT_EQ(DuvEnReasonCode_Query_under_construction, reason());
    EXPECT_EQ(DuvEnReturnCode_Error, duvQueryResetToDefault(q));
    // 2147483647 is the largest threshold accepted and one more is refused; the second value must
    // be 0 or 1.
    EXPECT_EQ(0, duvQuerySetProcessingThreshold(q, 2147483647u, 1));
    EXPECT_EQ(DuvEnReturnCode_Error, duvQuerySetProcessingThreshold(q, 2147483648u, 0));
    EXPECT_EQ(DuvEnReturnCode_Error, duvQuerySetProcessingThreshold(q, 1, 2));
    EXPECT_EQ(DuvEnReasonCode_Invalid_argument, reason());
    EXPECT_EQ(DuvEnReturnCode_Error, duvQueryDoRank(q, 0, 8));
    EXPECT_EQ(DuvEnReasonCode_Invalid_rank_formula, reason());
    // A refused formula does not leave the query half ranked.
    EXPECT_FALSE(q->isRanked());
    // The query holds no operand yet, so the reason shows that the distance is checked before the
    // missing items. Of the small values 0 and 1 are taken and 2 to 4 are not; 32 is the upper
    // end.
    for (uint16_t usDistance : {2, 3, 4, 33}) {
        EXPECT_EQ(DuvEnReturnCode_Error, duvQueryAddProximityOperator(q, usDistance, 0));
        EXPECT_EQ(DuvEnReasonCode_Invalid_proximity_identifier, reason());
    }
    // Mode 2 is refused for OR, again before the missing operands are noticed.
    EXPECT_EQ(DuvEnReturnCode_Error, duvQueryAddBooleanOperator(q, DuvEnOperator_Or, 2));
    EXPECT_EQ(DuvEnReasonCode_Invalid_usage_of_operator_mode, reason());
    EXPECT_EQ(DuvEnReturnCode_Error, duvQueryAddBooleanOperator(q, DuvEnOperator_Not, 0));
    EXPECT_EQ(DuvEnReasonCode_Invalid_operator, reason());
    ASSERT_EQ(0, duvQueryAddSearchTerm(q, term("alpha")));
    EXPECT_EQ(DuvEnReturnCode_Error, duvQueryAddBooleanOperator(q, DuvEnOperator_And, 0));
    EXPECT_EQ(DuvEnReturnCode_Error, duvQueryAddProximityOperator(q, 5, 0));
    ASSERT_EQ(0, duvQueryAddSearchTerm(q, term("beta")));
    // Each round adds one word and joins it with the item below, so the stack keeps its two items
    // and the next round finds what it needs.
    for (uint16_t usDistance : {0, 1, 5, 32}) {
        ASSERT_EQ(0, duvQueryAddSearchTerm(q, term("x")));
        EXPECT_EQ(0, duvQueryAddProximityOperator(q, usDistance, 0));
    }
    // The export leaves the unknown operator to processing, which refuses it below.
    ASSERT_EQ(0, duvQueryAddBooleanOperator(q, static_cast<DuvEnOperator>(4), 0)) << "taken when added";
    DuvTyQueryResultHandle r = result();
    // A value that is not null, so the check below proves that a failed call clears the output.
    DuvTyListHandle hList = reinterpret_cast<DuvTyListHandle>(1);
    EXPECT_EQ(DuvEnReturnCode_Error, duvQueryProcess(q, r, &hList));
    EXPECT_EQ(DuvEnReasonCode_Invalid_operator, reason());
    EXPECT_EQ(nullptr, hList);
    // A refused processing leaves the query under construction.
    EXPECT_FALSE(q->isProcessed());
    EXPECT_EQ(DuvEnReturnCode_Error, duvQueryProcess(q, r, nullptr));
    EXPECT_EQ(DuvEnReturnCode_Error_Handle, duvQueryProcess(q, nullptr, &hList));

    // Without operands the query is refused before any search.
    DuvTyQueryHandle qEmpty = query();
    EXPECT_EQ(DuvEnReturnCode_Error, duvQueryProcess(qEmpty, r, &hList));
    EXPECT_EQ(DuvEnReasonCode_Empty_query, reason());
    DuvTyQueryHandle qDone = query({"alpha"});
    // Once processed, the query accepts what the one under construction refused above.
    process(qDone, result());
    EXPECT_EQ(0, duvQuerySetNewIndex(qDone, hSearch));
    EXPECT_EQ(0, duvQueryResetToDefault(qDone));
    EXPECT_EQ(0, qDone->getCondition().getOperandCount());
    // The reset removes the operands but not the processed state, so it could be reset again at
    // once.
    EXPECT_TRUE(qDone->isProcessed());
}

TEST_F(QueryTest, QueryResultSettersCheckTheirValues) {
    makeIndex({text("alpha")});
    DuvTyQueryResultHandle r = result();
    int32_t lValue = -1;
    // Before any search the result answers with 0 terms instead of an error.
    EXPECT_EQ(0, duvQueryResultObtainTermCount(r, &lValue));
    EXPECT_EQ(0, lValue);
    // The three outputs are optional; tests elsewhere ask for single ones.
    EXPECT_EQ(0, duvQueryResultObtainStatistics(r, nullptr, nullptr, nullptr));
    EXPECT_EQ(0, duvQueryResultSetLimit(r, 2147483647u));
    EXPECT_EQ(0, duvQueryResultSetMemorySize(r, 0));
    // 2048 characters are the longest name taken; the refused case below has one more.
    const std::string longest(2048, 'f');
    EXPECT_EQ(0, duvQueryResultSetSaveToFile(r, longest.c_str()));
    EXPECT_EQ(0, duvQueryResultSetSaveToFile(r, "short"));
    EXPECT_STREQ("short", r->getEngineResult().res_fname);
    // The zero after "short" is at index 5, so index 6 shows that the rest of the longer name was
    // cleared as well.
    EXPECT_EQ(0, r->getEngineResult().res_fname[6]);
    // An empty name is allowed and removes the file name.
    EXPECT_EQ(0, duvQueryResultSetSaveToFile(r, ""));
    EXPECT_EQ(0, r->getEngineResult().res_fname[0]);
    // Calls with the reason each must give. They capture the result by reference and run in the
    // loop below, one after the other on the same result.
    const struct {
        std::function<DuvEnReturnCode()> call;
        DuvEnReasonCode enReason;
    } refused[] = {
        {[&] { return duvQueryResultSetLimit(r, 2147483648u); }, DuvEnReasonCode_Invalid_argument},
        {[&] { return duvQueryResultSetLimit(r, static_cast<uint64_t>(-1)); },
         DuvEnReasonCode_Invalid_argument},
        {[&] { return duvQueryResultSetMemorySize(r, static_cast<DuvTyMemorySize>(-1)); },
         DuvEnReasonCode_Invalid_argument},
        {[&] { return duvQueryResultSetDataForm(r, 2); }, DuvEnReasonCode_Invalid_argument},
        {[&] { return duvQueryResultSetSaveToFile(r, (longest + "f").c_str()); },
         DuvEnReasonCode_Invalid_argument},
        {[&] { return duvQueryResultObtainDocCountByTerm(r, 0, nullptr); }, DuvEnReasonCode_Invalid_argument},
        {[&] { return duvQueryResultObtainStatus(r, nullptr); }, DuvEnReasonCode_Invalid_argument},
        {[&] { return duvHandleNewQueryResult(nullptr, m_context); }, DuvEnReasonCode_Invalid_handle},
    };
    for (const auto& c : refused) {
        EXPECT_EQ(DuvEnReturnCode_Error, c.call());
        EXPECT_EQ(c.enReason, reason());
    }
    // The refused calls left the earlier values in place: no file name and the limit of
    // 2147483647.
    EXPECT_EQ(0, r->getEngineResult().res_fname[0]);
    EXPECT_EQ(2147483647u, r->getLimit());
    EXPECT_EQ(DuvEnReturnCode_Error_Handle, duvHandleNewQueryResult(&r, nullptr));
    DuvTyQueryResultHandle none = nullptr;
    // Deleting a null query result succeeds, unlike deleting a null query.
    EXPECT_EQ(DuvEnReturnCode_Success, duvHandleDeleteQueryResult(&none));
}

// Estimates are compared with counts known from the documents and with a real search.
TEST_F(QueryTest, EstimatesAgainstTheRealCounts) {
    std::vector<Doc> docs;
    // Rare goes into documents 0, 4 and 8, so it is in three of the twelve and common is in all of
    // them.
    for (int i = 0; i < 12; ++i) docs.push_back(text(i % 4 == 0 ? "common rare" : "common"));
    makeIndex(docs);
    DuvTyQueryEstimateHandle e = nullptr;
    ASSERT_EQ(0, duvHandleNewQueryEstimate(hSearch, "en_US", 1208, &e));
    DuvTyDocumentCount est = 0, total = 0;
    // An estimate without operands is refused like a query.
    EXPECT_EQ(DuvEnReturnCode_Error, duvQueryEstimateProcess(e, 0, &est, &total));
    EXPECT_EQ(DuvEnReasonCode_Empty_query, reason());
    EXPECT_EQ(DuvEnReturnCode_Error, duvQueryEstimateProcess(e, 0, nullptr, &total));
    // The estimate takes any scope and no ranking, and gives the rank
    // request back afterwards.
    EXPECT_EQ(0, duvQuerySetScope(e, result()));
    std::map<int32_t, int32_t> values;
    ASSERT_EQ(0, duvContextRegisterRankingCallback(m_context, rankByNumber, 1, &values));
    ASSERT_EQ(0, duvQueryDoRank(e, 1, 3));
    ASSERT_EQ(0, duvQueryAddSearchTerm(e, term("common")));
    // The limit caps the estimate: 12 matching documents give 10 under a limit of 10. The total
    // stays at 12 in each row.
    const struct {
        uint64_t ullLimit;
        uint64_t ullExpected;
    } common[] = {{0, 12}, {10, 10}, {12, 12}};
    for (const auto& c : common) {
        ASSERT_EQ(0, duvQueryEstimateProcess(e, c.ullLimit, &est, &total)) << reason();
        EXPECT_EQ(c.ullExpected, est) << c.ullLimit;
        EXPECT_EQ(12u, total);
    }
    EXPECT_EQ(0x20, e->getRankRequest().weight_option);
    EXPECT_NE(nullptr, e->getRankRequest().rank_callback);
    // The scope that was accepted above does not appear in the condition.
    EXPECT_EQ(nullptr, e->getCondition().getCondition().scope);
    ASSERT_EQ(0, duvQueryResetToDefault(e)) << "an estimate counts as processed";
    ASSERT_EQ(0, duvQueryAddSearchTerm(e, term("rare")));
    // The limit of 10 lies above the three matching documents and does not cap the estimate, so it
    // can be compared with the search below.
    ASSERT_EQ(0, duvQueryEstimateProcess(e, 10, &est, &total));
    DuvTyQueryHandle q = query({"rare"});
    DuvTyQueryResultHandle r = result();
    process(q, r);
    DuvTyDocumentCount real = 0;
    ASSERT_EQ(0, duvQueryResultObtainStatistics(r, &real, nullptr, nullptr));
    EXPECT_EQ(3u, real);
    EXPECT_EQ(real, est);
    // The fixture does not collect estimate handles, so the test deletes its own. The handle
    // becomes null, and deleting it again is a handle error.
    EXPECT_EQ(0, duvHandleDeleteQueryEstimate(&e));
    EXPECT_EQ(nullptr, e);
    EXPECT_EQ(DuvEnReturnCode_Error_Handle, duvHandleDeleteQueryEstimate(&e));
}

}  // namespace
