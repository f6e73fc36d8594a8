// The table DOCS as the road changes it, the source of every expected search
// answer: the rows by key, and per word the rows that hold it and how often.
// The words are lower-case letters separated by blanks; the vocabulary holds
// no stop word and no two forms of one word, so a word matches itself only.
#ifndef TESTS_SYSTEM_ROAD_DOCS_H
#define TESTS_SYSTEM_ROAD_DOCS_H

#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace road {

class Docs {
public:
    // The rows of the fixture: the table's first state.
    Docs()
        : rows_{{1, "apple kiwi"},           {2, "apple apple banana"}, {3, "banana cherry melon"},
                {4, "kiwi kiwi kiwi melon"}, {5, "cherry plum"},        {6, "automobile melon"}} {}

    // A table of other rows.
    explicit Docs(std::map<int, std::string> rows) : rows_(std::move(rows)) {}

    // The words the searches ask for.
    static const std::vector<std::string>& vocabulary() {
        static const std::vector<std::string> words = {"apple", "kiwi", "banana", "cherry",
                                                       "melon", "plum", "grape"};
        return words;
    }

    const std::map<int, std::string>& rows() const { return rows_; }
    void insert(int id, const std::string& body) { rows_[id] = body; }
    void update(int id, const std::string& body) { rows_[id] = body; }
    void rekey(int from, int to) {
        rows_[to] = rows_[from];
        rows_.erase(from);
    }
    void remove(int id) { rows_.erase(id); }

    // How often `word` stands in row `id`.
    int count(int id, const std::string& word) const {
        const auto row = rows_.find(id);
        if (row == rows_.end()) return 0;
        std::istringstream in(row->second);
        int n = 0;
        for (std::string w; in >> w;) n += w == word;
        return n;
    }
    // The keys of the rows that hold `word`, ascending.
    std::vector<int> holding(const std::string& word) const {
        std::vector<int> ids;
        for (const auto& [id, body] : rows_)
            if (count(id, word) > 0) ids.push_back(id);
        return ids;
    }

private:
    std::map<int, std::string> rows_;
};

}  // namespace road

#endif
