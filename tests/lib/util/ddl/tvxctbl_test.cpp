// The catalog script: its lines, the columns and keys of the eight tables
// as the host's catalog describes them, the statements as the script runs
// them, and a second run over a catalog that holds rows.
#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "tests/lib/util/index/tvxixdef_kit.h"

namespace {

using utiltest::describe;
using utiltest::Injection;
using utiltest::Prepared;
using Lines = std::vector<std::string>;

class Script : public ixtest::Catalog {
protected:
    // One text per row of a query of text and integer columns, the columns
    // joined by blanks.
    Lines rows(const std::string& text, const std::vector<bool>& isText) {
        TvxError error;
        TvxCLISelectRowFetch select(*conn_, text, error);
        EXPECT_TRUE(utiltest::holdsNoError(error)) << describe(error);
        std::vector<std::unique_ptr<TvxCLIVarchar>> texts;
        std::vector<std::unique_ptr<TvxCLIInteger>> numbers;
        for (bool t : isText) {
            if (t) {
                texts.push_back(std::make_unique<TvxCLIVarchar>(128, error));
                EXPECT_EQ(texts.back()->bindOutputColumn(&select, error), 0u) << describe(error);
            } else {
                numbers.push_back(std::make_unique<TvxCLIInteger>(error));
                EXPECT_EQ(numbers.back()->bindOutputColumn(&select, error), 0u) << describe(error);
            }
        }
        EXPECT_EQ(select.execute(error), 0u) << describe(error);
        Lines out;
        bool end = false;
        while (select.fetch(&end, error) == 0 && !end) {
            std::string line;
            size_t t = 0, n = 0;
            for (bool isT : isText) {
                line += line.empty() ? "" : " ";
                line += isT ? std::string(reinterpret_cast<const char*>(texts[t++]->getValue()))
                            : std::to_string(numbers[n++]->getValue());
            }
            out.push_back(line);
        }
        return out;
    }

    // The SQLSTATE and native error of a statement that fails.
    std::string refusal(const std::string& text) {
        TvxError error;
        TvxCLIOtherStmt statement(*conn_, text, error);
        EXPECT_TRUE(utiltest::holdsNoError(error)) << text << ": " << describe(error);
        EXPECT_NE(statement.execute(error), 0u) << text;
        const std::string answer = reinterpret_cast<const char*>(error.XDQCLISQLState()) + std::string(" ") +
                                   std::to_string(error.XDQCLINativeError());
        conn_->rollback(error);
        return answer;
    }
};

TEST_F(Script, NoLineIsLongerThan99Characters) {
    std::ifstream in(script());
    ASSERT_TRUE(in.good());
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        EXPECT_LE(line.size(), 99u) << "line " << number;
    }
    EXPECT_GT(number, 50);
}

TEST_F(Script, TheTablesHaveTheirColumnsWithTheirWidths) {
    const Lines expected = {
        "TCOMMANDLOCKS COMMANDIDENTIFIER INTEGER Y",
        "TCOMMANDLOCKS INDEXIDENTIFIER VARCHAR(18) N",
        "TCOMMANDLOCKS LOCKSCOPE INTEGER N",
        "TCOMMANDLOCKS PROCESSIDENTIFIER INTEGER Y",
        "TCOMMANDLOCKS THREADIDENTIFIER INTEGER Y",
        "TCOMMANDLOCKS NODENUMBER INTEGER Y",
        "TCOMMANDLOCKS LOCKTIME TIMESTAMP Y",
        "TCONFIGURATION INDEXIDENTIFIER VARCHAR(18) N",
        "TCONFIGURATION PARAMETER VARCHAR(30) N",
        "TCONFIGURATION VALUE VARCHAR(512) Y",
        "TDBDEFAULTS NAME VARCHAR(30) N",
        "TDBDEFAULTS VALUE VARCHAR(512) Y",
        "TDBDEFAULTS TYPE INTEGER Y",
        "TFORMATS SOURCEIDENTIFIER INTEGER N",
        "TFORMATS SOURCENAME VARCHAR(30) N",
        "TFORMATS TARGETIDENTIFIER INTEGER Y",
        "TFORMATS FUNCTIONSCHEMA VARCHAR(128) Y",
        "TFORMATS FUNCTIONNAME VARCHAR(128) Y",
        "TMODELS MODELNAME VARCHAR(30) N",
        "TMODELS FORMATIDENTIFIER INTEGER Y",
        "TMODELS INDEXIDENTIFIER VARCHAR(18) N",
        "TMODELS MODELNUMBER INTEGER Y",
        "TMODELS CCSID INTEGER Y",
        "TMODELS MODELFILE VARCHAR(256) Y",
        "TTEXTCOLUMNS INDEXIDENTIFIER VARCHAR(18) N",
        "TTEXTCOLUMNS TABLESCHEMA VARCHAR(128) Y",
        "TTEXTCOLUMNS TABLENAME VARCHAR(128) Y",
        "TTEXTCOLUMNS ALIASSCHEMA VARCHAR(128) Y",
        "TTEXTCOLUMNS ALIASNAME VARCHAR(128) Y",
        "TTEXTCOLUMNS TABLETYPE CHARACTER(1) Y",
        "TTEXTCOLUMNS COLUMNNAME VARCHAR(128) Y",
        "TTEXTCOLUMNS ACTIVEFLAG INTEGER Y",
        "TTEXTCOLUMNS FUNCTIONSCHEMA VARCHAR(128) Y",
        "TTEXTCOLUMNS FUNCTIONNAME VARCHAR(128) Y",
        "TTEXTCOLUMNS CCSID INTEGER Y",
        "TTEXTCOLUMNS LANGUAGE VARCHAR(5) Y",
        "TTEXTCOLUMNS FORMAT INTEGER Y",
        "TTEXTCOLUMNS INDEXPROPERTIES VARCHAR(1024) BIT Y",
        "TTEXTINDEXES INDEXIDENTIFIER VARCHAR(18) N",
        "TTEXTINDEXES INDEXSCHEMA VARCHAR(128) N",
        "TTEXTINDEXES INDEXNAME VARCHAR(128) N",
        "TTEXTINDEXES INDEXDIRECTORY VARCHAR(256) Y",
        "TTEXTINDEXES WORKDIRECTORY VARCHAR(256) Y",
        "TTEXTINDEXES MAXIMUMKEYLENGTH INTEGER Y",
        "TTEXTINDEXES LOGTABLESCHEMA VARCHAR(128) Y",
        "TTEXTINDEXES LOGTABLENAME VARCHAR(128) Y",
        "TTEXTINDEXES LOGVIEWSCHEMA VARCHAR(128) Y",
        "TTEXTINDEXES LOGVIEWNAME VARCHAR(128) Y",
        "TTEXTINDEXES EVENTTABLESCHEMA VARCHAR(128) Y",
        "TTEXTINDEXES EVENTTABLENAME VARCHAR(128) Y",
        "TTEXTINDEXES EVENTVIEWSCHEMA VARCHAR(128) Y",
        "TTEXTINDEXES EVENTVIEWNAME VARCHAR(128) Y",
        "TTEXTINDEXES UPDATEMINIMUM INTEGER Y",
        "TTEXTINDEXES UPDATEFREQUENCY VARCHAR(300) Y",
        "TTEXTINDEXES COMMITCOUNT INTEGER Y",
        "TTEXTINDEXES UPDATEMODE INTEGER Y",
        "TTEXTINDEXES REORGANIZATIONMODE INTEGER Y",
        "TTEXTINDEXES CONFIGURATION VARCHAR(1024) Y",
        "TTEXTINDEXES CREATIONTIME TIMESTAMP Y",
        "TTEXTINDEXES UPDATETIME TIMESTAMP Y",
        "TTEXTINDEXES EXPRESSIONLISTS CLOB(32768) Y",
        "TTEXTINDEXES EXPRESSIONNUMBERS VARCHAR(32) BIT Y",
        "TTEXTINDEXES CACHEOPTION INTEGER Y",
        "TTEXTINDEXES CACHEMAXIMUM INTEGER Y",
        "TTEXTINDEXES CACHEFREE INTEGER Y",
        "TTEXTINDEXES CACHEDIRECTORY VARCHAR(256) Y",
        "TTEXTINDEXES LOCALCONTROLSCHEMA VARCHAR(128) Y",
        "TTEXTINDEXES AUXLOGTABLESCHEMA VARCHAR(16) Y",
        "TTEXTINDEXES AUXLOGTABLENAME VARCHAR(48) Y",
        "TTEXTINDEXES AUXLOGVIEWSCHEMA VARCHAR(16) Y",
        "TTEXTINDEXES AUXLOGVIEWNAME VARCHAR(48) Y",
        "TTEXTINDEXES MQTTABLENAME VARCHAR(32) Y",
        "TTEXTREPLICATION INDEXIDENTIFIER VARCHAR(18) N",
        "TTEXTREPLICATION REMOTESOURCETABLESCHEMA VARCHAR(128) Y",
        "TTEXTREPLICATION REMOTESOURCETABLENAME VARCHAR(128) Y",
        "TTEXTREPLICATION REMOTECAPTABLESCHEMA VARCHAR(128) Y",
        "TTEXTREPLICATION REMOTECAPTABLENAME VARCHAR(128) Y",
        "TTEXTREPLICATION SERVERNAME VARCHAR(128) Y",
        "TTEXTREPLICATION SERVERTYPE VARCHAR(30) Y",
        "TTEXTREPLICATION SERVERVERSION VARCHAR(18) Y",
    };
    // Lengths only where they are widths; BIT for the binary columns.
    EXPECT_EQ(
        rows("SELECT TABNAME, COLNAME, CASE WHEN TYPENAME IN ('INTEGER', 'TIMESTAMP') THEN TYPENAME "
             "ELSE TYPENAME || '(' || RTRIM(CHAR(LENGTH)) || ')' END || CASE WHEN CODEPAGE = 0 AND "
             "TYPENAME = 'VARCHAR' THEN ' BIT' ELSE '' END, NULLS FROM SYSCAT.COLUMNS WHERE TABSCHEMA = "
             "'XDQEXT' ORDER BY TABNAME, COLNO",
             {true, true, true, true}),
        expected);
}

TEST_F(Script, KeysRefuseADuplicateIdentifierIndexNameOrDefaultsName) {
    EXPECT_EQ(
        rows("SELECT TABNAME, INDNAME, UNIQUERULE, COLCOUNT FROM SYSCAT.INDEXES WHERE TABSCHEMA = 'XDQEXT' "
             "ORDER BY TABNAME, INDNAME",
             {true, true, true, false}),
        (Lines{"TCONFIGURATION TCONFIGURATIONKEY P 2", "TDBDEFAULTS TDBDEFAULTSNAME U 1",
               "TTEXTCOLUMNS TTEXTCOLUMNSKEY P 1", "TTEXTINDEXES TTEXTINDEXESKEY P 1",
               "TTEXTINDEXES TTEXTINDEXESNAME U 2", "TTEXTREPLICATION TTEXTREPLICATIONKEY P 1"}));
    insertIndex("IX1", "S", "N");
    insert("TDBDEFAULTS", {{"NAME", "'CCSID'"}, {"VALUE", "'1208'"}, {"TYPE", "1"}});
    for (const char* text : {
             "INSERT INTO XDQEXT.TTEXTINDEXES (INDEXIDENTIFIER, INDEXSCHEMA, INDEXNAME) VALUES ('IX1', 'S', "
             "'M')",
             "INSERT INTO XDQEXT.TTEXTINDEXES (INDEXIDENTIFIER, INDEXSCHEMA, INDEXNAME) VALUES ('IX2', 'S', "
             "'N')",
             "INSERT INTO XDQEXT.TTEXTCOLUMNS (INDEXIDENTIFIER) VALUES ('IX1')",
             "INSERT INTO XDQEXT.TDBDEFAULTS (NAME, VALUE, TYPE) VALUES ('CCSID', '850', 1)",
         })
        EXPECT_EQ(refusal(text), "23505 -803") << text;
    // Another schema or name is another index.
    insertIndex("IX2", "S", "M");
    insertIndex("IX3", "T", "N");
}

TEST_F(Script, TheDeleteTriggerIsSentWithItsTextAndASecondRunKeepsTheRows) {
    insertIndex("IX1", "S", "N");
    Injection injection;
    injection.table().SQLPrepare = &Prepared::prepare;
    Prepared::clear();
    TvxError error;
    ASSERT_EQ(TvxUtilities::executeDDL(script(), false, *conn_, error), 0u) << describe(error);
    const std::string trigger =
        "CREATE TRIGGER \"XDQEXT\".\"TTCFKEYDEL\" AFTER DELETE ON \"XDQEXT\".\"TTEXTINDEXES\" REFERENCING "
        "OLD AS O "
        "FOR EACH ROW MODE XDQSQL DELETE FROM \"XDQEXT\".\"TTEXTCOLUMNS\" TC WHERE O.\"INDEXIDENTIFIER\" = "
        "TC.\"INDEXIDENTIFIER\" ";
    EXPECT_EQ(std::count(Prepared::texts.begin(), Prepared::texts.end(), trigger), 1);
    // Eight tables, their eight grants, four triggers and the conflict
    // function, each found made already (a grant made again is no change).
    EXPECT_EQ(Prepared::texts.size(), 21u);
    ASSERT_EQ(conn_->commit(error), 0u);
    EXPECT_EQ(count("SELECT COUNT(*) FROM SYSCAT.TABAUTH WHERE TABSCHEMA = 'XDQEXT' AND GRANTEE = 'PUBLIC' "
                    "AND SELECTAUTH = 'Y' AND TABNAME LIKE 'T%'"),
              8);
    EXPECT_EQ(count("SELECT COUNT(*) FROM XDQEXT.TTEXTCOLUMNS"), 1);
    run("DELETE FROM XDQEXT.TTEXTINDEXES");
    EXPECT_EQ(count("SELECT COUNT(*) FROM XDQEXT.TTEXTCOLUMNS"), 0);
}

}  // namespace
