// The create and drop scripts beside the catalog script: their lines, the
// views as the support tool selects them over one index, and the drop
// scripts leaving no object of the schema behind.
#include <fstream>
#include <string>
#include <vector>

#include "tests/lib/util/index/tvxixdef_kit.h"

namespace {

using utiltest::describe;

std::string ddl(const std::string& name) { return std::string(TVX_TEST_INSTALL) + "/xdqext/ddl/" + name; }

class Views : public ixtest::Catalog {
protected:
    void SetUp() override {
        Catalog::SetUp();
        if (HasFatalFailure()) return;
        TvxError error;
        ASSERT_EQ(TvxUtilities::executeDDL(ddl("tvxcview.ddl"), false, *conn_, error), 0u) << describe(error);
        ASSERT_EQ(conn_->commit(error), 0u) << describe(error);
    }
    void TearDown() override {
        if (conn_) dropScripts();
        Catalog::TearDown();
    }
    void dropScripts() {
        TvxError error;
        for (const char* script : {"tvxdproc.ddl", "tvxdview.ddl", "tvxdtrig.ddl", "tvxdtbl.ddl"})
            EXPECT_EQ(TvxUtilities::executeDDL(ddl(script), true, *conn_, error), 0u)
                << script << describe(error);
        EXPECT_EQ(conn_->commit(error), 0u) << describe(error);
    }

    // Prepares and runs a select, fetching every row; the number of rows.
    int rows(const std::string& text) {
        TvxError error;
        TvxCLISelectRowFetch select(*conn_, text, error);
        EXPECT_TRUE(utiltest::holdsNoError(error)) << text << ": " << describe(error);
        EXPECT_EQ(select.execute(error), 0u) << text << ": " << describe(error);
        int count = 0;
        bool end = false;
        while (select.fetch(&end, error) == 0 && !end) ++count;
        EXPECT_TRUE(utiltest::holdsNoError(error)) << text << ": " << describe(error);
        return count;
    }
};

TEST_F(Views, EveryScriptKeepsTheLineFormat) {
    for (const char* script : {"tvxctrig.ddl", "tvxcview.ddl", "tvxcproc.ddl", "tvxdproc.ddl", "tvxdview.ddl",
                               "tvxdtrig.ddl", "tvxdtbl.ddl"}) {
        std::ifstream in(ddl(script));
        ASSERT_TRUE(in.good()) << script;
        int number = 0;
        for (std::string line; std::getline(in, line);) {
            ++number;
            EXPECT_LE(line.size(), 99u) << script << " line " << number;
        }
        EXPECT_GT(number, 0) << script;
    }
}

TEST_F(Views, TheSupportToolsSelectsAnswerOverOneIndex) {
    insertIndex("IX1", "S", "N",
                {{"EVENTVIEWSCHEMA", "'EVS'"},
                 {"EVENTVIEWNAME", "'EVENTIX1'"},
                 {"INDEXDIRECTORY", "'/ix'"},
                 {"CACHEDIRECTORY", "'/cache'"}},
                {{"FORMAT", "100000"}, {"COLUMNNAME", "'DOC'"}});
    insert("TFORMATS",
           {{"SOURCEIDENTIFIER", "100000"}, {"SOURCENAME", "'TEXT'"}, {"TARGETIDENTIFIER", "100000"}});
    insert("TMODELS", {{"MODELNAME", "'M'"},
                       {"FORMATIDENTIFIER", "100000"},
                       {"INDEXIDENTIFIER", "'IX1'"},
                       {"MODELNUMBER", "0"},
                       {"CCSID", "1208"},
                       {"MODELFILE", "'/m.ini'"}});
    insert("TCONFIGURATION", {{"INDEXIDENTIFIER", "'IX1'"}, {"PARAMETER", "'P'"}, {"VALUE", "'V'"}});
    for (const char* text : {
             "select indexname,eventviewname,format from XDQEXT.textcolumns",
             "select indschema,indname,tabschema,tabname,colname,ccsid,language,functionschema,functionname,"
             "indexdirectory,workdirectory,cachedirectory,updatefrequency,updateminimum,eventviewschema,"
             "eventviewname,logviewschema,logviewname,commitcount,number_docs,reorg_suggested,reorgautomatic,"
             "recreateonupdate,creationtime,updatetime,persistentcache,maximumcachesize,pctfree from "
             "xdqext.textindexes",
             "select indschema,indname,format,modelname,modelfile,modelccsid,default from "
             "xdqext.textindexformats",
             "select indschema,indname,parameter,value from xdqext.indexconfiguration",
             "select tableschema,tablename from xdqext.textcolumns",
             "select eventviewschema,eventviewname from xdqext.textcolumns",
             "select indexname,indexschema from xdqext.textcolumns",
             "select indexdirectory,eventviewname from xdqext.textcolumns",
             "select * from XDQEXT.TEXTCOLUMNS fetch first 1 rows only",
         })
        EXPECT_EQ(rows(text), 1) << text;
    // What the views derive: the format's name, the model of the index's own
    // format as its default, a persistent cache, no change log.
    EXPECT_EQ(
        count("SELECT COUNT(*) FROM XDQEXT.TEXTCOLUMNS WHERE FORMAT = 'TEXT' AND INDEXIDENTIFIER = 'IX1'"),
        1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM XDQEXT.TEXTINDEXFORMATS WHERE FORMAT = 'TEXT' AND \"DEFAULT\" = 1"),
              1);
    EXPECT_EQ(
        count("SELECT COUNT(*) FROM XDQEXT.TEXTINDEXES WHERE PERSISTENTCACHE = 1 AND RECREATEONUPDATE = 1 "
              "AND NUMBER_DOCS IS NULL AND COLNAME = 'DOC'"),
        1);
}

TEST_F(Views, ASecondRunFindsTheViewsMadeAndGoesOn) {
    TvxError error;
    EXPECT_EQ(TvxUtilities::executeDDL(ddl("tvxcview.ddl"), false, *conn_, error), 0u) << describe(error);
    EXPECT_EQ(conn_->commit(error), 0u) << describe(error);
    EXPECT_EQ(count("SELECT COUNT(*) FROM SYSCAT.TABLES WHERE TABSCHEMA = 'XDQEXT' AND TYPE = 'V'"), 4);
}

TEST_F(Views, TheDropScriptsLeaveNothingOfTheSchema) {
    insertIndex("IX1", "S", "N");
    dropScripts();
    EXPECT_EQ(count("SELECT COUNT(*) FROM SYSCAT.TABLES WHERE TABSCHEMA = 'XDQEXT'"), 0);
    // The triggers' functions outlive their table on this host.
    std::string errors;
    EXPECT_EQ(
        hosttest::psqlRows("SELECT count(*) FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace "
                           "WHERE n.nspname = 'xdqext' AND p.proname IN ('ttcfkeydel', 'ttrfkeydel', "
                           "'tcffkeydel', 'tmofkeydel', 'conflictindexes')",
                           &errors),
        (std::vector<std::vector<std::string>>{{"0"}}));
    EXPECT_EQ(errors, "");
    // A second run finds nothing to drop and still succeeds.
    dropScripts();
}

}  // namespace
