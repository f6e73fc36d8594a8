// Rounds of updates of real text through the update object, as UPDATE INDEX
// runs them: a table of paragraphs of the benches' documentation (cut as
// the benches cut it), rows replaced by other paragraphs, added and
// removed, one commit a round and a merge every tenth round. After each
// round every word, phrase, AND and AND NOT of a sample is searched as the
// search functions search (a query string, one entry a document, the
// interrupt test installed, the engine's handle held from round to round)
// and must answer exactly the rows whose text holds it, judged against the
// text itself. The sample: words, phrases and pairs of the round's changed
// rows (their old texts and their new ones) and a fixed sample of frequent,
// middle and rare ones.
//
// TVX_ROUNDS_SEED (printed) replays a run; TVX_ROUNDS_DOCS and TVX_ROUNDS
// set the table's rows and the rounds (target duv_update_rounds_long runs
// a longer form).
#include <algorithm>
#include <cctype>
#include <iostream>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include <gtest/gtest.h>

#include "bench/hvkbench_corpus.h"
#include "duv_index_merge.h"
#include "tests/duv_index/duv_update_fixture.h"
#include "tests/support/env_setting.h"

namespace duvtest {
namespace {

using Names = std::set<std::string>;

// A row's text as the index cuts it into positions: words (runs of letters
// and digits, folded to lower case) and every other character that is not
// a blank on its own.
std::vector<std::string> tokensOf(const std::string& text) {
    std::vector<std::string> out;
    std::string word;
    for (const char c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (std::isalnum(u)) {
            word += static_cast<char>(std::tolower(u));
            continue;
        }
        if (!word.empty()) out.push_back(std::move(word));
        word.clear();
        if (c != ' ') out.emplace_back(1, c);
    }
    if (!word.empty()) out.push_back(std::move(word));
    return out;
}

// A word the sample takes: two letters or more, nothing else.
bool plainWord(const std::string& t) {
    return t.size() >= 2 && std::all_of(t.begin(), t.end(), [](char c) { return std::islower(c) != 0; });
}

// The table as its rows' texts say, with the rows of each word.
class Table {
public:
    void put(const std::string& name, const std::string& text) {
        erase(name);
        std::vector<std::string> tokens = tokensOf(text);
        for (const std::string& t : tokens) rowsOf_[t].insert(name);
        rows_[name] = std::move(tokens);
    }
    void erase(const std::string& name) {
        const auto it = rows_.find(name);
        if (it == rows_.end()) return;
        for (const std::string& t : it->second) {
            auto w = rowsOf_.find(t);
            if (w == rowsOf_.end()) continue;
            w->second.erase(name);
            if (w->second.empty()) rowsOf_.erase(w);
        }
        rows_.erase(it);
    }
    const std::vector<std::string>& tokens(const std::string& name) const { return rows_.at(name); }
    const std::unordered_map<std::string, Names>& words() const { return rowsOf_; }

    Names word(const std::string& w) const {
        const auto it = rowsOf_.find(w);
        return it == rowsOf_.end() ? Names{} : it->second;
    }
    Names both(const std::string& a, const std::string& b) const {
        Names out;
        const Names wa = word(a), wb = word(b);
        std::set_intersection(wa.begin(), wa.end(), wb.begin(), wb.end(), std::inserter(out, out.end()));
        return out;
    }
    Names firstNotSecond(const std::string& a, const std::string& b) const {
        Names out;
        const Names wa = word(a), wb = word(b);
        std::set_difference(wa.begin(), wa.end(), wb.begin(), wb.end(), std::inserter(out, out.end()));
        return out;
    }
    Names phrase(const std::string& a, const std::string& b) const {
        Names out;
        for (const std::string& name : both(a, b)) {
            const std::vector<std::string>& t = rows_.at(name);
            for (size_t i = 0; i + 1 < t.size(); ++i)
                if (t[i] == a && t[i + 1] == b) {
                    out.insert(name);
                    break;
                }
        }
        return out;
    }

private:
    std::map<std::string, std::vector<std::string>> rows_;
    std::unordered_map<std::string, Names> rowsOf_;
};

// One term of the sample: its query string and the rows that hold it.
struct Term {
    enum Kind { Word, Phrase, And, AndNot, RankedAnd } kind;
    std::string a, b;

    std::string query() const {
        switch (kind) {
            case Word:
                return "\"" + a + "\"";
            case Phrase:
                return "\"" + a + " " + b + "\"";
            case And:
            case RankedAnd:
                return "\"" + a + "\" * \"" + b + "\"";
            case AndNot:
                break;
        }
        return "\"" + a + "\" - \"" + b + "\"";
    }
    Names want(const Table& t) const {
        switch (kind) {
            case Word:
                return t.word(a);
            case Phrase:
                return t.phrase(a, b);
            case And:
            case RankedAnd:
                return t.both(a, b);
            case AndNot:
                break;
        }
        return t.firstNotSecond(a, b);
    }
    bool operator<(const Term& o) const { return std::tie(kind, a, b) < std::tie(o.kind, o.a, o.b); }
};

class UpdateRounds : public UpdateFixture {
protected:
    void SetUp() override {
        UpdateFixture::SetUp();
        // The installation's template: names mapped, paragraphs apart, no
        // stop words, numbers not words of their own.
        writeBytes(path("src.ini"),
                   iniWith("DocumentIDMapping=ON\nMaxDocumentIDLength=256\nSeparateParagraphs=ON\n",
                           "DeleteStopwords=0\nStopwordLanguage=EN_US\nTreatNumbersAsWords=0\n"));
        recreate();
        dataform = 2;
    }

    // The round's changes in one update, committed as the update worker
    // commits it; the engine's handle stays held.
    void commitRound(const std::vector<std::pair<std::string, const std::string*>>& changes) {
        newUpdate();
        for (const auto& [name, text] : changes) {
            if (text == nullptr)
                remove(name);
            else
                this->text(name, *text);
        }
        update->process();
        update->commit();
        update.reset();
        ids.clear();
    }
    void merge() {
        index->prepareDocMapFiles();
        DuvClIndexMerge m(*index, &errorInfo);
        m.process();
        m.commit();
    }

    // The rows the query finds, named through the maps of a reader of the
    // committed index.
    Names answer(const Term& term, DuvClIndex& reader, std::string* failure) {
        const std::string query = term.query();
        HvkSearchCond c{};
        c.codepage = 34;
        c.kind = HVK_COND_QUERY_ITEMS;
        c.query = query.c_str();
        HvkSkipCallback interrupt = never.record();
        c.skip_callback = &interrupt;
        // Ranked as the search functions rank a list: a heap that holds
        // every row of the table.
        HvkRankInfo ranked{};
        ranked.rankcount = 1 << 16;
        ranked.weight_option = '0';
        ranked.howto_operate = 'S';
        const Found f = search(c, term.kind == Term::RankedAnd ? &ranked : nullptr);
        if (f.st.retcode != 0) {
            *failure = "engine status " + std::to_string(f.st.retcode) + "/" + std::to_string(f.st.errcode);
            return {};
        }
        Names out;
        if (f.docs.empty()) return out;
        const uint16_t max = reader.getConfig()->getMaxDocumentIdLength();
        std::vector<DuvTyDocumentNumber> numbers(f.docs.begin(), f.docs.end());
        std::vector<uint16_t> lengths(numbers.size());
        std::vector<uint8_t> bytes(numbers.size() * max);
        reader.getDocNameMapping()->obtainDocumentIdsSeq(static_cast<uint32_t>(numbers.size()), max,
                                                         numbers.data(), lengths.data(), bytes.data(), true);
        for (size_t i = 0; i < numbers.size(); ++i)
            out.insert(std::string(reinterpret_cast<const char*>(&bytes[i * max]), lengths[i]));
        return out;
    }

    InterruptTest never;
};

std::string rowName(size_t i) {
    char text[24];
    snprintf(text, sizeof text, "r%06zu", i);
    return text;
}

// Up to `most` names of a set, for a failure's message.
std::string some(const Names& names, size_t most = 8) {
    std::ostringstream out;
    size_t n = 0;
    for (const std::string& name : names) {
        if (n++ == most) {
            out << " ... (" << names.size() << ")";
            break;
        }
        out << " " << name;
    }
    return out.str();
}

TEST_F(UpdateRounds, EveryTermAnswersTheRowsThatHoldItAfterEveryRound) {
    const std::vector<std::string> paragraphs = hvkbench::allParagraphs(hvkbench::docsRoot());
    const size_t docs = tvxtest::envSetting("TVX_ROUNDS_DOCS", 5000);
    const uint64_t rounds = tvxtest::envSetting("TVX_ROUNDS", 30);
    const uint64_t seed = tvxtest::envSetting("TVX_ROUNDS_SEED", 174);
    if (paragraphs.size() < docs + 1000)
        GTEST_SKIP() << "the documentation of bench/setup is missing (" << paragraphs.size()
                     << " paragraphs)";
    std::cout << "update rounds: seed " << seed << " (TVX_ROUNDS_SEED replays it), " << docs << " rows, "
              << rounds << " rounds" << std::endl;
    std::mt19937_64 random(seed);
    auto below = [&](size_t n) { return static_cast<size_t>(random() % n); };

    // The table's first rows and the paragraphs that replace them, drawn
    // from all of the documentation in a shuffled order.
    std::vector<size_t> order(paragraphs.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::shuffle(order.begin(), order.end(), random);
    size_t nextText = 0;
    auto drawText = [&]() -> const std::string& { return paragraphs[order[nextText++ % order.size()]]; };

    Table table;
    std::vector<std::pair<std::string, const std::string*>> changes;
    std::vector<std::string> live;
    for (size_t i = 0; i < docs; ++i) {
        const std::string& text = drawText();
        changes.emplace_back(rowName(i), &text);
        table.put(rowName(i), text);
        live.push_back(rowName(i));
    }
    size_t nextName = docs;
    commitRound(changes);

    // The fixed sample: the most frequent words, words of middle and of
    // rare frequency, and phrases and pairs of rows drawn at random.
    std::set<Term> fixed;
    {
        std::vector<std::pair<size_t, std::string>> byRows;
        for (const auto& [w, names] : table.words())
            if (plainWord(w)) byRows.emplace_back(names.size(), w);
        std::sort(byRows.rbegin(), byRows.rend());
        for (size_t i = 0; i < 30 && i < byRows.size(); ++i) fixed.insert({Term::Word, byRows[i].second, ""});
        for (int i = 0; i < 40; ++i) {
            fixed.insert({Term::Word, byRows[byRows.size() / 20 + below(byRows.size() / 4)].second, ""});
            fixed.insert({Term::Word, byRows[byRows.size() / 2 + below(byRows.size() / 2)].second, ""});
        }
    }

    // Phrases, pairs and words of a text into the sample.
    auto sampleOf = [&](const std::vector<std::string>& t, std::set<Term>& into, int each) {
        std::vector<size_t> plain;
        for (size_t i = 0; i < t.size(); ++i)
            if (plainWord(t[i])) plain.push_back(i);
        if (plain.empty()) return;
        for (int k = 0; k < each; ++k) {
            const size_t i = plain[below(plain.size())], j = plain[below(plain.size())];
            into.insert({Term::Word, t[i], ""});
            if (i + 1 < t.size() && plainWord(t[i + 1])) into.insert({Term::Phrase, t[i], t[i + 1]});
            if (t[i] != t[j]) {
                into.insert({Term::And, t[i], t[j]});
                into.insert({Term::AndNot, t[i], t[j]});
                if (k == 0) into.insert({Term::RankedAnd, t[i], t[j]});
            }
        }
    };
    for (int i = 0; i < 40; ++i) sampleOf(table.tokens(live[below(live.size())]), fixed, 1);

    size_t checked = 0;
    for (uint64_t round = 0; round <= rounds; ++round) {
        std::set<Term> terms = fixed;
        if (round > 0) {
            // 5 to 40 rows replaced by other paragraphs, up to 3 added and
            // up to 3 removed; old and new texts both give terms.
            changes.clear();
            std::set<size_t> picked;
            const size_t replaced = 5 + below(36), removed = below(4), added = below(4);
            while (picked.size() < replaced + removed) picked.insert(below(live.size()));
            std::vector<size_t> gone;
            size_t n = 0;
            for (const size_t row : picked) {
                const std::string& name = live[row];
                sampleOf(table.tokens(name), terms, 3);
                if (n++ < replaced) {
                    const std::string& text = drawText();
                    changes.emplace_back(name, &text);
                    table.put(name, text);
                } else {
                    changes.emplace_back(name, nullptr);
                    table.erase(name);
                    gone.push_back(row);
                }
            }
            for (size_t i = 0; i < added; ++i) {
                const std::string& text = drawText();
                const std::string name = rowName(nextName++);
                changes.emplace_back(name, &text);
                table.put(name, text);
                live.push_back(name);
            }
            for (auto it = gone.rbegin(); it != gone.rend(); ++it) live.erase(live.begin() + *it);
            for (const auto& [name, text] : changes)
                if (text != nullptr) sampleOf(table.tokens(name), terms, 3);
            commitRound(changes);
            if (round % 10 == 0) merge();
        }

        std::unique_ptr<DuvClIndex> reader = makeIndex();
        reader->prepareForReading();
        int wrong = 0;
        for (const Term& term : terms) {
            std::string failure;
            const Names got = answer(term, *reader, &failure);
            const Names want = term.want(table);
            ++checked;
            if (failure.empty() && got == want) continue;
            Names extra, missing;
            std::set_difference(got.begin(), got.end(), want.begin(), want.end(),
                                std::inserter(extra, extra.end()));
            std::set_difference(want.begin(), want.end(), got.begin(), got.end(),
                                std::inserter(missing, missing.end()));
            if (++wrong <= 10)
                ADD_FAILURE() << "seed " << seed << ", round " << round << ": " << term.query()
                              << (term.kind == Term::RankedAnd ? " ranked " : " ") << failure << " found "
                              << got.size() << " rows, the text " << want.size()
                              << "; rows that do not hold it:" << some(extra)
                              << "; rows that hold it, not found:" << some(missing);
        }
        ASSERT_EQ(0, wrong) << "seed " << seed << ": " << wrong << " of " << terms.size()
                            << " terms answered wrong after round " << round;
    }
    std::cout << "update rounds: " << checked << " answers checked" << std::endl;
}

}  // namespace
}  // namespace duvtest
