// End-to-end searches: documents indexed by the creation road are found
// again through HVKsearchIndex and read back through the result cursor.
#include <gtest/gtest.h>

#include "tests/engine/search_fixture.h"

namespace {

using Docs = std::vector<int32_t>;

class Search : public SearchIndex {
protected:
    void SetUp() override {
        SearchIndex::SetUp();
        build({
            "the quick brown fox jumps",        // 0
            "a lazy dog sleeps",                // 1
            "the brown dog and the quick cat",  // 2
            "foxes and dogs",                   // 3
            "nothing here at all",              // 4
        });
    }
};

TEST_F(Search, QueriesFindTheirDocuments) {
    struct Case {
        const char* q;
        Docs want;
    } cases[] = {
        {"quick", {0, 2}},      {"brown * quick", {0, 2}},
        {"dog * quick", {2}},   {"fox + lazy", {0, 1}},  // words are whole words: "foxes" is another
        {"brown - dog", {0}},   {"zebra", {}},
        {"zebra * dog", {}},    {"zebra + dog", {1, 2}},
        {"\"brown fox\"", {0}}, {"\"quick brown\"", {0}},
    };
    for (const Case& c : cases) {
        Found f = search(query(c.q));
        EXPECT_EQ(0, f.st.retcode) << c.q << " " << f.st.errcode;
        EXPECT_EQ(c.want, f.docs) << c.q;
        EXPECT_EQ(static_cast<int32_t>(c.want.size()), f.docnum) << c.q;
    }
}

}  // namespace
