// An index whose DROP INDEX did not end, on the host tests' kit instance:
// a drop stopped after it removed the index's files leaves the catalog row
// with its drop mark (ACTIVEFLAG 1 of TTEXTCOLUMNS) and no file to carry a
// partition's marker.
#include <string>
#include <vector>

#include "tests/lib/ue/functions/tvxue_catalog_server_fixture.h"

namespace {

using namespace sqlfunctest;

// A caller who may search gets TVX0313E, which names DROP INDEX, from every
// search function, the highlight and the property function, from the
// statement after the mark on, in a session that searched the index before;
// the same state and text as a search that finds a partition's marker. A
// caller who may not search keeps the authority refusal and learns nothing.
// Once the drop ends (the rows and the files gone), a search gets what a
// dropped index gives.
TEST_F(SearchAuthority, AnIndexWhoseDropDidNotEndIsRefusedUntilTheDropEnds) {
    sql("GRANT SELECT ON {S}.DOCS TO USER " + std::string(kReader));
    ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_COMMIT), SQL_SUCCESS);
    std::string errors;
    const Rows hit =
        psqlRows("SELECT d.body, encode(t.positions, 'hex') FROM " + pg_ +
                     ".docs d, xdqext.textsearchrows('" + index_ + "', '', xdqhost.text_props('" + index_ +
                     "'), '\"apple\"', NULL, NULL, 0, 1, 9) t "
                     "WHERE xdqext.tvxunpacktextkeyint(t.key, 0) = d.id",
                 &errors);
    ASSERT_EQ(hit.size(), 1u) << errors;
    ASSERT_EQ(hit[0].size(), 2u) << errors;
    const std::vector<std::string> searches = statements(index_, bytes(props_));
    // The instance owner's, in PostgreSQL's form through psql.
    const std::string ownerSearch =
        statements(index_, "decode('" + tvxtest::hexText(props_) + "', 'hex')")[0];
    std::vector<std::string> every = searches;
    every.push_back("VALUES XDQEXT.TEXTHIGHLIGHT('" + hit[0][0] + "', X'" + hit[0][1] +
                    "', 'TAGS = (\"<\", \">\")')");
    every.push_back("VALUES LENGTH(XDQHOST.TEXT_PROPS('" + index_ + "'))");

    RoleSession reader(kReader), stranger(kDataAccess);
    ASSERT_TRUE(reader.connected()) << reader.error();
    ASSERT_TRUE(stranger.connected()) << stranger.error();
    const std::vector<std::string> answered = outcomes(reader, every);
    ASSERT_EQ(answered.size(), 7u);
    EXPECT_EQ(std::vector<std::string>(answered.begin(), answered.begin() + 4),
              (std::vector<std::string>{"3", "3", "1", "1"}));
    EXPECT_NE(answered[5].find("<apple>"), std::string::npos) << answered[5];
    const std::vector<std::string> strangerBefore = outcomes(stranger, every);
    for (const std::string& o : strangerBefore) EXPECT_TRUE(refusedFor(o, kDataAccess)) << o;

    // A partition's marker: what the search functions say of it.
    const std::string marker = base_ + "/idx/NODE0000/" + index_ + ".drop";
    ASSERT_TRUE(asOwner("touch " + marker));
    const std::vector<std::string> byMarker = outcomes(reader, searches);
    ASSERT_TRUE(asOwner("rm " + marker));
    EXPECT_EQ(outcomes(reader, {searches[0]}), (std::vector<std::string>{"3"}));

    sql("UPDATE XDQEXT.TTEXTCOLUMNS SET ACTIVEFLAG = 1 WHERE INDEXIDENTIFIER = '" + index_ + "'");
    ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_COMMIT), SQL_SUCCESS);
    const std::vector<std::string> marked = outcomes(reader, every);
    for (const std::string& o : marked) {
        EXPECT_EQ(o.substr(0, 6), "38913 ") << o;
        EXPECT_NE(o.find("TVX0313E"), std::string::npos) << o;
        EXPECT_NE(o.find("\"" + index_ + "\""), std::string::npos) << o;
        EXPECT_NE(o.find("DROP INDEX"), std::string::npos) << o;
    }
    EXPECT_EQ(std::vector<std::string>(marked.begin(), marked.begin() + 5), byMarker);
    const std::string owners = asInstanceOwner(ownerSearch);
    EXPECT_NE(owners.find("TVX0313E"), std::string::npos) << owners;
    EXPECT_EQ(outcomes(stranger, every), strangerBefore);

    // The drop ends: its files go, then its rows (the delete triggers take
    // the TTEXTCOLUMNS row along).
    ASSERT_TRUE(asOwner("rm -r " + base_ + "/idx"));
    sql("DELETE FROM XDQEXT.TTEXTINDEXES WHERE INDEXIDENTIFIER = '" + index_ + "'");
    ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_COMMIT), SQL_SUCCESS);
    const std::vector<std::string> dropped = outcomes(reader, searches);
    EXPECT_EQ(dropped, outcomes(reader, statements("NOSUCHIX", bytes(props_))));
    for (const std::string& o : dropped) EXPECT_TRUE(refusedFor(o, kReader)) << o;
    const std::string ownersAfter = asInstanceOwner(ownerSearch);
    EXPECT_NE(ownersAfter.find("TVX0198E"), std::string::npos) << ownersAfter;
    EXPECT_EQ(locksHeld(), "locks 0\n");
}

}  // namespace
