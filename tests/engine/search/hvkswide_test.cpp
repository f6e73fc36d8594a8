// Conditions of many words: a document's hits, merged from every word's
// positions at once (a tournament over the words when they are many), are
// the hits the builder takes word by word when it must (here because the
// search writes a frequency file), in the same order, so that every
// operator finds the same documents with the same hits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/search_fixture.h"

namespace {

class ManyWords : public SearchIndex {
protected:
    void SetUp() override {
        SearchIndex::SetUp();
        texts = {"the cat of the dog. a dog is a cat of mine.", "of the of the of the. the the of.",
                 "a cat. a dog. the end of it", "nothing of note", "the the the the the the the"};
        std::string big;
        for (int i = 0; i < 200; ++i) big += "the cat of the dog and a dog of the cat. ";
        texts.push_back(big);
        std::vector<const char*> docs;
        for (const std::string& t : texts) docs.push_back(t.c_str());
        build(docs);
    }
    Found searchFreq(const std::string& q) {
        HvkSearchCond c = query(q.c_str());
        c.freq_fname = "freq";
        return search(c);
    }
    std::vector<std::string> texts;
};

std::string joined(const std::vector<std::string>& terms, const char* op) {
    std::string q;
    for (size_t i = 0; i < terms.size(); ++i) q += (i > 0 ? std::string(" ") + op + " " : "") + terms[i];
    return q;
}

TEST_F(ManyWords, MergedHitsAreTheHitsWordByWord) {
    std::vector<std::string> repeated(12, "the"), mixed;
    for (int i = 0; i < 14; ++i) mixed.push_back(i % 3 == 0 ? "the" : i % 3 == 1 ? "of" : "cat");
    std::vector<std::string> pairs;
    for (int i = 0; i < 10; ++i) pairs.push_back(i % 2 == 0 ? "(the * of)" : "(a *0 dog)");
    for (const std::string& q :
         {joined(repeated, "+"), joined(mixed, "+"), joined(pairs, "+"), joined(mixed, "*0"),
          joined(mixed, "*"), joined(pairs, "+") + " + (cat - mine)"}) {
        SCOPED_TRACE(q);
        const Found plain = search(query(q.c_str()));
        ASSERT_GT(plain.docs.size(), 0u);
        expectSameFound(searchFreq(q), plain, q);
    }
}

}  // namespace
