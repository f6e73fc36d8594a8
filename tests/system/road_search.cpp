/*
 * Builds the SQL text of searches on the road's index and compares what psql returns with the
 * model of the table. Both scalar and table functions take the same argument list, made in one
 * place from the index identifier. The expectations derive their rows from the model first, run
 * the statement, stop at a command that fails, and otherwise compare whole results in key order.
 * The caller's counter grows by one per completed statement.
 */
#include "tests/system/road_search.h"

#include <gtest/gtest.h>

namespace road {

namespace {

// The text goes in unchanged, so it must not hold a single quote itself.
std::string quotedText(const std::string& text) { return "'" + text + "'"; }

}  // namespace

std::string Searches::arguments(const std::string& argument) const {
    return quotedText(identifier_) +
           ", '', (SELECT INDEXPROPERTIES FROM XDQEXT.TTEXTCOLUMNS WHERE "
           "INDEXIDENTIFIER = " +
           quotedText(identifier_) + "), " + quotedText(argument);
}

// The word is wrapped in double quotes inside the SQL literal, so kiwi arrives as '"kiwi"'.
std::string Searches::scalar(const std::string& function, const std::string& word) const {
    return "XDQEXT." + function + "(SYSTARQ.PACK_TEXT_KEY(ID), " + arguments("\"" + word + "\"") + ")";
}

void Searches::expectFollow(const Docs& docs, const std::vector<std::string>& words, int& searches) const {
    for (const std::string& word : words) {
        SCOPED_TRACE(word);
        Rows expected;
        for (const auto& [id, body] : docs.rows()) {
            const int n = docs.count(id, word);
            // Key, match flag, match count and positive score: row 4 with "kiwi kiwi kiwi melon"
            // gives 4, 1, 3, 1 for "kiwi" and 4, 0, 0, 0 for a word it lacks.
            expected.push_back({std::to_string(id), n > 0 ? "1" : "0", std::to_string(n), n > 0 ? "1" : "0"});
        }
        Rows rows;
        Ran ran =
            stage_.psql("SELECT ID, " + scalar("TEXTMATCH", word) + ", " + scalar("TEXTMATCHCOUNT", word) +
                            ", CASE WHEN " + scalar("TEXTSCORE", word) + " > 0 THEN 1 ELSE 0 END FROM " +
                            table_ + " ORDER BY ID",
                        &rows);
        ASSERT_RAN(ran);
        EXPECT_EQ(rows, expected) << describe(ran);
        ++searches;
        // The index's own keys: a deleted row or a former key would show
        // here, where no row of the table hides it.
        Rows keys;
        for (const int id : docs.holding(word)) keys.push_back({std::to_string(id)});
        ran = stage_.psql("SELECT XDQEXT.TVXUNPACKTEXTKEYINT(T.KEY, 0) FROM XDQEXT.TEXTSEARCH(" +
                              arguments("\"" + word + "\"") + ", NULL, NULL) AS T ORDER BY 1",
                          &rows);
        ASSERT_RAN(ran);
        EXPECT_EQ(rows, keys) << describe(ran);
        ++searches;
    }
}

void Searches::expectJoinFollows(const Docs& docs, const std::string& word, int& searches) const {
    Rows expected;
    // The body is compared as well, which shows that an unpacked key leads back to its own row.
    for (const int id : docs.holding(word)) expected.push_back({std::to_string(id), docs.rows().at(id)});
    Rows rows;
    const Ran ran = stage_.psql("SELECT D.ID, D.BODY FROM XDQEXT.TEXTSEARCH(" +
                                    arguments("\"" + word + "\"") + ", NULL, NULL) AS T JOIN " + table_ +
                                    " D ON D.ID = XDQEXT.TVXUNPACKTEXTKEYINT(T.KEY, 0) ORDER BY D.ID",
                                &rows);
    ASSERT_RAN(ran);
    EXPECT_EQ(rows, expected) << describe(ran);
    ++searches;
}

}  // namespace road
