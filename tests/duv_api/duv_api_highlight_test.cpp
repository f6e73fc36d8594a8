// The highlighter exports on an index on disk: their refusals and origins,
// the element reader, and highlighting end to end: documents indexed
// through the update object, found by an engine search, their occurrences
// read from the search's result cursor and framed in the caller's bytes.
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "duv_highlight_list.h"
#include "duvapi.h"
#include "tests/duv_index/duv_update_fixture.h"

namespace duvtest {
namespace {

// The title and the body are fields, "secret" is an excluded one.
const std::string kModel =
    "<XMLModel>"
    "<XMLFieldDefinition name=\"title\" locator=\"title\"/>"
    "<XMLFieldDefinition name=\"body\" locator=\"body\"/>"
    "<XMLFieldDefinition name=\"secret\" locator=\"secret\" exclude=\"yes\"/>"
    "</XMLModel>";

// One highlighted piece as the tests compare it: the kind code and a copy of the framed bytes, so
// it stays usable after the list and its iterator are deleted.
struct Element {
    int32_t kind;
    std::string text;
    bool operator==(const Element& o) const { return kind == o.kind && text == o.text; }
};

// GoogleTest finds this by argument lookup and prints readable elements when a comparison of
// vectors fails.
std::ostream& operator<<(std::ostream& os, const Element& e) {
    return os << "{" << e.kind << ", \"" << e.text << "\"}";
}

// Holds an index on disk and at most one highlighter at a time. The end-to-end path is
// indexDocuments, then hitsOf for the occurrences by document number, nameOf to get back to the
// test's names, and highlight to turn occurrences into elements. The refusal tests use only the
// index and the highlighter.
class HighlightApi : public UpdateFixture {
protected:
    // The ini file must be written before create is given its path, and the model must be added
    // before a document naming "m" is indexed.
    void SetUp() override {
        KernelFixture::SetUp();
        writeBytes(path("src.ini"), iniWith("UmlautNormalization=ON\n", ""));
        index = makeIndex();
        index->create(path("src.ini").c_str());
        index->prepareDocMapFiles();
        index->addDocumentModel("m", kModel.data(), kModel.size());
    }
    void TearDown() override {
        // The highlighter was made from the index, so it is deleted before the base class tears
        // down. A test that never made one leaves null here.
        if (highlighter != nullptr) {
            EXPECT_EQ(DuvEnReturnCode_Success, duvHandleDeleteHighlighter(&highlighter));
        }
        UpdateFixture::TearDown();
    }

    DuvTyHighlighterHandle newHighlighter(int64_t t = 0, int64_t m = 0) {
        // The create export refuses a variable that is not null, so an earlier highlighter is
        // deleted first, which also drops any field restriction added to it.
        if (highlighter != nullptr) duvHandleDeleteHighlighter(&highlighter);
        EXPECT_EQ(DuvEnReturnCode_Success, duvHandleNewHighlighter(index.get(), t, m, &highlighter));
        return highlighter;
    }
    // Turns a null origin into an empty text, because a std::string must not be built from a null
    // pointer.
    std::string origin() const { return errorInfo.getOrigin() != nullptr ? errorInfo.getOrigin() : ""; }
    // Packs a result into one comparable text: return code 8 with reason 25 raised at
    // duv_api/duv_api_highlight:80 gives "8/25@duv_api/duv_api_highlight:80". When an export call
    // is written as the argument, it finishes before this body reads errorInfo, so the reason and
    // origin belong to that call.
    std::string outcome(DuvEnReturnCode rc) const {
        return std::to_string(rc) + "/" + std::to_string(errorInfo.getReasonCode()) + "@" + origin();
    }

    // Every document indexed in one batch: name, format, model, bytes.
    struct Doc {
        std::string name;
        DuvEnDocumentFormat format;
        const char* model;
        std::string bytes;
    };
    // The document state is reset after each update so that nothing carries over to the next one,
    // and the commit comes once at the end. A failed assertion leaves only this helper, skipping
    // the commit; the calling test goes on and fails later on its hits.
    void indexDocuments(const std::vector<Doc>& docs) {
        newUpdate();
        for (const Doc& d : docs) {
            DuvClDocumentId& clId = id(d.name);
            // Cleared per document so that the code checked below comes from this update and not
            // from an earlier one.
            errorInfo.clearForCall();
            update->updateDocument(clId, d.format, d.model, d.bytes.data(), d.bytes.size(), 1208,
                                   ZolClLanguage("en_US"));
            ASSERT_EQ(DuvEnReturnCode_Success, errorInfo.getReturnCode())
                << d.name << " " << errorInfo.getReasonCode();
            update->resetDocumentState();
        }
        processAndCommit();
    }

    // One engine search of the query over the index; the occurrences of
    // each document found, from the result cursor, as the highlighter
    // takes them (document number: group, position: word number, length:
    // word count, word rule: scan rule). Document-level hits are left out.
    std::map<int32_t, std::vector<DuvStHighlightOccurrence>> hitsOf(const char* q) {
        releaseSearch();
        HvkSearchCond c = query(q);
        c.codepage = 34;
        Found f = search(c);
        EXPECT_EQ(0, f.st.retcode) << f.st.errcode;
        std::map<int32_t, std::vector<DuvStHighlightOccurrence>> out;
        for (size_t d = 0; d < f.docs.size(); ++d) {
            // A copy, because sorting must not reorder the search result itself.
            std::vector<HvkOccurrence> hits = f.hits[d];
            std::sort(hits.begin(), hits.end(), [](const HvkOccurrence& a, const HvkOccurrence& b) {
                // Orders by position and puts the longest hit first among those that start
                // together, which the filter below relies on.
                return a.pos != b.pos ? a.pos < b.pos : a.len > b.len;
            });
            // Creates the map entry before filtering, so a document found only by document-level
            // hits still appears, with an empty vector.
            std::vector<DuvStHighlightOccurrence>& occs = out[f.docs[d]];
            for (const HvkOccurrence& h : hits) {
                // Keeps one hit per start position, the longest. With (position, length) pairs,
                // (5,1), (5,3), (6,1) sort to (5,3), (5,1), (6,1) and leave (5,3), (6,1).
                // Overlapping hits that start at different words both stay, so a phrase and a word
                // inside it are each highlighted.
                if (h.len == 0 || (!occs.empty() && occs.back().lWordNumber == h.pos)) continue;
                occs.push_back({h.docno, h.pos, h.len, 0, h.word_type});
            }
        }
        releaseSearch();
        return out;
    }
    // The name of a document number.
    std::string nameOf(int32_t number) {
        const std::set<std::string> one = names(std::vector<int32_t>{number});
        return one.empty() ? std::string() : *one.begin();
    }

    // The elements the highlighter gives, read through the exports.
    std::vector<Element> highlight(const Doc& d, const std::vector<DuvStHighlightOccurrence>& occs) {
        std::vector<Element> out;
        DuvTyListHandle list = nullptr;
        const DuvEnReturnCode rc =
            duvHighlighterProcessDocument(highlighter, d.bytes.data(), d.bytes.size(), d.format, 1208,
                                          d.model, occs.data(), occs.size(), &list);
        EXPECT_EQ(DuvEnReturnCode_Success, rc) << outcome(rc);
        if (list == nullptr) return out;
        uint64_t count = 0;
        EXPECT_EQ(DuvEnReturnCode_Success, duvListObtainNumberOfElements(list, &count));
        DuvTyIteratorHandle it = nullptr;
        EXPECT_EQ(DuvEnReturnCode_Success, duvHandleNewIterator(list, &it));
        for (DuvTyFlag f = duvListIteratorSetToFirst(it); f != 0; f = duvListIteratorSetToNext(it, 1)) {
            int32_t kind = 0;
            uint64_t s = 0, e = 0, ws = 0, we = 0;
            EXPECT_EQ(DuvEnReturnCode_Success, duvHighlightElementObtainData(it, 0, &kind, &s, &e, &ws, &we));
            // The outer range must enclose the framed range and stay inside the document: ws <= s,
            // e <= we <= size.
            EXPECT_LE(ws, s);
            EXPECT_LE(e, we);
            EXPECT_LE(we, d.bytes.size());
            // The end offset is exclusive: 4 and 7 in "one two three" give "two".
            out.push_back({kind, d.bytes.substr(s, e - s)});
        }
        EXPECT_EQ(count, out.size());
        // The iterator goes before its list; once the list is deleted, deleting the iterator
        // reports a handle error.
        EXPECT_EQ(DuvEnReturnCode_Success, duvHandleDeleteIterator(&it));
        EXPECT_EQ(DuvEnReturnCode_Success, duvHandleDeleteList(&list));
        return out;
    }

    DuvTyHighlighterHandle highlighter = nullptr;
};

TEST_F(HighlightApi, RefusalsOfTheExports) {
    DuvTyHighlighterHandle h = nullptr;
    EXPECT_EQ(DuvEnReturnCode_Error_Handle, duvHandleNewHighlighter(nullptr, 0, 0, &h));
    EXPECT_EQ("8/25@duv_api/duv_api_highlight:80",
              outcome(duvHandleNewHighlighter(index.get(), 0, 0, nullptr)));
    // Any non-null value will do: the export must refuse to overwrite a variable that seems to
    // hold a highlighter already. It is set back to null for the next call.
    h = reinterpret_cast<DuvTyHighlighterHandle>(&h);
    EXPECT_EQ("8/25@duv_api/duv_api_highlight:86", outcome(duvHandleNewHighlighter(index.get(), 0, 0, &h)));
    h = nullptr;
    // The handle itself is good, but no index was created under this name, so the refusal comes
    // from looking for the index and not from the handle check.
    std::unique_ptr<DuvClIndex> missing = std::make_unique<DuvClIndex>("nosuch", idxDir.c_str(), &context);
    missing->initialize();
    EXPECT_EQ(DuvEnReturnCode_Error, duvHandleNewHighlighter(missing.get(), 0, 0, &h));
    EXPECT_EQ(DuvEnReasonCode_Index_not_found, errorInfo.getReasonCode());
    EXPECT_EQ(nullptr, h);

    newHighlighter();
    EXPECT_EQ(DuvEnReturnCode_Error_Handle, duvHighlighterAddField(nullptr, "body"));
    EXPECT_EQ("8/25@duv_api/duv_api_highlight:202", outcome(duvHighlighterAddField(highlighter, nullptr)));
    EXPECT_NE(nullptr, strstr(errorInfo.getContext(), "Invalid input parameter: cpszFieldName == 0"));
    // An unknown field is only a warning, unlike a null name, which is an error.
    EXPECT_EQ(DuvEnReturnCode_Warning, duvHighlighterAddField(highlighter, "nosuch"));
    EXPECT_EQ(DuvEnReasonCode_Map_name_not_found, errorInfo.getReasonCode());

    const std::string doc = "one two";
    const DuvStHighlightOccurrence occ{0, 1, 3, 0, 0};
    DuvTyListHandle list = nullptr;
    // A result variable that looks occupied. Its value only has to be non-null and is not a list.
    DuvTyListHandle taken = reinterpret_cast<DuvTyListHandle>(&list);
    // Each case spoils exactly one argument of an otherwise acceptable call. Five of them share
    // 8/25, so only the origin tells which check refused. The origins carry line numbers, so
    // moving those checks in the source means updating these texts.
    struct Case {
        const char* doc;
        uint64_t length;
        DuvEnDocumentFormat format;
        DuvTyCCSID ccsid;
        const DuvStHighlightOccurrence* occs;
        uint64_t count;
        DuvTyListHandle* result;
        std::string outcome;
    } cases[] = {
        {nullptr, 7, DuvEnDocumentFormat_Text, 1208, &occ, 1, &list, "8/25@duv_api/duv_api_highlight:270"},
        {doc.data(), 7, DuvEnDocumentFormat_Html, 1208, &occ, 1, &list, "8/47@duv_api/duv_api_highlight:277"},
        {doc.data(), 7, DuvEnDocumentFormat_Text, 1200, &occ, 1, &list, "8/47@duv_api/duv_api_highlight:283"},
        {doc.data(), 0, DuvEnDocumentFormat_Text, 1208, &occ, 1, &list, "8/29@duv_api/duv_api_highlight:289"},
        {doc.data(), 7, DuvEnDocumentFormat_Text, 1208, nullptr, 1, &list,
         "8/25@duv_api/duv_api_highlight:295"},
        {doc.data(), 7, DuvEnDocumentFormat_Text, 1208, &occ, 0, &list, "8/25@duv_api/duv_api_highlight:301"},
        {doc.data(), 7, DuvEnDocumentFormat_Text, 1208, &occ, 1, nullptr,
         "8/25@duv_api/duv_api_highlight:307"},
        {doc.data(), 7, DuvEnDocumentFormat_Text, 1208, &occ, 1, &taken,
         "8/25@duv_api/duv_api_highlight:313"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.outcome,
                  outcome(duvHighlighterProcessDocument(highlighter, c.doc, c.length, c.format, c.ccsid,
                                                        nullptr, c.occs, c.count, c.result)));
        // Checked after every case, since a list left by one refusal would make the variable
        // occupied for the next.
        EXPECT_EQ(nullptr, list);
    }
    EXPECT_EQ(DuvEnReturnCode_Error_Handle,
              duvHighlighterProcessDocument(nullptr, doc.data(), 7, DuvEnDocumentFormat_Text, 1208, nullptr,
                                            &occ, 1, &list));
    // An error while processing hands out no list.
    const DuvStHighlightOccurrence beyond{0, 40, 1, 0, 0};
    // The arguments pass the export's own checks and position 40 lies far beyond this short text,
    // so the origin is in the highlighter and not in the export.
    EXPECT_EQ("8/701@duv_dl/duv_highlighter:475",
              outcome(duvHighlighterProcessDocument(highlighter, doc.data(), 7, DuvEnDocumentFormat_Text,
                                                    1208, nullptr, &beyond, 1, &list)));
    EXPECT_EQ(nullptr, list);
    EXPECT_EQ(DuvEnReturnCode_Error_Handle, duvHandleDeleteHighlighter(nullptr));
}

// A list of another type and its iterator, for the element reader.
class OtherList : public DuvClListHandle {
public:
    // The type given to the base and the one isOfListType accepts have to agree.
    explicit OtherList(DuvClErrorInfo* info) : DuvClListHandle(100002, info) {}
    uint64_t obtainNumberOfElements() const override { return 1; }
    bool isOfListType(int32_t type) const override { return type == 100002; }
    // The list makes no iterator itself; the test builds an OtherIterator on it directly.
    DuvClListIterator* createIterator() override { return nullptr; }
};

// Claims to be valid and on an element at all times. The reader therefore gets past its position
// check, and the refusal can only come from the type of the list behind it.
class OtherIterator : public DuvClListIterator {
public:
    explicit OtherIterator(DuvClListHandle* list) : DuvClListIterator(list) {}
    bool isAtFirst() const override { return true; }
    bool isAtLast() const override { return true; }
    bool isValid() const override { return true; }
    bool setToFirst() override { return true; }
    bool setToLast() override { return true; }
    bool setToNext(uint64_t) override { return false; }
    bool setToPrevious(uint64_t) override { return false; }
};

TEST_F(HighlightApi, ElementReaderRefusals) {
    // With these settings the occurrence at 4 of length 3 frames bytes 4 to 7, "two", inside an
    // outer range of 0 to 11. That range reaches four bytes to either side and ends before the
    // 13-byte text does.
    newHighlighter(2, 4);
    const std::string doc = "one two three";
    const DuvStHighlightOccurrence occ{0, 4, 3, 0, 0};
    DuvTyListHandle list = nullptr;
    ASSERT_EQ(DuvEnReturnCode_Success,
              duvHighlighterProcessDocument(highlighter, doc.data(), doc.size(), DuvEnDocumentFormat_Text,
                                            1208, nullptr, &occ, 1, &list));
    DuvTyIteratorHandle it = nullptr;
    ASSERT_EQ(DuvEnReturnCode_Success, duvHandleNewIterator(list, &it));
    int32_t kind = 0;
    uint64_t s = 0, e = 0, ws = 0, we = 0;
    EXPECT_EQ(DuvEnReturnCode_Success, duvHighlightElementObtainData(it, 1, &kind, &s, &e, &ws, &we));
    EXPECT_EQ((std::vector<uint64_t>{4, 7, 0, 11}), (std::vector<uint64_t>{s, e, ws, we}));
    EXPECT_EQ(100000, kind);
    // One null output is enough for a refusal, and the iterator stays usable for the calls that
    // follow.
    EXPECT_EQ(DuvEnReturnCode_Error, duvHighlightElementObtainData(it, 1, &kind, nullptr, &e, &ws, &we));
    EXPECT_EQ(DuvEnReasonCode_Invalid_argument, errorInfo.getReasonCode());
    // The list has a single element, so a step forward gives 0, while a step back by 0 is still
    // accepted.
    EXPECT_EQ(0, duvListIteratorSetToNext(it, 1));
    EXPECT_EQ(1, duvListIteratorSetToPrevious(it, 0));
    // Off the elements: 46 at 411.
    DuvTyListHandle empty = duvNew<DuvClHighlightList>(&errorInfo, 1);
    // Built by hand because the highlighter refuses an occurrence count of 0 and so cannot be
    // asked for an empty list. The new iterator has no element to stand on.
    empty->attachNewBody();
    DuvTyIteratorHandle off = nullptr;
    ASSERT_EQ(DuvEnReturnCode_Success, duvHandleNewIterator(empty, &off));
    EXPECT_EQ("8/46@duv_api/duv_api_highlight:411",
              outcome(duvHighlightElementObtainData(off, 0, &kind, &s, &e, &ws, &we)));
    EXPECT_EQ(DuvEnReturnCode_Success, duvHandleDeleteIterator(&off));
    EXPECT_EQ(DuvEnReturnCode_Success, duvHandleDeleteList(&empty));

    // Over a list of another type: 46 at 435.
    OtherList other(&errorInfo);
    other.attachNewBody();
    // Both objects live on the stack, so neither goes through the delete exports. The iterator is
    // declared after its list and is therefore destroyed before it.
    OtherIterator foreign(&other);
    EXPECT_EQ("8/46@duv_api/duv_api_highlight:435",
              outcome(duvHighlightElementObtainData(&foreign, 0, &kind, &s, &e, &ws, &we)));

    // After the list is gone: 16, and the iterator is refused and freed.
    EXPECT_EQ(DuvEnReturnCode_Success, duvHandleDeleteList(&list));
    EXPECT_EQ(DuvEnReturnCode_Error_Handle, duvHighlightElementObtainData(it, 0, &kind, &s, &e, &ws, &we));
    EXPECT_EQ(DuvEnReturnCode_Error_Handle,
              duvHighlightElementObtainData(nullptr, 0, &kind, &s, &e, &ws, &we));
    EXPECT_EQ(0, duvListIteratorIsValid(it));
    EXPECT_EQ(DuvEnReturnCode_Error_Handle, duvHandleDeleteIterator(&it));
}

// Three documents indexed through the update object with umlaut
// normalization on: plain text behind a UTF-8 byte-order mark; XML with
// its declaration, a model with an excluded field, entity references, a
// comment and an attribute value; XML behind a byte-order mark without a
// declaration. One search finds them; the occurrences of each hit frame
// exactly their words.
TEST_F(HighlightApi, IndexedDocumentsFoundAndFramed) {
    // A hex escape takes in every hex digit that follows, so text after one must not begin with a
    // digit or a letter from a to f unless the literal is split there. The "r" and "T" used here
    // end the escape.
    const std::vector<Doc> docs = {
        {"t1", DuvEnDocumentFormat_Text, nullptr,
         "\xEF\xBB\xBFThe quick brown fox met a B\xC3\xA4r and a Fuchs."},
        {"x1", DuvEnDocumentFormat_Xml, "m",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<doc><title>B\xC3\xA4r &amp; Fuchs</title>"
         "<!-- the fox comment --><secret>fox hidden</secret>"
         "<body note=\"fox or fox\">The quick brown fox &amp; &#x42;ob the Fuchs</body></doc>"},
        {"x2", DuvEnDocumentFormat_Xml, "m", "\xEF\xBB\xBF<doc><body>red fox</body></doc>"},
    };
    indexDocuments(docs);
    // A word found in an attribute value is reported as its whole start tag, not as the word.
    const std::string tag = "<body note=\"fox or fox\">";
    // Elements come in document order. In x1 the title gives "Fuchs" and the comment "fox"; the
    // two words in the note attribute give the same tag twice; the body gives the phrase and then
    // its single words. The "fox" inside the excluded field gives nothing, although it stands
    // between the comment and the body.
    const std::map<std::string, std::vector<Element>> expected = {
        {"t1", {{100000, "quick brown fox"}, {100000, "brown"}, {100000, "fox"}, {100000, "Fuchs"}}},
        {"x1",
         {{100000, "Fuchs"},
          {100001, "fox"},
          {100002, tag},
          {100002, tag},
          {100000, "quick brown fox"},
          {100000, "brown"},
          {100000, "fox"},
          {100000, "Fuchs"}}},
        {"x2", {{100000, "fox"}}},
    };
    const std::map<int32_t, std::vector<DuvStHighlightOccurrence>> hits =
        hitsOf("\"quick brown fox\" + brown + fox + Fuchs");
    ASSERT_EQ(3u, hits.size());
    newHighlighter(10, 20);
    std::map<std::string, std::vector<DuvStHighlightOccurrence>> byName;
    // The search reports document numbers, while the expectations are keyed by name, so the hits
    // are keyed again here.
    for (const auto& [number, occs] : hits) byName[nameOf(number)] = occs;
    for (const Doc& d : docs) {
        // Fatal, because operator[] below would quietly insert an empty vector for a missing name.
        ASSERT_EQ(1u, byName.count(d.name)) << d.name;
        EXPECT_EQ(expected.at(d.name), highlight(d, byName[d.name])) << d.name;
    }

    // Restricted to the body: the title's word and the comment drop out.
    newHighlighter(10, 20);
    ASSERT_EQ(DuvEnReturnCode_Success, duvHighlighterAddField(highlighter, "body"));
    // The occurrences are the same as before, so the restriction acts in the highlighter and not
    // in the search. Of the eight elements six remain; both tags stay because the attribute
    // belongs to the body element itself.
    EXPECT_EQ((std::vector<Element>{{100002, tag},
                                    {100002, tag},
                                    {100000, "quick brown fox"},
                                    {100000, "brown"},
                                    {100000, "fox"},
                                    {100000, "Fuchs"}}),
              highlight(docs[1], byName["x1"]));
}

}  // namespace
}  // namespace duvtest
