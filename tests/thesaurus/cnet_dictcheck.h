/* Registration fixtures: a definition file, hvkCNETregist through
 * libtvxcnt20's export, and the checks of a compiled dictionary: its words
 * with their related entries in display form, and the item index finding
 * every word under its word number. */
#ifndef TESTS_THESAURUS_CNET_DICTCHECK_H
#define TESTS_THESAURUS_CNET_DICTCHECK_H

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <set>

#include "cnet_dictrec.h"
#include "cnet_termsearch.h"
#include "hvkcnetapi.h"
#include "tests/thesaurus/cnet_fixture.h"
#include "tests/thesaurus/cnet_lockholder.h"

// word -> its related entries (word, "kind,number,strength"), all in display form.
using Dictionary = std::map<std::string, std::multiset<std::pair<std::string, std::string>>>;

// Builds the expected value to compare with readDictionary(). The multiset makes the order of
// related entries irrelevant but still counts duplicates: an entry listed twice must be read
// twice.
inline Dictionary dictionary(
    std::initializer_list<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>> l) {
    Dictionary d;
    for (const auto& [w, rel] : l) d[w] = {rel.begin(), rel.end()};
    return d;
}

// A test calls define(), then regist(), then reads the result back from dir; the scratch directory
// and st come from the base class.
class RegistFixture : public CnetScratch {
protected:
    // Binary mode keeps the text's line ends and code page bytes unchanged, and the stream closes
    // on return, so the file is complete before regist() passes its path on.
    void define(const std::string& text) {
        std::ofstream out(path("def.txt"), std::ios::binary | std::ios::trunc);
        out << text;
    }
    // spec.path points into the member defPath, so the result is usable only while the fixture
    // lives and defPath isn't reassigned.
    HvkCNETFileSpec fileSpec() {
        defPath = path("def.txt");
        HvkCNETFileSpec spec{};
        spec.kind = 2;
        spec.path = defPath.c_str();
        return spec;
    }
    // Returns a reference to st, not a copy: the next call that fills st also changes what an
    // earlier result shows. where replaces only the dictionary directory; the definition file is
    // still taken from dir.
    const HvkCNETStatus& regist(uint16_t flags, uint8_t cp = 5, const std::string& where = "") {
        HvkCNETFileSpec spec = fileSpec();
        HvkCNETCodePageBlock page{};
        page.codePage = cp;
        HvkCNETOptions opt{};
        opt.flags = flags;
        const std::string d = where.empty() ? dir : where;
        hvkCNETregist("thes", d.c_str(), &spec, &page, &opt, nullptr, &st);
        return st;
    }
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir))
            names.push_back(e.path().filename().string());
        // directory_iterator gives no fixed order, so the list can be compared only after sorting.
        std::sort(names.begin(), names.end());
        return names;
    }
    void expectNoWorkFiles() const {
        for (const std::string& f : files()) {
            for (const char* ext : {".w1f", ".w1v", ".g1f", ".g1v", ".w2f", ".w2v", ".g2f", ".g2v", ".$cm"})
                EXPECT_EQ(std::string::npos, f.find(ext)) << f;
            EXPECT_EQ(std::string::npos, f.find(".$")) << f;
        }
    }
    // Opens the dictionary for reading and reads its header.
    std::unique_ptr<HvkCNETDictionary> openLive(HvkCNETHeader* h, HvkCNETStatus* s) {
        auto d = std::make_unique<HvkCNETDictionary>();
        cnet_ClearStatus(s);
        cnet_SetupDictionary(d.get(), "thes", dir.c_str(), 0);
        cnet_OpenDictionary(d.get(), "rb", s);
        // After a failed open h keeps what the caller put in it; header() and forEachWord() pass
        // zeros, so wordCount is 0. The dictionary is returned either way and the caller must
        // close it.
        if (!cnet_HasError(s)) cnet_ReadHeader(d.get(), h, s);
        return d;
    }
    HvkCNETHeader header() {
        HvkCNETHeader h{};
        HvkCNETStatus s;
        auto d = openLive(&h, &s);
        cnet_CloseDictionary(d.get(), nullptr);
        EXPECT_EQ(0, s.retcode);
        return h;
    }
    // The words in word-number order, display forms.
    std::vector<std::string> wordOrder() {
        std::vector<std::string> words;
        forEachWord([&](int32_t, const std::string& w,
                        const std::vector<std::pair<std::string, std::string>>&) { words.push_back(w); });
        return words;
    }
    Dictionary readDictionary() {
        Dictionary out;
        forEachWord(
            [&](int32_t, const std::string& w, const std::vector<std::pair<std::string, std::string>>& rel) {
                // Two words with the same display form would share one entry, the later replacing
                // the earlier; wordOrder() keeps both.
                out[w] = {rel.begin(), rel.end()};
            });
        return out;
    }
    // Every word is found by the item index under its own word number.
    void expectIndexFinds(const std::string& where = "") {
        // Only the search uses where; the header and the expected words still come from dir.
        const std::string d = where.empty() ? dir : where;
        auto dict = std::make_unique<HvkCNETDictionary>();
        cnet_SetupDictionary(dict.get(), "thes", d.c_str(), 0);
        HvkCNETHeader h = header();
        int32_t n = 0;
        forEachWord(
            [&](int32_t number, const std::string&, const std::vector<std::pair<std::string, std::string>>&) {
                ++n;
                HvkCNETStatus s;
                cnet_ClearStatus(&s);
                int32_t count = 0;
                HvkOccurrence* hits = nullptr;
                // Searches with the raw term bytes, which forEachWord() puts in lastKey just
                // before each callback, not with the display form.
                cnet_FindTermWords(nullptr, dict.get(), &h, lastKey.data(),
                                   static_cast<int32_t>(lastKey.size()), 100, nullptr, &count, &hits, &s);
                EXPECT_EQ(0, s.retcode) << s.errcode;
                EXPECT_EQ(1, count) << number;
                // EXPECT_EQ doesn't stop the test, so hits is read only when there is exactly one.
                if (count == 1) {
                    EXPECT_EQ(number, hits[0].docno);
                }
                free(hits);
            });
        // Also notices when forEachWord() gave up on a read error: its ASSERT returns from that
        // function alone and n stays 0.
        EXPECT_EQ(h.wordCount, n);
    }

    std::string defPath;

private:
    using WordFn = std::function<void(int32_t, const std::string&,
                                      const std::vector<std::pair<std::string, std::string>>&)>;
    // Works in two passes, because a related entry names its word by number and that word may come
    // later: word 0 related to word 1 needs names[1]. The callbacks run after the dictionary is
    // closed.
    void forEachWord(const WordFn& fn) {
        HvkCNETHeader h{};
        HvkCNETStatus s;
        auto d = openLive(&h, &s);
        std::vector<std::string> names;
        std::vector<std::vector<HvkCNETRelated>> related;
        std::vector<std::string> keys;
        for (int32_t w = 0; !cnet_HasError(&s) && w < h.wordCount; ++w) {
            int32_t gc = 0, rc = 0, tl = 0;
            const int32_t* groups = nullptr;
            const HvkCNETRelated* rel = nullptr;
            uint8_t term[CNET_TERM_MAX];
            cnet_ReadWord(d.get(), w, &gc, &groups, &rc, &rel, term, &tl, &s);
            names.push_back(displayTerm(h.codePage, term, tl));
            keys.emplace_back(reinterpret_cast<char*>(term), static_cast<size_t>(tl));
            // Copied, since rel is just a pointer from the reader and the second pass runs after d
            // is closed.
            related.emplace_back(rel, rel + rc);
        }
        cnet_CloseDictionary(d.get(), nullptr);
        ASSERT_EQ(0, s.retcode) << s.errcode;
        for (size_t w = 0; w < names.size(); ++w) {
            std::vector<std::pair<std::string, std::string>> rel;
            // An entry for word 1 with kind 3, number 1 and strength 80 becomes (names[1],
            // "3,1,80").
            for (const HvkCNETRelated& r : related[w])
                rel.push_back({names[static_cast<size_t>(r.word)], std::to_string(r.rel.kind) + "," +
                                                                       std::to_string(r.rel.number) + "," +
                                                                       std::to_string(r.strength)});
            lastKey.assign(keys[w].begin(), keys[w].end());
            fn(static_cast<int32_t>(w), names[w], rel);
        }
    }
    // Raw term bytes of the word being visited; meaningful only inside a forEachWord() callback.
    std::vector<uint8_t> lastKey;
};

#endif
