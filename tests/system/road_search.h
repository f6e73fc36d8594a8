// The searches of a road: the arguments of a search of the road's index with
// the properties from its catalog row, and every word against the table's
// state as its model holds it, through psql from one session per statement.
#ifndef TESTS_SYSTEM_ROAD_SEARCH_H
#define TESTS_SYSTEM_ROAD_SEARCH_H

#include <string>
#include <vector>

#include "tests/system/road_docs.h"
#include "tests/system/road_kit.h"

namespace road {

// A command that must succeed: its failure stops the road with the
// command, its output, its exit code and the diagnostic log it wrote.
#define ASSERT_RAN(ran)                                      \
    do {                                                     \
        const ::road::Ran& ran_ = (ran);                     \
        ASSERT_EQ(ran_.exitCode, 0) << road::describe(ran_); \
    } while (0)

// The index of the road, by its identifier, on the table `table` (schema
// and name as the host shows them).
class Searches {
public:
    Searches(Stage& stage, std::string identifier, std::string table)
        : stage_(stage), identifier_(std::move(identifier)), table_(std::move(table)) {}

    // The arguments of a search for `argument`: the index, the input that is
    // only tested for null, the properties from the catalog row, the argument.
    std::string arguments(const std::string& argument) const;
    // XDQEXT.<function> of the row's key for the word.
    std::string scalar(const std::string& function, const std::string& word) const;

    // Every word against the table's state: the match flag, the match count
    // and a positive score exactly for the rows that hold it; the keys of the
    // table function those rows' keys. Counts each statement in `searches`.
    void expectFollow(const Docs& docs, const std::vector<std::string>& words, int& searches) const;
    // The table function's keys turned back into the table's key and joined
    // to the table.
    void expectJoinFollows(const Docs& docs, const std::string& word, int& searches) const;

private:
    Stage& stage_;
    std::string identifier_;
    std::string table_;
};

}  // namespace road

#endif
