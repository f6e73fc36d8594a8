// The extended information on the kit's database: the create command's
// road and the reading back, the conflict check, the INDEXPROPERTIES record
// against the search functions' decoder and the host's own property string,
// and the checks of types, keys, expressions and code pages.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/host.h"
#include "tests/host/hosttextindex_test.h"
#include "tests/lib/util/base/tvxutil_test.h"
#include "tests/lib/util/index/tvxixdef_kit.h"
#include "tvxixex.h"
#include "tvxudf_props.h"

namespace {

using ixtest::bytesOf;
using ixtest::NewIndex;
using utiltest::describe;
using utiltest::Failure;
using utiltest::failureOf;
using utiltest::holdsNoError;
using utiltest::Injection;
using utiltest::Prepared;

// kXml is also the format an XML column ends up with when the definition is made without a named
// format.
constexpr int kText = 100000, kHtml = 100001, kXml = 100002;

// Opens the inherited members the tests set or read directly, and puts a settable answer in place
// of the database's code page. The settings are static, so they reach all objects of the type and
// must be reset between tests.
struct Ext : TvxTextIndexExtendedInformation {
    using TvxTextIndexExtendedInformation::TvxTextIndexExtendedInformation;
    // Passes the kit's values on in the order the base constructor takes them. `formatSpecified`
    // is separate from the format because an XML column treats a named format and a preset one
    // differently.
    Ext(const NewIndex& v, bool formatSpecified, TvxCLIConnection& connection, TvxError& error)
        : TvxTextIndexExtendedInformation(v.identifier, v.schema, v.name, v.indexDirectory, v.workDirectory,
                                          v.eventTableSchema, v.eventTableName, v.eventViewSchema,
                                          v.eventViewName, v.updateFrequency, v.tableSchema, v.tableName,
                                          v.columnName, v.ccsid, v.language, v.format, formatSpecified,
                                          v.configuration, connection, error) {}

    // The database's code page as the test sets it; 244 when it fails.
    static inline std::optional<uint32_t> codePage;
    static inline bool lookupFails = false;
    unsigned databaseCodePage(TvxCLIConnection& connection, uint32_t& page, TvxError& error) const override {
        // The failure is tested first, so it wins even when a code page is set. `page` is left
        // untouched in that case.
        if (lookupFails) {
            error.setTvxError(244, 1, 11);
            return 1;
        }
        // Without a set page the real lookup runs, so tests that do not care about code pages use
        // the database's own.
        if (!codePage) return TvxTextIndexExtendedInformation::databaseCodePage(connection, page, error);
        page = *codePage;
        return 0;
    }

    using TvxTextIndexExtendedInformation::CCSID;
    using TvxTextIndexExtendedInformation::checkAndFinalize;
    using TvxTextIndexExtendedInformation::FORMAT;
    using TvxTextIndexExtendedInformation::INDEXDIRECTORY;
    using TvxTextIndexExtendedInformation::INDEXPROPERTIES;
    using TvxTextIndexExtendedInformation::insertTextColumnsRow;
    using TvxTextIndexExtendedInformation::ivLocalServerName;
    using TvxTextIndexExtendedInformation::ivRemoteSource;
    using TvxTextIndexExtendedInformation::MAXIMUMKEYLENGTH;
    using TvxTextIndexExtendedInformation::setIndexProperties;
    using TvxTextIndexExtendedInformation::WORKDIRECTORY;
    // A NULL column reads as "<NULL>", which keeps it apart from an empty record.
    std::string properties() const { return bytesOf(INDEXPROPERTIES); }
};

// Gives the tests a table with one column for each kind of type they check, a two-part primary key
// and an alias for the table. `create` takes a definition all the way to committed rows, while
// `check` stops after checkAndFinalize and writes nothing.
class Extended : public ixtest::Catalog {
protected:
    void SetUp() override {
        Catalog::SetUp();
        // A fatal failure in the base set-up only returns from that function. Without this line
        // the statements below would run on a fixture that is not ready.
        if (HasFatalFailure()) return;
        Ext::codePage.reset();
        Ext::lookupFails = false;
        TvxError error;
        // values() hands this CCSID to new definitions, so a CLOB passes the code page check in
        // whatever code page the database was created.
        ASSERT_EQ(TvxUtilities::getDatabaseCcsid(conn_->getDatabaseAlias(), databaseCcsid_, error), 0u);
        run("CREATE TABLE {S}.DOCS (ID1 INTEGER NOT NULL, ID2 VARCHAR(10) NOT NULL, DOC CLOB(1M), "
            "TITLE VARCHAR(100), PRICE DOUBLE, XDOC XML, GDOC GRAPHIC(10), DDOC DBCLOB(1M), BDOC BLOB(1M), "
            "PRIMARY KEY (ID1, ID2))");
        run("CREATE ALIAS {S}.DOCALIAS FOR {S}.DOCS");
    }
    // The settings are static and outlive the fixture object, so they are cleared here as well,
    // before the base class takes its part down.
    void TearDown() override {
        Ext::codePage.reset();
        Ext::lookupFails = false;
        Catalog::TearDown();
    }

    // The default goes through the alias, so the tests see a table name and a base name that
    // differ. The format is set here because the kit's own default is the XML one.
    NewIndex values(const std::string& table = "DOCALIAS", const std::string& column = "DOC") const {
        NewIndex v;
        v.tableSchema = schema_;
        v.tableName = table;
        v.columnName = column;
        v.ccsid = static_cast<int>(databaseCcsid_);
        v.format = kText;
        v.indexDirectory = "/var/tvx/idx";
        v.workDirectory = "/var/tvx/work";
        return v;
    }

    // A new index with the create command's settings, checked for
    // conflicts and inserted; 0 or the failing step's code.
    unsigned create(const NewIndex& v, TvxError& error, bool* conflict = nullptr) {
        // A failed constructor returns 1 before `conflict` is written, so the caller's flag keeps
        // its old value in that case.
        Ext ix(v, true, *conn_, error);
        if (!holdsNoError(error)) return 1;
        // Change tracking has to come first, because the update minimum and the commit count are
        // refused without it. Each later step runs only while the code is still 0.
        unsigned rc = ix.setIncrementalUpdate("LS", "LT", "LVS", "LVN", "", "", "", "", "", error);
        if (rc == 0) rc = ix.setUpdateMinimum(5, error);
        if (rc == 0) rc = ix.setCommitCount(100, error);
        if (rc == 0) rc = ix.setCacheColumns("\"TITLE\",\"ID1\"", 2, error);
        if (rc == 0) rc = ix.setAttributes("\"PRICE\"", 1, error);
        bool found = false;
        if (rc == 0) rc = ix.checkConflictingIndexes("", found, *conn_, error);
        if (conflict != nullptr) *conflict = found;
        // 2 stands for a conflict that was found by a check which itself succeeded. Nothing has
        // been inserted by then, so the caller can use the same identifier again.
        if (rc == 0 && found) return 2;
        if (rc == 0) rc = ix.setNodeInfo({0}, error);
        if (rc == 0) rc = ix.insertEntries(*conn_, error);
        // insertEntries leaves the transaction open, so the rows become permanent here.
        if (rc == 0) rc = conn_->commit(error);
        return rc;
    }

    // The described length of the host's packed key over the table's key.
    int packedLength() {
        // The expected length comes from the database's description of the packing function's
        // result instead of a fixed number. The statement is described and never executed, so the
        // empty table does not matter.
        TvxError error;
        TvxCLISelectRowFetch select(
            *conn_, sqlIn("select SYSTARQ.PACK_TEXT_KEY(\"ID1\",\"ID2\") from {S}.DOCS"), error);
        TvxSQLTypeInfo info;
        EXPECT_EQ(info.determineTypeInfo(select, 1, error), 0u) << describe(error);
        return info.ivCLITypeInfo.octetLength;
    }

    // checkAndFinalize on a new definition after `prepare`; the code.
    template <class Prepare>
    unsigned check(const NewIndex& v, TvxError& error, Prepare prepare, bool formatSpecified = true) {
        // 99 and 98 mark a failure in the constructor or in `prepare`. The tests expect 0 or 1
        // from checkAndFinalize, so a broken preparation cannot pass for a refused check.
        Ext ix(v, formatSpecified, *conn_, error);
        if (!holdsNoError(error)) return 99;
        prepare(ix, error);
        if (!holdsNoError(error)) return 98;
        return ix.checkAndFinalize(*conn_, error);
    }

    // INDEXPROPERTIES of the index's TTEXTCOLUMNS row.
    std::string storedProperties(const std::string& id) {
        TvxError error;
        // 1024 bytes is the largest record that setIndexProperties accepts, so a stored one fits
        // the buffer whole.
        TvxCLIVarbinary value(1024, error);
        TvxCLISelectRowFetch select(
            *conn_, "SELECT INDEXPROPERTIES FROM XDQEXT.TTEXTCOLUMNS WHERE INDEXIDENTIFIER = '" + id + "'",
            error);
        // Starting with true means that a fetch which never sets the flag reads as "<no row>" and
        // not as an empty value.
        bool end = true;
        EXPECT_EQ(value.bindOutputColumn(&select, error), 0u) << describe(error);
        EXPECT_EQ(select.execute(error), 0u) << describe(error);
        EXPECT_EQ(select.fetch(&end, error), 0u) << describe(error);
        return end ? "<no row>" : bytesOf(value);
    }

    uint32_t databaseCcsid_ = 0;
};

TEST_F(Extended, TheCreateRoadWritesRowsThatBothReadersGiveBack) {
    TvxError error;
    ASSERT_EQ(create(values(), error), 0u) << describe(error);

    // The same row is read once by its identifier and once by schema and name. Both objects must
    // pass the same checks in the loop.
    Ext byId("IX000001", *conn_, error);
    ASSERT_TRUE(holdsNoError(error)) << describe(error);
    Ext byName("USR", "IDX1", *conn_, error);
    ASSERT_TRUE(holdsNoError(error)) << describe(error);
    for (const Ext* ix : {&byId, &byName}) {
        // The definition was made with the alias. Reading it back gives DOCS as the base and keeps
        // DOCALIAS as the table name.
        EXPECT_EQ(ix->getBaseSchema(), schema_);
        EXPECT_EQ(ix->getBaseName(), "DOCS");
        EXPECT_EQ(ix->getTableName(), "DOCALIAS");
        EXPECT_TRUE(ix->indexOnBaseTable());
        EXPECT_EQ(ix->getKeyColumns(), "\"ID1\",\"ID2\"");
        EXPECT_EQ(ix->getKeyColumnsCount(), 2);
        // The names are numbered by position, one for each key column, and do not repeat ID1 and
        // ID2.
        EXPECT_EQ(ix->getPartitioningKeyNames(), "PK01,PK02");
        EXPECT_EQ(ix->getPrimaryKeyDescription().getNumberOfColumns(), 2u);
        EXPECT_EQ(ix->getMaximumKeyLength(), packedLength());
        EXPECT_EQ(ix->getTextColumnDescription().ivTypeDefinition.substr(0, 4), "CLOB");
        EXPECT_EQ(ix->getResultTableDescription().getNumberOfColumns(), 2u);
        EXPECT_EQ(ix->getAttributeListDescription().getNumberOfColumns(), 1u);
        EXPECT_EQ(ix->getResultTableExpressions(), "\"TITLE\",\"ID1\"");
        EXPECT_EQ(ix->getAttributeExpressions(), "\"PRICE\"");
        EXPECT_EQ(ix->getUpdateMinimum(), 5);
        EXPECT_EQ(ix->getLogTableName(), "LT");
        EXPECT_FALSE(ix->getTableDefiner().empty());
    }
    // Bytes 16 to 19 hold the key length with the high byte first. A length of 24, for example, is
    // 00 00 00 18. The explicit size 2 is needed because a plain literal would end at its first
    // zero byte.
    EXPECT_EQ(storedProperties("IX000001").substr(16, 4), std::string("\0\0", 2) +
                                                              static_cast<char>(packedLength() >> 8) +
                                                              static_cast<char>(packedLength() & 0xFF));
    EXPECT_EQ(byId.getTextColumnDescription().ivTypeDefinition,
              byName.getTextColumnDescription().ivTypeDefinition);
    // A row that was just inserted carries one and the same time in both columns.
    EXPECT_EQ(count("SELECT COUNT(*) FROM XDQEXT.TTEXTINDEXES WHERE CREATIONTIME = UPDATETIME"), 1);
    // The catalog keeps both names: the alias in ALIASNAME and the table it stands for in
    // TABLENAME. The type T therefore describes DOCS, not the alias.
    EXPECT_EQ(
        count("SELECT COUNT(*) FROM XDQEXT.TTEXTCOLUMNS WHERE ACTIVEFLAG = 0 AND ALIASNAME = 'DOCALIAS' "
              "AND TABLENAME = 'DOCS' AND TABLETYPE = 'T'"),
        1);
    // The replication row belongs to remote sources, and this table is local.
    EXPECT_EQ(count("SELECT COUNT(*) FROM XDQEXT.TTEXTREPLICATION"), 0);
}

// The create road may check a definition before it inserts it: the second
// check must describe the cache and attribute lists afresh, or the insert's
// select asks for columns that are not there.
TEST_F(Extended, ASecondCheckDescribesTheListsAfresh) {
    TvxError error;
    Ext ix(values(), true, *conn_, error);
    ASSERT_TRUE(holdsNoError(error)) << describe(error);
    ASSERT_EQ(ix.setCacheColumns("\"TITLE\",\"ID1\"", 2, error), 0u) << describe(error);
    ASSERT_EQ(ix.setAttributes("\"PRICE\"", 1, error), 0u) << describe(error);
    ASSERT_EQ(ix.setNodeInfo({0}, error), 0u) << describe(error);
    // Lists that grew instead of being rebuilt would show 4 and 2 columns in the second round.
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(ix.checkAndFinalize(*conn_, error), 0u) << round << ": " << describe(error);
        EXPECT_EQ(ix.getResultTableDescription().getNumberOfColumns(), 2u) << round;
        EXPECT_EQ(ix.getAttributeListDescription().getNumberOfColumns(), 1u) << round;
    }
    // The total length is compared too, because it could add up over repeated checks while the
    // column count stays right.
    const int32_t once = ix.getResultTableDescription().getTotalOctetLength();
    ASSERT_EQ(ix.checkAndFinalize(*conn_, error), 0u) << describe(error);
    EXPECT_EQ(ix.getResultTableDescription().getTotalOctetLength(), once);
    // The insert's own select uses the described lists, so it is the real proof that three checks
    // left them usable. The rows are rolled back afterwards.
    ASSERT_EQ(ix.insertEntries(*conn_, error), 0u) << describe(error);
    EXPECT_EQ(conn_->rollback(error), 0u) << describe(error);
}

TEST_F(Extended, ConflictsAreTheSameDocumentsTheSameWayOrALaterRecordVersion) {
    TvxError error;
    ASSERT_EQ(create(values(), error), 0u) << describe(error);
    NewIndex again = values();
    // A new identifier and name do not make a new index in this sense: the conflict lies in the
    // same column being indexed the same way.
    again.identifier = "IX000002";
    again.name = "IDX2";
    bool conflict = false;
    EXPECT_EQ(create(again, error, &conflict), 2u) << describe(error);
    EXPECT_TRUE(conflict);
    // The refused attempt stored nothing, so the same identifier works again once the format
    // differs.
    again.format = kHtml;
    EXPECT_EQ(create(again, error, &conflict), 0u) << describe(error);
    EXPECT_FALSE(conflict);

    // Another format, so only the version byte can make the conflict.
    NewIndex later = values("DOCS", "TITLE");
    later.identifier = "IX000003";
    later.name = "IDX3";
    // This row is written directly, with a record of a single byte. That byte is the version, and
    // 1 is the version the new records carry themselves, so it is no later one.
    insertIndex("IX000009", "USR", "OLD", {},
                {{"TABLESCHEMA", "'" + schema_ + "'"},
                 {"TABLENAME", "'DOCS'"},
                 {"COLUMNNAME", "'TITLE'"},
                 {"FORMAT", "1"},
                 {"INDEXPROPERTIES", "X'01'"}});
    EXPECT_EQ(create(later, error, &conflict), 0u) << describe(error);
    EXPECT_FALSE(conflict);
    run("UPDATE XDQEXT.TTEXTCOLUMNS SET INDEXPROPERTIES = X'02' WHERE INDEXIDENTIFIER = 'IX000009'");
    later.identifier = "IX000004";
    later.name = "IDX4";
    EXPECT_EQ(create(later, error, &conflict), 2u) << describe(error);
    EXPECT_TRUE(conflict);
}

TEST_F(Extended, AnEmptyModelFileAndNoAttributesAreNullArguments) {
    // The call goes to a function of the same arguments that answers 1
    // exactly when the sixth and tenth are NULL.
    run("CREATE FUNCTION {S}.NULLARGS (A1 VARCHAR(128), A2 VARCHAR(128), A3 VARCHAR(128), A4 VARCHAR(128), "
        "A5 VARCHAR(128), A6 VARCHAR(32000), A7 INTEGER, A8 VARCHAR(5), A9 INTEGER, A10 VARCHAR(256), "
        "A11 VARCHAR(1024)) RETURNS INTEGER LANGUAGE SQL READS SQL DATA "
        "RETURN CASE WHEN A6 IS NULL AND A10 IS NULL AND A1 IS NOT NULL THEN 1 ELSE 0 END");
    Injection injection;
    // Statement texts now pass through the kit's prepare function, which swaps the pieces listed
    // in `changes`. Here the conflict function's name is replaced and its arguments stay as the
    // library wrote them.
    injection.table().SQLPrepare = &Prepared::prepare;
    Prepared::clear();
    Prepared::changes = {{"XDQEXT.conflictIndexes", sqlIn("{S}.NULLARGS")}};
    TvxError error;
    // With both texts empty the function answers 1, which is reported as a conflict. A model file
    // makes the sixth argument non-NULL and an attribute the tenth, so either one alone turns the
    // answer to 0.
    for (const auto& [model, attributes, expected] : std::vector<std::tuple<std::string, std::string, bool>>{
             {"", "", true}, {"m.xml", "", false}, {"", "\"PRICE\"", false}}) {
        Ext ix(values(), true, *conn_, error);
        ASSERT_TRUE(holdsNoError(error)) << describe(error);
        if (!attributes.empty()) {
            ASSERT_EQ(ix.setAttributes(attributes, 1, error), 0u);
        }
        bool conflict = false;
        ASSERT_EQ(ix.checkConflictingIndexes(model, conflict, *conn_, error), 0u) << describe(error);
        EXPECT_EQ(conflict, expected) << model << attributes;
    }
}

// The record as the search functions read it, byte by byte.
std::string record(int first, uint16_t nodes, int32_t keyLength, const std::string& work,
                   const std::string& index, const std::string& instancePath,
                   const std::string& instanceName) {
    // The size is given because the third byte is zero. The fixed part is 3 bytes, 4 digits, a
    // 2-byte count, 7 zero bytes and a 4-byte key length, 20 in all. With the four 2-byte text
    // lengths this makes the 28 used in the length test.
    std::string bytes("\x01\x01\x00", 3);
    char digits[8];
    // The first partition is text, padded to four digits: 12 becomes 0012. The callers pass 0 to
    // 9999, so four characters hold it whole.
    std::snprintf(digits, sizeof digits, "%04d", first);
    bytes.append(digits, 4);
    // Numbers are put together byte by byte, high byte first, so the result does not depend on the
    // machine's byte order.
    bytes += static_cast<char>(nodes >> 8);
    bytes += static_cast<char>(nodes & 0xFF);
    bytes.append(7, '\0');
    for (int shift = 24; shift >= 0; shift -= 8) bytes += static_cast<char>((keyLength >> shift) & 0xFF);
    for (const std::string* text : {&work, &index, &instancePath, &instanceName}) {
        // The length counts the closing zero byte as well. "/w" is stored as 00 03, the two
        // characters and 00, and an empty text has length 1.
        const size_t n = text->size() + 1;
        bytes += static_cast<char>(n >> 8);
        bytes += static_cast<char>(n & 0xFF);
        bytes += *text;
        bytes += '\0';
    }
    return bytes;
}

TEST_F(Extended, ThePropertiesRecordByteForByte) {
    std::string instancePath;
    TvxError error;
    ASSERT_EQ(TvxUtilities::getXDQInstancePath(instancePath, error), 0u);
    // The leading slash counts, so 1 + 245 gives the longest accepted directory and 1 + 246 is one
    // byte too long.
    const std::string dir246 = "/" + std::string(245, 'd'), dir247 = "/" + std::string(246, 'd');
    struct Case {
        const char* what;
        std::vector<int> nodes;
        std::optional<std::string> work, index;
        std::optional<int> keyLength;
        Failure failure;
    };
    // A failure code of 0 marks a case that must succeed. The refused ones lie just past a limit:
    // 247 against 246 bytes, and 10000 and -1 on either side of what four digits can show.
    const std::vector<Case> cases = {
        {"partition 0", {0}, "/w", "/i", 24, {0, {}}},
        {"partition 12 of three", {12, 13, 14}, "/w", "/i", 24, {0, {}}},
        {"partition 9999", {9999}, "/w", "/i", 24, {0, {}}},
        {"NULL work directory", {0}, std::nullopt, "/i", 24, {0, {}}},
        {"NULL key length", {0}, "/w", "/i", std::nullopt, {0, {}}},
        {"246-byte directories", {0}, dir246, dir246, 24, {0, {}}},
        {"247-byte work directory", {0}, dir247, "/i", 24, {239, {"247", "246"}}},
        {"247-byte index directory", {0}, "/w", dir247, 24, {239, {"247", "246"}}},
        {"partition 10000", {10000}, "/w", "/i", 24, {103, {}}},
        {"partition -1", {-1}, "/w", "/i", 24, {103, {}}},
    };
    for (const Case& c : cases) {
        TvxError e;
        Ext ix(values(), true, *conn_, e);
        ASSERT_TRUE(holdsNoError(e)) << describe(e);
        // The result is not looked at here. A partition number out of range has to show in the 1
        // that setIndexProperties returns below.
        ix.setNodeInfo(c.nodes, e);
        // The columns are filled directly, and a missing optional becomes NULL, so one table of
        // cases covers both too long and absent values.
        if (c.work)
            ixtest::setBytes(ix.WORKDIRECTORY, *c.work);
        else
            ix.WORKDIRECTORY.setToNull();
        if (c.index)
            ixtest::setBytes(ix.INDEXDIRECTORY, *c.index);
        else
            ix.INDEXDIRECTORY.setToNull();
        if (c.keyLength)
            ix.MAXIMUMKEYLENGTH.setValue(*c.keyLength, e);
        else
            ix.MAXIMUMKEYLENGTH.setToNull();
        const unsigned rc = ix.setIndexProperties(e);
        if (c.failure.code != 0) {
            EXPECT_EQ(rc, 1u) << c.what;
            const Failure f = failureOf(e);
            EXPECT_EQ(f.code, c.failure.code) << c.what;
            // The cases with 103 list no inserts, so for them only the code is compared.
            if (!c.failure.inserts.empty()) {
                EXPECT_EQ(f.inserts, c.failure.inserts) << c.what;
            }
            // After a refusal the column is NULL and does not hold a half-built record.
            EXPECT_EQ(ix.properties(), "<NULL>") << c.what;
            continue;
        }
        ASSERT_EQ(rc, 0u) << c.what << ": " << describe(e);
        // Only the first partition's number goes into the record, together with how many there
        // are: {12, 13, 14} gives 0012 and a count of 3. A NULL directory is written like an empty
        // text and a NULL key length as 0.
        EXPECT_EQ(ix.properties(),
                  record(c.nodes.front(), static_cast<uint16_t>(c.nodes.size()), c.keyLength.value_or(0),
                         c.work.value_or(""), c.index.value_or(""), instancePath, conn_->getInstanceName()))
            << c.what;
    }
}

TEST_F(Extended, TheRecordLengthIsItsOwnAndAFailedInstanceLookupStoresAnEmptyText) {
    std::string instancePath;
    TvxError error;
    ASSERT_EQ(TvxUtilities::getXDQInstancePath(instancePath, error), 0u);
    // 28 + W + D + P + S with W = D = 3: the server name fills up to 1024.
    const size_t room = 1024 - 28 - 3 - 3 - (instancePath.size() + 1) - 1;
    for (const auto& [extra, accepted] : std::vector<std::pair<size_t, bool>>{{0, true}, {1, false}}) {
        TvxError e;
        Ext ix(values(), true, *conn_, e);
        ixtest::setBytes(ix.WORKDIRECTORY, "/w");
        ixtest::setBytes(ix.INDEXDIRECTORY, "/i");
        // The server name is the text to stretch, because the directories meet their own limit of
        // 246 bytes long before the record is full.
        ix.ivLocalServerName = std::string(room + extra, 's');
        EXPECT_EQ(ix.setIndexProperties(e), accepted ? 0u : 1u) << describe(e);
        if (accepted)
            EXPECT_EQ(ix.properties().size(), 1024u);
        else
            EXPECT_EQ(failureOf(e), (Failure{239, {"1025", "1024"}}));
    }

    utiltest::EnvGuard env;
    // Without this variable the instance path cannot be found.
    env.set("XDQINSTANCE", std::nullopt);
    TvxError e;
    Ext ix(values(), true, *conn_, e);
    ixtest::setBytes(ix.WORKDIRECTORY, "/w");
    ixtest::setBytes(ix.INDEXDIRECTORY, "/i");
    // The call succeeds although the error object now holds an entry. A caller must go by the
    // return code here, not by the error object.
    EXPECT_EQ(ix.setIndexProperties(e), 0u);
    EXPECT_FALSE(holdsNoError(e));
    // Nothing set the nodes or the key length on this definition, so the record also shows their
    // starting values: partition 0, a count of 1 and a length of 0.
    EXPECT_EQ(ix.properties(), record(0, 1, 0, "/w", "/i", "", ix.ivLocalServerName));
}

TEST_F(Extended, TheSearchFunctionsDecodeTheStoredRecord) {
    TvxError error;
    Ext ix(values(), true, *conn_, error);
    // The first partition and the number of partitions are both 3 here. The decoder gives them
    // back separately, as the text 0003 and as a number.
    ix.setNodeInfo({3, 5, 7}, error);
    ix.MAXIMUMKEYLENGTH.setValue(40, error);
    ASSERT_EQ(ix.setIndexProperties(error), 0u) << describe(error);
    const std::string bytes = ix.properties();

    // The partition number belongs to the whole process, so the old one is kept and put back.
    const int32_t partition = hostPartitionNumber();
    ASSERT_EQ(hostSetPartitionNumber(3), 0);
    TvxIndexProps props{};
    const uint32_t rc = TvxDecodeProps(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                                       &props, &error.ivErrorInfo);
    // Restored before the assertion on `rc`, because a failed ASSERT leaves the test at once and
    // later tests would then run as partition 3.
    hostSetPartitionNumber(partition);
    ASSERT_EQ(rc, 0u) << describe(error);
    EXPECT_EQ(props.version, 1);
    EXPECT_EQ(props.localFlag, 1);
    EXPECT_NE(props.nicknameFlag, 'N');
    // The digits are compared by a fixed length of four, so no closing zero byte is needed after
    // them.
    EXPECT_EQ(std::string(props.partitionText, 4), "0003");
    EXPECT_EQ(props.partitionCount, 3);
    EXPECT_EQ(props.keyLength, 40);
    // The record holds the plain directories. The part with NODE and the four digits is added by
    // the decoder.
    EXPECT_STREQ(props.indexDirectory, "/var/tvx/idx/NODE0003");
    EXPECT_STREQ(props.workDirectory, "/var/tvx/work/NODE0003");
    EXPECT_EQ(std::string(props.instancePath), hosttest::kitRoot() + "/" + hosttest::kInstance);
    EXPECT_STREQ(props.instanceName, hosttest::kInstance);
}

TEST_F(Extended, TheRecordOnPartitionZeroIsTheHostsPropertyString) {
    // The process number keeps test runs that share a database from registering the same name.
    const std::string name = "IXE" + std::to_string(::getpid());
    // The host gets the same directories and key length as the definition below, so two records
    // built independently can be compared byte for byte.
    const hosttest::KitRun reg = hosttest::kitSql("CALL XDQHOST.REGISTER_TEXT_INDEX('" + name +
                                                  "', '/var/tvx/idx', '/var/tvx/work', 20);\n");
    ASSERT_EQ(reg.exitCode, 0) << reg.errors;
    ASSERT_EQ(hostSetPartitionNumber(0), 0);
    const std::string host = hosttest::textProps(dbc_, name);
    // The row is removed before anything is compared, so a mismatch does not leave it behind.
    hosttest::admin("DELETE FROM xdqhost.text_indexes WHERE name = '" + name + "';");
    TvxError error;
    Ext ix(values(), true, *conn_, error);
    ix.setNodeInfo({0}, error);
    ix.MAXIMUMKEYLENGTH.setValue(20, error);
    ASSERT_EQ(ix.setIndexProperties(error), 0u) << describe(error);
    EXPECT_EQ(ix.properties(), host);
}

TEST_F(Extended, ReadAndNewDefinitionsWriteOnlyThroughTheirOwnWriter) {
    TvxError error;
    ASSERT_EQ(create(values(), error), 0u) << describe(error);
    Ext read("IX000001", *conn_, error);
    ASSERT_TRUE(holdsNoError(error)) << describe(error);
    // A definition read from the catalog already has its rows, so inserting it again is refused
    // with 103.
    EXPECT_EQ(read.insertEntries(*conn_, error), 1u);
    EXPECT_EQ(failureOf(error).code, 103);
    TvxError other;
    Ext fresh(values(), true, *conn_, other);
    // The reverse case: a new definition has no rows to update yet. It gets its own error object,
    // so the first refusal cannot satisfy this check.
    EXPECT_EQ(fresh.updateEntries(*conn_, other), 1u);
    EXPECT_EQ(failureOf(other).code, 103);
}

TEST_F(Extended, UpdateEntriesRewritesItsNineColumnsAndTheProperties) {
    TvxError error;
    ASSERT_EQ(create(values(), error), 0u) << describe(error);
    // A fixed time in the past makes it visible whether updateEntries touches this column. The
    // last query expects it unchanged.
    run("UPDATE XDQEXT.TTEXTINDEXES SET UPDATETIME = TIMESTAMP('2026-01-02-03.04.05')");
    Ext ix("IX000001", *conn_, error);
    ASSERT_TRUE(holdsNoError(error)) << describe(error);
    ixtest::setBytes(ix.INDEXDIRECTORY, "/new/idx");
    ixtest::setBytes(ix.WORKDIRECTORY, "/new/work");
    // This setter and the next ones work on a definition that was read because `create` stored
    // change tracking and cache columns with it.
    ASSERT_EQ(ix.setUpdateMinimum(9, error), 0u);
    ASSERT_EQ(ix.setCommitCount(7, error), 0u);
    ASSERT_EQ(ix.setMaximumCacheSize(64, error), 0u);
    ASSERT_EQ(ix.setCachePctFree(20, error), 0u);
    ASSERT_EQ(ix.setCacheDirectory("/new/cache", error), 0u);
    ix.setNodeInfo({2}, error);
    ASSERT_EQ(ix.updateEntries(*conn_, error), 0u) << describe(error);
    ASSERT_EQ(conn_->commit(error), 0u);
    // Besides the new values the query names columns that must stay as they were: the update time,
    // the log table and the cache option. All conditions must hold in the one row.
    EXPECT_EQ(
        count("SELECT COUNT(*) FROM XDQEXT.TTEXTINDEXES WHERE INDEXDIRECTORY = '/new/idx' AND "
              "WORKDIRECTORY = '/new/work' AND UPDATEMINIMUM = 9 AND COMMITCOUNT = 7 AND CACHEMAXIMUM = 64 "
              "AND CACHEFREE = 20 AND CACHEDIRECTORY = '/new/cache' AND UPDATEMODE = 0 "
              "AND UPDATETIME = TIMESTAMP('2026-01-02-03.04.05') AND LOGTABLENAME = 'LT' "
              "AND CACHEOPTION = 1"),
        1);
    // The update rebuilds the record from the new directories and the new partition. The four
    // digits at offset 3 now read 0002.
    EXPECT_EQ(storedProperties("IX000001"), ix.properties());
    EXPECT_EQ(ix.properties().substr(3, 4), "0002");
}

TEST_F(Extended, InsertEntriesLeavesTheUnitOfWorkToItsCaller) {
    // A table whose names hold double quotes goes into every statement as
    // a delimited identifier.
    run("CREATE TABLE {S}.\"Q\"\"T\" (\"K\"\"1\" INTEGER NOT NULL PRIMARY KEY, \"D\"\"C\" CLOB(1M))");
    TvxError error;
    // The values carry the bare names with one quote in them. Quoting is left to the library,
    // which gives the key column back as "K""1" with the quote doubled.
    Ext ix(values("Q\"T", "D\"C"), true, *conn_, error);
    ASSERT_TRUE(holdsNoError(error)) << describe(error);
    ix.setNodeInfo({0}, error);
    // No check is called first. The insert itself finds the key columns that the next line reads.
    ASSERT_EQ(ix.insertEntries(*conn_, error), 0u) << describe(error);
    EXPECT_EQ(ix.getKeyColumns(), "\"K\"\"1\"");
    // The row is visible inside the open transaction and gone after the rollback, so the insert
    // cannot have committed by itself.
    EXPECT_EQ(count("SELECT COUNT(*) FROM XDQEXT.TTEXTCOLUMNS"), 1);
    ASSERT_EQ(conn_->rollback(error), 0u);
    EXPECT_EQ(count("SELECT COUNT(*) FROM XDQEXT.TTEXTINDEXES"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM XDQEXT.TTEXTCOLUMNS"), 0);
}

TEST_F(Extended, ADroppedTableIs135WhenRead) {
    TvxError error;
    ASSERT_EQ(create(values(), error), 0u) << describe(error);
    // The table itself stays. The definition names the alias, so reading fails although the
    // documents are still there, and the error reports the alias.
    run("DROP ALIAS {S}.DOCALIAS");
    Ext ix("IX000001", *conn_, error);
    EXPECT_EQ(failureOf(error), (Failure{135, {schema_, "DOCALIAS"}}));
}

TEST_F(Extended, AFailedColumnsRowStopsBeforeTheReplicationRow) {
    TvxError error;
    Injection injection;
    injection.table().SQLPrepare = &Prepared::prepare;
    Prepared::clear();
    // The changed name makes the second insert go to a table that does not exist, while the first
    // insert runs as usual.
    Prepared::changes = {{"INSERT INTO XDQEXT.\"TTEXTCOLUMNS\"", "INSERT INTO XDQEXT.\"TTEXTCOLUMNSX\""}};
    Ext ix(values(), true, *conn_, error);
    // This makes a replication row due. Otherwise its absence below would prove nothing.
    ix.ivRemoteSource = true;
    EXPECT_EQ(ix.insertEntries(*conn_, error), 1u);
    // The first row is still there: a failed insertEntries does not undo what it has done and
    // leaves the rollback to its caller.
    EXPECT_EQ(count("SELECT COUNT(*) FROM XDQEXT.TTEXTINDEXES"), 1);
    bool replication = false;
    // The kit's prepare function collects the statement texts, so a replication insert that was
    // merely prepared would show up too.
    for (const std::string& text : Prepared::texts)
        replication |= text.find("TTEXTREPLICATION") != std::string::npos;
    EXPECT_FALSE(replication);
    TvxError rollback;
    conn_->rollback(rollback);
}

TEST_F(Extended, KeysOfViewsAndTheirLimits) {
    std::string columns, view;
    // The view gets 63 numbered columns, one more than the 62 a key may have.
    for (int i = 1; i <= 63; ++i) {
        columns += (i > 1 ? "," : "") + std::string("\"K") + std::to_string(i) + "\"";
        view += ", ID1 + " + std::to_string(i) + " AS K" + std::to_string(i);
    }
    run("CREATE VIEW {S}.V63 AS SELECT DOC" + view + " FROM {S}.DOCS");
    // The column names state the key length, which is two more than the declared one: 4094 + 2 =
    // 4096 still fits, and 4095 + 2 = 4097 does not.
    run("CREATE VIEW {S}.VLONG AS SELECT DOC, CAST(TITLE AS VARCHAR(4094)) AS K4096, "
        "CAST(TITLE AS VARCHAR(4095)) AS K4097 FROM {S}.DOCS");
    auto firstKeys = [&](int n) {
        std::string text;
        for (int i = 1; i <= n; ++i)
            text += (i > 1 ? "," : "") + std::string("\"K") + std::to_string(i) + "\"";
        return text;
    };
    // The cache of a CLOB is refused, so the cache is a key column.
    auto keys = [&](const std::string& k, int n) {
        // The text and the count are captured by value, because the returned function runs after
        // this call has ended. With a count of 0 no key is set at all.
        return [k, n](Ext& ix, TvxError& e) {
            ix.setCacheColumns("\"K1\"", 1, e);
            if (n > 0) ix.setViewKeyColumns(k, n, e);
        };
    };
    // 3 shows the plain numbering, 10 the change to two digits and 62 the largest key that is
    // accepted.
    for (int n : {3, 10, 62}) {
        TvxError error;
        Ext ix(values("V63"), true, *conn_, error);
        keys(firstKeys(n), n)(ix, error);
        ASSERT_EQ(ix.checkAndFinalize(*conn_, error), 0u) << n << ": " << describe(error);
        EXPECT_EQ(ix.getKeyDescription().getNumberOfColumns(), static_cast<size_t>(n));
        if (n == 3) {
            EXPECT_EQ(ix.getPartitioningKeyNames(), "PK01,PK02,PK03");
        }
        if (n == 10) {
            // The last nine characters are two names of four and one comma. They show that 10
            // follows 09 without a third digit.
            EXPECT_EQ(ix.getPartitioningKeyNames().substr(ix.getPartitioningKeyNames().size() - 9),
                      "PK09,PK10");
        }
    }
    TvxError error;
    // The error carries both the count given and the limit, 63 and 62.
    EXPECT_EQ(check(values("V63"), error, keys(firstKeys(63), 63)), 1u);
    EXPECT_EQ(failureOf(error), (Failure{109, {schema_, "V63", "63", "62"}}));
    TvxError none;
    // A table brings its primary key along, but a view has none, so leaving the key out is an
    // error of its own.
    EXPECT_EQ(check(values("V63"), none, keys("", 0)), 1u);
    EXPECT_EQ(failureOf(none), (Failure{207, {schema_, "V63"}}));

    auto longKey = [](const char* k) {
        return [k](Ext& ix, TvxError& e) {
            // The cache column stays the same in both runs, so the key alone decides between 4096
            // and 4097.
            ix.setCacheColumns("\"K4096\"", 1, e);
            ix.setViewKeyColumns(k, 1, e);
        };
    };
    TvxError fits;
    Ext ix(values("VLONG"), true, *conn_, fits);
    longKey("\"K4096\"")(ix, fits);
    EXPECT_EQ(ix.checkAndFinalize(*conn_, fits), 0u) << describe(fits);
    EXPECT_EQ(ix.getMaximumKeyLength(), 4096);
    TvxError tooLong;
    EXPECT_EQ(check(values("VLONG"), tooLong, longKey("\"K4097\"")), 1u);
    EXPECT_EQ(failureOf(tooLong), (Failure{110, {schema_, "VLONG"}}));
}

TEST_F(Extended, ExpressionsAreProvedOnTheirOwnAndTogether) {
    run("CREATE FUNCTION {S}.FTXT (I INTEGER) RETURNS VARCHAR(20) LANGUAGE SQL READS SQL DATA "
        "RETURN CHAR(I)");
    auto settings = [](const std::string& cache, const std::string& attributes, const std::string& sort) {
        return [=](Ext& ix, TvxError& e) {
            // A sort order alone still sets the cache, with an empty text. That is how the second
            // case reaches the check of an empty cache.
            if (!cache.empty() || !sort.empty()) ix.setCacheColumns(cache, 1, e);
            if (!attributes.empty()) ix.setAttributes(attributes, 1, e);
            if (!sort.empty()) ix.setInitialSortOrder(sort, 1, e);
        };
    };
    struct Case {
        const char* what;
        std::string cache, attributes, sort;
        int code;
    };
    // The code tells which text was refused: 205 the cache, 206 the attributes, 208 the sort
    // order. 256 is for texts that pass alone and fail together: COUNT(*) is a valid select list
    // by itself, but not next to plain columns without a GROUP BY.
    const std::vector<Case> cases = {
        {"all valid", "\"TITLE\"", "\"PRICE\"", "\"TITLE\" DESC", 0},
        {"an empty cache text", "", "", "\"TITLE\"", 205},
        {"an unknown cache column", "\"NONE\"", "", "", 205},
        {"a subquery in the cache", "(SELECT MAX(ID1) FROM SYSIBM.SYSDUMMY1) AS M", "", "", 205},
        {"a second statement in the cache", "\"TITLE\"; DROP TABLE X", "", "", 205},
        {"an attribute of no number", "", "\"NONE\"", "", 206},
        {"a comment in the attributes", "", "\"PRICE\" -- x", "", 206},
        {"an invalid sort order", "\"TITLE\"", "", "\"NONE\"", 208},
        {"valid alone, not together", "COUNT(*) AS N", "", "", 256},
    };
    for (const Case& c : cases) {
        TvxError error;
        const unsigned rc = check(values(), error, settings(c.cache, c.attributes, c.sort));
        if (c.code == 0) {
            EXPECT_EQ(rc, 0u) << c.what << ": " << describe(error);
        } else {
            EXPECT_EQ(rc, 1u) << c.what;
            EXPECT_EQ(failureOf(error).code, c.code) << c.what << ": " << describe(error);
        }
    }
    // Semicolons inside double or single quotes are part of a name or a text and do no harm. A
    // comment or a quote that is never closed could swallow the rest of the statement it is put
    // into.
    EXPECT_TRUE(TvxTextIndexExtendedInformation::isPlainExpression("\"A;B\" || ';' || UPPER(\"C\")"));
    EXPECT_FALSE(TvxTextIndexExtendedInformation::isPlainExpression("\"A\" /* x */"));
    EXPECT_FALSE(TvxTextIndexExtendedInformation::isPlainExpression("'open"));

    // A column function's result decides the text column's type.
    TvxError direct;
    // ID1 is an INTEGER and cannot be indexed as it stands. With FTXT in front of it the result is
    // a VARCHAR, and the same column is accepted.
    EXPECT_EQ(check(values("DOCS", "ID1"), direct, [](Ext&, TvxError&) {}), 1u);
    EXPECT_EQ(failureOf(direct).code, 194);
    TvxError function;
    Ext ix(values("DOCS", "ID1"), true, *conn_, function);
    ASSERT_EQ(ix.setColumnFunction(schema_, "FTXT", function), 0u);
    EXPECT_EQ(ix.checkAndFinalize(*conn_, function), 0u) << describe(function);
    EXPECT_EQ(ix.getTextColumnDescription().ivTypeDefinition.substr(0, 7), "VARCHAR");
}

TEST_F(Extended, XmlFormatsAndCodePages) {
    auto nothing = [](Ext&, TvxError&) {};
    NewIndex xml = values("DOCS", "XDOC");
    xml.ccsid = 1208;
    TvxError named;
    // `values` names the text format, which an XML column refuses when the format counts as given
    // by the user.
    EXPECT_EQ(check(xml, named, nothing, true), 1u);
    EXPECT_EQ(failureOf(named).code, 291);
    {
        TvxError error;
        // The same numbers with the format not counted as given: the preset text format is
        // replaced by kXml.
        Ext ix(xml, false, *conn_, error);
        EXPECT_EQ(ix.checkAndFinalize(*conn_, error), 0u) << describe(error);
        EXPECT_EQ(ix.getFormat(), kXml);
        EXPECT_EQ(ix.getCCSID(), 1208);
    }
    {
        // A failed check leaves CCSID 1208 all the same.
        xml.ccsid = 819;
        Ext::codePage = 37;
        TvxError error;
        Ext ix(xml, false, *conn_, error);
        EXPECT_EQ(ix.checkAndFinalize(*conn_, error), 1u);
        // The error reports the CCSID that was asked for, 819, although the definition already
        // holds 1208 when the call returns.
        EXPECT_EQ(failureOf(error), (Failure{295, {"819"}}));
        EXPECT_EQ(ix.getCCSID(), 1208);
    }
    struct Case {
        const char* what;
        std::string column;
        bool function;
        int ccsid;
        int code;
    };
    Ext::codePage = 1208;
    const std::vector<Case> cases = {
        {"XML in 1208 skips the lookup", "XDOC", false, 1208, 0},
        {"a BLOB skips it", "BDOC", false, 37, 0},
        {"a column function skips it", "DOC", true, 37, 0},
        {"a CLOB of another CCSID", "DOC", false, 37, 295},
        {"a CLOB of the database's", "DOC", false, 1208, 0},
    };
    run("CREATE FUNCTION {S}.FCLOB (D CLOB(1M)) RETURNS CLOB(1M) LANGUAGE SQL READS SQL DATA RETURN D");
    for (const Case& c : cases) {
        NewIndex v = values("DOCS", c.column);
        v.ccsid = c.ccsid;
        v.format = c.column == "XDOC" ? kXml : kText;
        // Each case runs a second time with a failing lookup. A case that skips the lookup must
        // still succeed then, which proves that it was never made.
        for (bool fails : {false, true}) {
            Ext::lookupFails = fails;
            TvxError error;
            const unsigned rc = check(v, error, [&](Ext& ix, TvxError& e) {
                if (c.function) ix.setColumnFunction(schema_, "FCLOB", e);
            });
            // Only a check that is made can meet the failing lookup.
            const bool made = c.code != 0 || (c.column == "DOC" && !c.function);
            // When the lookup is made and fails, 244 comes before any comparison. The CLOB in 37
            // thus changes from 295 to 244 and the CLOB in 1208 from 0 to 244, while the BLOB
            // stays at 0.
            const int code = fails && made ? 244 : c.code;
            EXPECT_EQ(rc, code == 0 ? 0u : 1u) << c.what << (fails ? " (lookup fails)" : "");
            if (code != 0) {
                EXPECT_EQ(failureOf(error).code, code) << c.what;
            }
        }
    }
    Ext::lookupFails = false;

    // The graphic types in a code page of two-byte text, no other type.
    TvxError error;
    // The definitions are checked once in 1208 and kept. The question below is then asked again
    // under other code pages, so the answer has to come from the current page and the stored
    // column type.
    std::vector<std::unique_ptr<Ext>> graphic, other;
    for (const auto& [column, isGraphic] : std::vector<std::pair<const char*, bool>>{
             {"GDOC", true}, {"DDOC", true}, {"DOC", false}, {"TITLE", false}}) {
        NewIndex v = values("DOCS", column);
        v.ccsid = 1208;
        Ext::codePage = 1208;
        auto ix = std::make_unique<Ext>(v, true, *conn_, error);
        ASSERT_EQ(ix->checkAndFinalize(*conn_, error), 0u) << column << ": " << describe(error);
        (isGraphic ? graphic : other).push_back(std::move(ix));
    }
    ASSERT_EQ(graphic.size(), 2u);
    for (const auto& [page, ucs2] :
         std::vector<std::pair<uint32_t, bool>>{{1208, true}, {954, true}, {964, true}, {819, false}}) {
        Ext::codePage = page;
        for (const auto* list : {&graphic, &other}) {
            for (const auto& ix : *list) {
                // For the graphic columns the flag starts with the opposite of the expected
                // answer, so a call that leaves it unset is noticed.
                bool answer = !ucs2;
                EXPECT_EQ(ix->isTextUCS2Type(*conn_, answer, error), 0u);
                EXPECT_EQ(answer, list == &graphic && ucs2) << page << " " << ix->getColumnName();
            }
        }
    }
    Ext::lookupFails = true;
    // Starting with true shows that a failed lookup also sets the answer, to false, and does not
    // just return 1.
    bool answer = true;
    EXPECT_EQ(graphic.front()->isTextUCS2Type(*conn_, answer, error), 1u);
    EXPECT_FALSE(answer);
}

}  // namespace
