// LOB locators on the kit's database: new locators and their LOB values,
// the length and the whole or partial reads of CLOB, BLOB and DBCLOB
// values, the states and their reset by the connection, freeing each row's
// locator under a held cursor, and what the host refuses.
#include <climits>

#include "tests/lib/util/cli/tvxcli_kit.h"

namespace {

using namespace utiltest;

// What the locator base keeps, for any locator.
struct LocatorFields : TvxCLILobLocator {
    // Naming the member through the derived class gives access to it, yet the resulting member
    // pointer belongs to the base class. It can therefore be applied to a locator of any kind
    // without a cast.
    static int32_t lobLength(const TvxCLILobLocator& l) { return l.*&LocatorFields::ivLobLength; }
    static int32_t position(const TvxCLILobLocator& l) { return l.*&LocatorFields::ivPosition; }
    static int16_t dataCType(const TvxCLILobLocator& l) { return l.*&LocatorFields::ivDataCType; }
    // The buffer holds the locator as a 4-byte integer. Copying the bytes avoids assumptions about
    // the alignment and type of the buffer.
    static int32_t locator(const TvxCLILobLocator& l) {
        int32_t value = 0;
        std::memcpy(&value, Fields::buffer(l), sizeof value);
        return value;
    }
};

// A locator class that counts the replacements of its LOB value.
template <class Locator>
struct Counted : Locator {
    using Locator::Locator;
    // The reading methods of the layer reach this override by virtual dispatch. A value created
    // while the base constructor runs is not counted, since the override is not in effect then.
    unsigned createNewLob(int32_t size, TvxError& error) override {
        ++replacements;
        return Locator::createNewLob(size, error);
    }
    // The pointer is cleared along with the object, so that getLobValue answers null afterwards
    // and not an address that is no longer valid.
    void dropLobValue() {
        delete this->ivLobValue;
        this->ivLobValue = nullptr;
    }
    int replacements = 0;
};

// The substring requests the layer makes.
struct Request {
    // The start counts from 1, and both numbers are in units of the target type: bytes for CLOB
    // and BLOB, two-byte characters for DBCLOB.
    SQLUINTEGER from, length;
    SQLSMALLINT target;
    bool operator==(const Request&) const = default;
};

// The function table takes plain function pointers, so the replacement cannot capture anything and
// has to record into a static list. That list outlives a test, which is why install empties it
// first. Each request is noted and then passed on, so the data read is still the host's.
struct Requests {
    static inline std::vector<Request> seen;
    static void install(Injection& injection) {
        seen.clear();
        injection.table().SQLGetSubString = [](SQLHSTMT h, SQLSMALLINT type, SQLINTEGER locator,
                                               SQLUINTEGER from, SQLUINTEGER length, SQLSMALLINT target,
                                               SQLPOINTER value, SQLINTEGER valueMax, SQLINTEGER* returned,
                                               SQLINTEGER* indicator) -> SQLRETURN {
            seen.push_back({from, length, target});
            return Injection::real().SQLGetSubString(h, type, locator, from, length, target, value, valueMax,
                                                     returned, indicator);
        };
    }
};

// A cycle of 26 does not line up with parts of 100: the parts of a 250 letter text start with a, w
// and s, so a part read from the wrong position shows up in the comparison.
std::string letters(size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) s.push_back(static_cast<char>('a' + i % 26));
    return s;
}

// A negative length means null, which keeps a null LOB apart from an empty one with length 0. For
// a DBCLOB the result holds the raw bytes, two for each character.
std::string lobText(const TvxCLILobLocator& l) {
    void* data = nullptr;
    int length = 0;
    l.getLobRawValue(&data, &length);
    return length < 0 ? "<null>" : std::string(static_cast<const char*>(data), static_cast<size_t>(length));
}

const char16_t kGreeting[] = u"Grüße Welt";  // 10 characters

// Rows of L: 1 a CLOB of 250 letters, a DBCLOB of 10 characters and a BLOB
// of 4 bytes; 2 and 3 CLOBs of 40000 and 32768 bytes; 4 three empty LOBs.
class Locators : public UtilDb {
protected:
    void SetUp() override {
        UtilDb::SetUp();
        if (HasFatalFailure()) return;
        run("CREATE TABLE {S}.L (K INTEGER, C CLOB(100K), D DBCLOB(1K), B BLOB(1K))");
        // Row 1 stays far below the 32768 units a new LOB value holds, so reading it never calls
        // for a larger value.
        run("INSERT INTO {S}.L VALUES (1, '" + letters(250) + "', 'Grüße Welt', X'000102FF')");
        run("INSERT INTO {S}.L VALUES (4, '', '', X'')");
        // The long texts are generated by the server with repeat, which spares literals of that
        // size. D and B are not named here and stay null in rows 2 and 3. The sizes 40000 and
        // 32768 lie above and exactly at the capacity of a new LOB value.
        ASSERT_TRUE(hosttest::admin("INSERT INTO " + pg_ +
                                    ".l (k, c) VALUES (2, repeat('x', 40000)), (3, repeat('y', 32768));"));
    }

    // The row's three LOBs as locators, fetched.
    struct Row {
        // The select is declared last and is therefore destroyed first, before the locators whose
        // buffers are bound to it.
        std::unique_ptr<Counted<TvxCLIClobLocator>> clob;
        std::unique_ptr<Counted<TvxCLIDbclobLocator>> dbclob;
        std::unique_ptr<Counted<TvxCLIBlobLocator>> blob;
        std::unique_ptr<TvxCLISelectRowFetch> select;
    };
    void fetchRow(int key, Row& row) {
        TvxError error;
        row.clob = std::make_unique<Counted<TvxCLIClobLocator>>(*conn_, error);
        row.dbclob = std::make_unique<Counted<TvxCLIDbclobLocator>>(*conn_, error);
        row.blob = std::make_unique<Counted<TvxCLIBlobLocator>>(*conn_, error);
        row.select = std::make_unique<TvxCLISelectRowFetch>(
            *conn_, sqlIn("SELECT C, D, B FROM {S}.L WHERE K = " + std::to_string(key)), error);
        ASSERT_TRUE(holdsNoError(error)) << describe(error);
        bool end = true;
        // The binding order has to follow the select list C, D, B, since no column numbers are
        // passed. A row that is not found leaves end true and fails the check below.
        ASSERT_TRUE(row.clob->bindOutputColumn(row.select.get(), error) == 0 &&
                    row.dbclob->bindOutputColumn(row.select.get(), error) == 0 &&
                    row.blob->bindOutputColumn(row.select.get(), error) == 0 &&
                    row.select->execute(error) == 0 && row.select->fetch(&end, error) == 0)
            << describe(error);
        ASSERT_FALSE(end);
    }
};

struct NewLocator {
    const char* name;
    // Returns a new object that the caller has to own; the test puts it straight into a
    // unique_ptr.
    std::function<TvxCLILobLocator*(TvxCLIConnection&, TvxError&)> make;
    int16_t locatorType, dataCType, lobSQLType, lobCType;
    int32_t lobBufferLength;
};

TEST_F(Locators, ANewLocatorIsNullInStateOneWithALobValueOf32768) {
    using C = TvxCLIConnection;
    using E = TvxError;
    // The buffer has room for one unit more than the column size: 32768 + 1 = 32769 bytes for CLOB
    // and BLOB, and (32768 + 1) * 2 = 65538 bytes for the two-byte characters of a DBCLOB.
    const NewLocator cases[] = {
        {"Clob", [](C& c, E& e) { return new TvxCLIClobLocator(c, e); }, 41, 1, -99, 1, 32769},
        {"Blob", [](C& c, E& e) { return new TvxCLIBlobLocator(c, e); }, 31, -2, -98, -2, 32769},
        {"Dbclob", [](C& c, E& e) { return new TvxCLIDbclobLocator(c, e); }, -351, -350, -350, -350, 65538},
    };
    std::vector<std::unique_ptr<TvxCLILobLocator>> made;
    for (const NewLocator& c : cases) {
        SCOPED_TRACE(c.name);
        TvxError error;
        made.emplace_back(c.make(*conn_, error));
        const TvxCLILobLocator& l = *made.back();
        ASSERT_TRUE(holdsNoError(error)) << describe(error);
        EXPECT_TRUE(l.isNull());
        EXPECT_TRUE(l.isLocator());
        EXPECT_FALSE(l.isXML());
        EXPECT_EQ(l.ivState, 1);
        EXPECT_EQ(Fields::bufferLength(l), 4);
        EXPECT_EQ(Fields::cType(l), c.locatorType);
        EXPECT_EQ(Fields::sqlType(l), c.locatorType);
        EXPECT_EQ(Fields::columnSize(l), 0u);
        EXPECT_EQ(LocatorFields::dataCType(l), c.dataCType);
        const TvxCLIDataType* lob = l.getLobValue();
        ASSERT_NE(lob, nullptr);
        EXPECT_TRUE(lob->isNull());
        EXPECT_EQ(Fields::sqlType(*lob), c.lobSQLType);
        EXPECT_EQ(Fields::cType(*lob), c.lobCType);
        EXPECT_EQ(Fields::columnSize(*lob), 32768u);
        EXPECT_EQ(Fields::bufferLength(*lob), c.lobBufferLength);
        void* data = nullptr;
        int length = 0;
        // For a null LOB value the pointer still leads to the buffer; only the length -1 says that
        // there is no data. Callers have to test the length and not the pointer.
        l.getLobRawValue(&data, &length);
        EXPECT_EQ(data, Fields::buffer(*lob));
        EXPECT_EQ(length, -1);
    }
    // Registered in order; a destroyed locator is forgotten, so that the
    // commit after it touches only the others.
    EXPECT_EQ(conn_->lobLocators(),
              (std::vector<TvxCLILobLocator*>{made[0].get(), made[1].get(), made[2].get()}));
    // This destroys the BLOB locator, and the DBCLOB locator moves up to index 1, so the expected
    // list below names the CLOB and the DBCLOB.
    made.erase(made.begin() + 1);
    EXPECT_EQ(conn_->lobLocators(), (std::vector<TvxCLILobLocator*>{made[0].get(), made[1].get()}));
    TvxError error;
    EXPECT_EQ(conn_->commit(error), 0u) << describe(error);
}

TEST_F(Locators, ALocatorWhoseFreeStatementFailsIsNotRegistered) {
    Injection injection;
    // Only the statement with exactly this text fails; other statements are prepared as usual, so
    // the error comes from the locator's own free statement.
    injection.table().SQLPrepare = [](SQLHSTMT h, SQLCHAR* text, SQLINTEGER length) -> SQLRETURN {
        if (std::string(reinterpret_cast<const char*>(text)) == "FREE LOCATOR ?") return SQL_ERROR;
        return Injection::real().SQLPrepare(h, text, length);
    };
    TvxError error;
    TvxCLIClobLocator clob(*conn_, error);
    EXPECT_FALSE(holdsNoError(error));
    // The list stays empty although the object itself exists, so a later commit or rollback does
    // not reach a locator that could not be set up.
    EXPECT_TRUE(conn_->lobLocators().empty());
    ASSERT_NE(clob.getLobValue(), nullptr);  // made whatever came before
    EXPECT_EQ(Fields::columnSize(*clob.getLobValue()), 32768u);
}

TEST_F(Locators, EachKindIsReadWholeInItsOwnUnits) {
    Row row;
    fetchRow(1, row);
    Injection injection;
    // Installed after the row is fetched, so the list holds only what the reading methods ask for.
    Requests::install(injection);
    TvxError error;
    struct Case {
        TvxCLILobLocator* locator;
        int32_t length;  // bytes
        Request request;
        std::string data;
    };
    // The DBCLOB shows the two units side by side: its length is kept as 20 bytes, while the
    // request asks for 10 characters. A request made with the byte length would ask for twice what
    // is there.
    const Case cases[] = {
        {row.clob.get(), 250, {1, 250, SQL_C_CHAR}, letters(250)},
        {row.dbclob.get(),
         20,
         {1, 10, SQL_C_DBCHAR},
         std::string(reinterpret_cast<const char*>(kGreeting), 20)},
        {row.blob.get(), 4, {1, 4, SQL_C_BINARY}, std::string("\x00\x01\x02\xff", 4)},
    };
    for (const Case& c : cases) {
        Requests::seen.clear();
        TvxCLILobLocator& l = *c.locator;
        EXPECT_FALSE(l.isNull());
        // The calls have to come in this order: determineLobLength takes the state from 1 to 2,
        // and getData needs the length it stores and moves on to 4. The whole value comes back
        // with a single request.
        ASSERT_EQ(l.determineLobLength(error), 0u) << describe(error);
        EXPECT_EQ(LocatorFields::lobLength(l), c.length);
        EXPECT_EQ(l.ivState, 2);
        ASSERT_EQ(l.getData(error), 0u) << describe(error);
        EXPECT_EQ(Requests::seen, std::vector<Request>{c.request});
        EXPECT_EQ(l.ivState, 4);
        EXPECT_EQ(LocatorFields::lobLength(l), c.length);
        EXPECT_EQ(lobText(l), c.data);
    }
    EXPECT_EQ(row.clob->replacements + row.dbclob->replacements + row.blob->replacements, 0);
}

TEST_F(Locators, OnlyALobLargerThanItsValueGetsANewValueOfItsSize) {
    TvxError error;
    Row large, exact;
    fetchRow(2, large);
    ASSERT_EQ(large.clob->determineLobLength(error), 0u) << describe(error);
    ASSERT_EQ(large.clob->getData(error), 0u) << describe(error);
    EXPECT_EQ(large.clob->replacements, 1);
    // Fetched only after getData, because the replacement deletes or abandons the earlier value
    // object and a pointer taken before would no longer be the current one.
    const TvxCLIDataType& grown = *large.clob->getLobValue();
    EXPECT_EQ(Fields::columnSize(grown), 40000u);
    EXPECT_EQ(Fields::bufferLength(grown), 40001);
    EXPECT_EQ(lobText(*large.clob), std::string(40000, 'x'));

    fetchRow(3, exact);
    // 32768 characters just fit, so the same object and the same buffer have to be found
    // afterwards. This pins the limit: a new value is made for a larger LOB only, not for one of
    // equal size.
    const TvxCLIDataType* before = exact.clob->getLobValue();
    const unsigned char* buffer = Fields::buffer(*before);
    ASSERT_EQ(exact.clob->determineLobLength(error), 0u) << describe(error);
    ASSERT_EQ(exact.clob->getData(error), 0u) << describe(error);
    EXPECT_EQ(exact.clob->replacements, 0);
    EXPECT_EQ(exact.clob->getLobValue(), before);
    EXPECT_EQ(Fields::buffer(*before), buffer);
    EXPECT_EQ(lobText(*exact.clob), std::string(32768, 'y'));
}

TEST_F(Locators, PartsAreReadFromEachNextPositionAndTheEndNeedsNoRequest) {
    Row row, empty;
    fetchRow(1, row);
    fetchRow(4, empty);
    Injection injection;
    Requests::install(injection);
    TvxError error;
    TvxCLILobLocator& clob = *row.clob;
    ASSERT_EQ(clob.determineLobLength(error), 0u) << describe(error);
    const std::string all = letters(250);
    std::vector<std::string> parts;
    bool end = true;
    // The third request again asks for 100 although 50 letters are left, and comes back with those
    // 50. End is not reported together with the last data; it takes a further call, which sends no
    // request and sets state 4. A reading loop can therefore use the part whenever end is false.
    for (int call = 0; call < 3; ++call) {
        ASSERT_EQ(clob.getNextDataPart(&end, 100, error), 0u) << describe(error);
        ASSERT_FALSE(end);
        EXPECT_EQ(clob.ivState, 3);
        parts.push_back(lobText(clob));
    }
    EXPECT_EQ(parts, (std::vector<std::string>{all.substr(0, 100), all.substr(100, 100), all.substr(200)}));
    ASSERT_EQ(clob.getNextDataPart(&end, 100, error), 0u) << describe(error);
    EXPECT_TRUE(end);
    EXPECT_EQ(clob.ivState, 4);
    EXPECT_EQ(Requests::seen,
              (std::vector<Request>{{1, 100, SQL_C_CHAR}, {101, 100, SQL_C_CHAR}, {201, 100, SQL_C_CHAR}}));

    // A DBCLOB's positions count characters against its length in bytes.
    Requests::seen.clear();
    TvxCLILobLocator& dbclob = *row.dbclob;
    ASSERT_EQ(dbclob.determineLobLength(error), 0u) << describe(error);
    std::u16string read;
    // Ten characters in parts of four arrive as 4, 4 and 2, from positions 1, 5 and 9. The end has
    // to be found by comparing like units: position 11 in characters is past the end, though 11 is
    // still below the length of 20 bytes.
    while (dbclob.getNextDataPart(&end, 4, error) == 0 && !end) {
        const std::string bytes = lobText(dbclob);
        read.append(reinterpret_cast<const char16_t*>(bytes.data()), bytes.size() / 2);
    }
    EXPECT_TRUE(holdsNoError(error)) << describe(error);
    EXPECT_EQ(read, kGreeting);
    EXPECT_EQ(Requests::seen,
              (std::vector<Request>{{1, 4, SQL_C_DBCHAR}, {5, 4, SQL_C_DBCHAR}, {9, 4, SQL_C_DBCHAR}}));

    // The first part of an empty LOB is a part of length 0.
    Requests::seen.clear();
    // An empty LOB still costs one request, which yields length 0 with end false; only the second
    // call reports the end. A caller thus receives an empty part and can tell an empty LOB from
    // one it has already read to the end.
    ASSERT_EQ(empty.clob->determineLobLength(error), 0u) << describe(error);
    EXPECT_EQ(LocatorFields::lobLength(*empty.clob), 0);
    ASSERT_EQ(empty.clob->getNextDataPart(&end, 100, error), 0u) << describe(error);
    EXPECT_FALSE(end);
    EXPECT_EQ(lobText(*empty.clob), "");
    ASSERT_EQ(empty.clob->getNextDataPart(&end, 100, error), 0u) << describe(error);
    EXPECT_TRUE(end);
    EXPECT_EQ(Requests::seen, (std::vector<Request>{{1, 100, SQL_C_CHAR}}));
}

TEST_F(Locators, AnOperationInTheWrongStateIsRefusedWithTheStateAsTraceDatum) {
    Row row;
    fetchRow(1, row);
    TvxCLILobLocator& l = *row.clob;
    struct Case {
        const char* name;
        int32_t state;
        std::function<unsigned(TvxError&)> call;
    };
    bool end = false;
    // The cases share one locator and build on each other, so their order matters: the first two
    // find it in state 1, the third after the length was determined, the fourth after a first part
    // was read.
    const Case cases[] = {
        {"getData before the length", 1, [&](TvxError& e) { return l.getData(e); }},
        {"a part before the length", 1, [&](TvxError& e) { return l.getNextDataPart(&end, 10, e); }},
        {"a second length", 2, [&](TvxError& e) { return l.determineLobLength(e); }},
        {"getData while reading parts", 3, [&](TvxError& e) { return l.getData(e); }},
    };
    TvxError setUp;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.state == 2) {
            ASSERT_EQ(l.determineLobLength(setUp), 0u) << describe(setUp);
        } else if (c.state == 3) {
            ASSERT_EQ(l.getNextDataPart(&end, 10, setUp), 0u) << describe(setUp);
        }
        ASSERT_EQ(l.ivState, c.state);
        TvxError error;
        EXPECT_EQ(c.call(error), 1u);
        EXPECT_EQ(failureOf(error).code, 103);
        ASSERT_NE(error.currentEntry().traceFirst, nullptr);
        EXPECT_STREQ(error.currentEntry().traceFirst->text, std::to_string(c.state).c_str());
        // A refusal does not move the state, so the next case starts from where the setup left the
        // locator.
        EXPECT_EQ(l.ivState, c.state);
    }
}

TEST_F(Locators, CommitAndRollbackPutEveryLocatorBackToStateOne) {
    Row row;
    fetchRow(1, row);
    TvxError error;
    // The CLOB is brought to state 4 and the BLOB to state 2, so the commit is shown to reset a
    // finished locator as well as one that has only its length.
    ASSERT_EQ(row.clob->determineLobLength(error), 0u);
    ASSERT_EQ(row.clob->getData(error), 0u);
    ASSERT_EQ(row.blob->determineLobLength(error), 0u) << describe(error);
    ASSERT_EQ(conn_->commit(error), 0u) << describe(error);
    EXPECT_EQ(row.clob->ivState, 1);
    EXPECT_EQ(row.blob->ivState, 1);

    // The row is fetched again because the earlier locators were put back by the commit; the
    // rollback is then tried on a locator that has left state 1.
    fetchRow(1, row);
    ASSERT_EQ(row.dbclob->determineLobLength(error), 0u) << describe(error);
    ASSERT_EQ(conn_->rollback(error), 0u) << describe(error);
    EXPECT_EQ(row.dbclob->ivState, 1);
}

// What the host says of a failing request stays in the error object, and
// the locator stays where it was: a second try reads the same part.
TEST_F(Locators, AFailedRequestLeavesTheStateAsItWas) {
    Row row;
    fetchRow(1, row);
    TvxError error;
    TvxCLILobLocator& l = *row.clob;
    ASSERT_EQ(l.determineLobLength(error), 0u) << describe(error);
    bool end = false;
    ASSERT_EQ(l.getNextDataPart(&end, 100, error), 0u) << describe(error);
    // Frees the locator on the host while the object keeps its state and position. Every later
    // request about it then fails there with SQLSTATE 0F001, which provides a genuine host error
    // without any injection.
    ASSERT_EQ(l.ivFreeLocatorStmt.execute(error), 0u) << describe(error);
    struct Case {
        const char* name;
        int32_t state;
        std::function<unsigned(TvxError&)> call;
    };
    const Case cases[] = {
        {"next part", 3, [&](TvxError& e) { return l.getNextDataPart(&end, 100, e); }},
        {"length", 1, [&](TvxError& e) { return l.determineLobLength(e); }},
        {"whole", 2, [&](TvxError& e) { return l.getData(e); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The state is set by hand so that each method passes its own state check and gets as far
        // as the host; otherwise the call would be refused before any request.
        l.ivState = c.state;
        const int32_t position = LocatorFields::position(l);
        TvxError failed;
        EXPECT_EQ(c.call(failed), 1u);
        EXPECT_EQ(failed.currentEntry().kind, TVX_ERROR_XDQ);
        EXPECT_STREQ(reinterpret_cast<const char*>(failed.XDQCLISQLState()), "0F001");
        EXPECT_EQ(l.ivState, c.state);
        EXPECT_EQ(LocatorFields::position(l), position);
    }
}

// A DBCLOB's characters double to bytes in 64 bits: the largest DBCLOB the
// host keeps fits the 32-bit length, one character more is refused before
// it is read.
// The characters the injected length request answers.
SQLINTEGER gAnsweredCharacters = 0;

TEST_F(Locators, ADbclobLengthDoublesWithoutOverflow) {
    Injection injection;
    // Answers the length without asking the host, so no LOB of a gigabyte is needed. The answer
    // comes from a namespace variable because a function pointer cannot carry a capture.
    injection.table().SQLGetLength = [](SQLHSTMT, SQLSMALLINT, SQLINTEGER, SQLINTEGER* length,
                                        SQLINTEGER* indicator) -> SQLRETURN {
        *length = gAnsweredCharacters;
        *indicator = 0;
        return SQL_SUCCESS;
    };
    struct Case {
        SQLINTEGER characters;
        unsigned rc;
        int32_t bytes;  // ivLobLength afterwards
        int32_t state;
    };
    // 1073741823 characters are 2147483646 bytes, just below the 32-bit limit of 2147483647. One
    // character more gives 2147483648, which no longer fits, and INT32_MAX doubled in 32 bits
    // would wrap to a negative length. In the refused cases the length stays 0 and the state stays
    // 1, so no read can follow.
    for (const Case& c :
         {Case{1073741823, 0, 2147483646, 2}, Case{1073741824, 1, 0, 1}, Case{INT32_MAX, 1, 0, 1}}) {
        SCOPED_TRACE(c.characters);
        Row row;
        // Each case needs a new locator, since determineLobLength is accepted in state 1 only and
        // the first case ends in state 2.
        fetchRow(1, row);
        gAnsweredCharacters = c.characters;
        TvxError error;
        EXPECT_EQ(row.dbclob->determineLobLength(error), c.rc) << describe(error);
        EXPECT_EQ(LocatorFields::lobLength(*row.dbclob), c.bytes);
        EXPECT_EQ(row.dbclob->ivState, c.state);
        if (c.rc == 0) {
            EXPECT_TRUE(holdsNoError(error)) << describe(error);
        } else {
            EXPECT_EQ(failureOf(error).code, 105);
        }
    }
}

// Parts are not grown into: one larger than the LOB value comes back cut,
// with a warning, which is a failure.
TEST_F(Locators, APartLargerThanTheLobValueFails) {
    Row row;
    fetchRow(2, row);
    TvxError error;
    ASSERT_EQ(row.clob->determineLobLength(error), 0u) << describe(error);
    bool end = true;
    // The LOB has 40000 bytes and the value room for 32768. Unlike getData, which would replace
    // the value, this call keeps it, so callers have to choose a part size that fits the LOB
    // value.
    EXPECT_EQ(row.clob->getNextDataPart(&end, 40000, error), 1u);
    EXPECT_STREQ(reinterpret_cast<const char*>(error.XDQCLISQLState()), "01004");
    EXPECT_EQ(row.clob->ivState, 2);
    EXPECT_EQ(row.clob->replacements, 0);
}

// A LOB value without its buffer is never read into; without a LOB value a
// locator answers no data at all.
TEST_F(Locators, ALobValueWithoutBufferIsRefusedBeforeAnyRequest) {
    Row row;
    fetchRow(1, row);
    TvxError error;
    Counted<TvxCLIClobLocator>& l = *row.clob;
    ASSERT_EQ(l.determineLobLength(error), 0u) << describe(error);
    TvxError replaced;
    // One byte more than INT32_MAX no longer fits a 32-bit buffer length. The return code is 0 all
    // the same and the failure is found only in the error object, so a caller who checks just the
    // code would go on with a value that has no buffer.
    EXPECT_EQ(l.createNewLob(INT32_MAX, replaced), 0u);  // the object exists
    EXPECT_EQ(failureOf(replaced).code, 105);
    ASSERT_NE(l.getLobValue(), nullptr);
    EXPECT_EQ(Fields::buffer(*l.getLobValue()), nullptr);

    Injection injection;
    Requests::install(injection);
    bool end = false;
    // The locator is in state 2, which allows both ways of reading, so the refusals below are due
    // to the missing buffer and not to the state.
    const std::function<unsigned(TvxError&)> reads[] = {
        [&](TvxError& e) { return l.getData(e); },
        [&](TvxError& e) { return l.getNextDataPart(&end, 100, e); },
    };
    for (const auto& read : reads) {
        TvxError refused;
        EXPECT_EQ(read(refused), 1u);
        EXPECT_EQ(failureOf(refused).code, 105);
        EXPECT_EQ(l.ivState, 2);
    }
    l.dropLobValue();
    EXPECT_EQ(l.getLobValue(), nullptr);
    // Starts as a non-null address, so the check below proves that getLobRawValue writes the null
    // pointer itself and does not merely leave the argument alone.
    void* data = &end;
    int length = 0;
    l.getLobRawValue(&data, &length);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(length, -1);
    for (const auto& read : reads) {
        TvxError refused;
        EXPECT_EQ(read(refused), 1u);
        EXPECT_EQ(failureOf(refused).code, 105);
    }
    EXPECT_TRUE(Requests::seen.empty());
}

// The holder's freeing, row after row of a cursor held across commits: each
// execution frees the locator the buffer holds, so no LOB outlives its row.
TEST_F(Locators, FreeingEachRowsLocatorKeepsNoLobBeyondTheRow) {
    // Adds 20 rows with K from 10 to 29. Each LOB has its own letter and length: K = 10 gives 100
    // times J, since 64 + 10 is the code of J. Data left over from an earlier row would thus be
    // noticed.
    ASSERT_TRUE(
        hosttest::admin("INSERT INTO " + pg_ +
                        ".l (k, c) SELECT i, repeat(chr(64 + i), i * 10) FROM generate_series(10, 29) i;"));
    TvxError error;
    TvxCLIClobLocator clob(*conn_, error);
    TvxCLIInteger key(error);
    TvxCLISelectRowFetch select(*conn_, sqlIn("SELECT K, C FROM {S}.L WHERE K >= 10 ORDER BY K"), error);
    // The hold has to be set before execute; without it the commits inside the loop would close
    // the cursor and end the reading early.
    ASSERT_TRUE(key.bindOutputColumn(&select, error) == 0 && clob.bindOutputColumn(&select, error) == 0 &&
                select.setCursorHoldOn(error) == 0 && select.execute(error) == 0)
        << describe(error);
    int rows = 0;
    bool end = false;
    while (select.fetch(&end, error) == 0 && !end) {
        const int k = key.getValue();
        ASSERT_EQ(clob.determineLobLength(error), 0u) << k << ": " << describe(error);
        ASSERT_EQ(clob.getData(error), 0u) << describe(error);
        EXPECT_EQ(lobText(clob), std::string(static_cast<size_t>(k) * 10, static_cast<char>(64 + k)));
        // What the text document does once a LOB has been read.
        ASSERT_EQ(clob.ivState, 4);
        // One locator object serves every row. After getData it is in state 4, and
        // determineLobLength for the next row is accepted only in state 1, so the state is put
        // back by hand here; the commit does it only for every fifth row.
        clob.ivState = 1;
        ASSERT_EQ(clob.ivFreeLocatorStmt.execute(error), 0u) << describe(error);
        SQLINTEGER length = 0, indicator = 0;
        // Asks the host directly, past the layer, whether it still knows the locator that was just
        // freed. The expected failure is recorded on the statement handle and not in error, which
        // therefore still has to be empty after the loop.
        EXPECT_EQ(SQLGetLength(conn_->getLocatorStmtHandle(), SQL_C_CLOB_LOCATOR,
                               LocatorFields::locator(clob), &length, &indicator),
                  SQL_ERROR);
        EXPECT_EQ(hosttest::diag(SQL_HANDLE_STMT, conn_->getLocatorStmtHandle()).state, "0F001");
        if (++rows % 5 == 0) {
            ASSERT_EQ(conn_->commit(error), 0u) << describe(error);
        }
    }
    EXPECT_TRUE(holdsNoError(error)) << describe(error);
    // Guards against a loop that ended early: with a commit after every fifth row, the cursor has
    // to outlast the commits after rows 5, 10 and 15 to deliver all 20.
    EXPECT_EQ(rows, 20);
}

TEST_F(Locators, ABlockFetchOfALocatorColumnIsRefusedByTheHost) {
    TvxError error;
    TvxCLIClobLocator clob(*conn_, error);
    TvxCLISelectBlockFetch select(*conn_, sqlIn("SELECT C FROM {S}.L"), error, 100);
    // Binding and executing succeed; the refusal comes only with the first fetch, so code that
    // checks for it has to look at the result of fetch.
    ASSERT_TRUE(clob.bindOutputColumn(&select, error) == 0 && select.execute(error) == 0) << describe(error);
    bool end = false;
    EXPECT_EQ(select.fetch(&end, error), 1u);
    EXPECT_STREQ(reinterpret_cast<const char*>(error.XDQCLISQLState()), "HYC00");
}

struct Handles {
    // Static for the replaced functions, which cannot capture. The contents last from one test to
    // the next, so they are reset before use.
    static inline std::vector<SQLHANDLE> freed;
    static inline int infoRequests = 0;
};

// The locators' statement handle comes before what the server reports, and
// goes with the connection.
TEST_F(Locators, TheConnectionAllocatesAndFreesTheLocatorsHandle) {
    Injection injection;
    Handles::freed.clear();
    injection.table().SQLFreeHandle = [](SQLSMALLINT type, SQLHANDLE h) -> SQLRETURN {
        if (type == SQL_HANDLE_STMT) Handles::freed.push_back(h);
        return Injection::real().SQLFreeHandle(type, h);
    };
    TvxError error;
    // Wraps the environment and connection handles that already exist. The wrapper still allocates
    // a statement handle of its own for locators, different from the one conn_ uses.
    auto wrapping = std::make_unique<TvxCLIConnection>(env_, dbc_, error);
    ASSERT_TRUE(holdsNoError(error)) << describe(error);
    SQLHANDLE handle = wrapping->getLocatorStmtHandle();
    ASSERT_NE(handle, nullptr);
    EXPECT_NE(handle, conn_->getLocatorStmtHandle());
    // Emptied again so that the list covers the destruction alone and not handles freed while the
    // wrapper was set up.
    Handles::freed.clear();
    wrapping.reset();
    EXPECT_EQ(Handles::freed, std::vector<SQLHANDLE>{handle});

    Handles::infoRequests = 0;
    // Only statement handles fail. Other handle types are still allocated, so the constructor that
    // opens a connection gets as far as the locators' handle.
    injection.table().SQLAllocHandle = [](SQLSMALLINT type, SQLHANDLE in, SQLHANDLE* out) -> SQLRETURN {
        if (type == SQL_HANDLE_STMT) return SQL_ERROR;
        return Injection::real().SQLAllocHandle(type, in, out);
    };
    injection.table().SQLGetInfo = [](SQLHDBC h, SQLUSMALLINT type, SQLPOINTER value, SQLSMALLINT size,
                                      SQLSMALLINT* length) -> SQLRETURN {
        ++Handles::infoRequests;
        return Injection::real().SQLGetInfo(h, type, value, size, length);
    };
    for (const bool wraps : {false, true}) {
        SCOPED_TRACE(wraps ? "wrapping" : "opening");
        error.reset();
        std::unique_ptr<TvxCLIConnection> failed =
            wraps ? std::make_unique<TvxCLIConnection>(env_, dbc_, error)
                  : std::make_unique<TvxCLIConnection>(hosttest::kAlias, "", "", error);
        EXPECT_EQ(error.currentEntry().kind, TVX_ERROR_XDQ);
        EXPECT_EQ(failed->getLocatorStmtHandle(), nullptr);
        EXPECT_EQ(failed->getInstanceName(), "");
        // Zero requests prove the order inside both constructors: the handle is allocated before
        // the server is asked for anything, and a failure there stops the rest. The object exists
        // but has a null handle and an empty instance name, so callers have to check the error
        // first.
        EXPECT_EQ(Handles::infoRequests, 0);
    }
}

}  // namespace
