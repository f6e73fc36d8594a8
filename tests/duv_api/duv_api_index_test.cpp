// The index-handle exports: the checks of the handle's creation in their
// order, null handles, a handle on an index that does not exist, the
// identity readers, the working directory, models, the number of documents
// and the merge recommendation over real engine parts, and the options.
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "duv_documentmodels.h"
#include "duv_kernel_interface.h"
#include "tests/duv_api/duv_index_fixture.h"
#include "tests/duv_common/duv_test_support.h"

namespace {

using duvtest::exists;
using duvtest::readBytes;
namespace fs = std::filesystem;

using IndexHandle = duvtest::IndexApiTest;

// A non-null marker that is compared but not followed. It shows whether a call left the result
// alone or set it to null, which a variable starting as null could not.
const DuvTyIndexHandle kStale = reinterpret_cast<DuvTyIndexHandle>(0x10);

TEST_F(IndexHandle, CreationChecksInTheirOrder) {
    DuvTyIndexHandle h = kStale;
    // Without a context the call returns before it touches the result, so the marker stays. The
    // refusals in the table below set the result to null instead.
    EXPECT_EQ(DuvEnReturnCode_Error_Handle, duvHandleNewIndex(nullptr, "docs", idx().c_str(), &h));
    EXPECT_EQ(kStale, h);

    // The rows follow the order of the checks, and the first ones are wrong in more than one way
    // on purpose. With everything null the missing result pointer is reported first, then the
    // name, and the directory only when the name is given.
    struct Case {
        const char* name;
        const char* directory;
        bool withResult;
        DuvEnReasonCode reason;
        const char* origin;
    } cases[] = {
        {nullptr, nullptr, false, DuvEnReasonCode_Invalid_handle, "duv_api/duv_api_index:83"},
        {nullptr, nullptr, true, DuvEnReasonCode_Invalid_argument, "duv_api/duv_api_index:91"},
        {"docs", nullptr, true, DuvEnReasonCode_Invalid_argument, "duv_api/duv_api_index:96"},
        {"x.y", "/tmp", true, DuvEnReasonCode_Index_invalid_name, "duv_api/duv_api_index:103"},
        {"", "/tmp", true, DuvEnReasonCode_Index_invalid_name, "duv_api/duv_api_index:103"},
        {"..", "/tmp", true, DuvEnReasonCode_Index_invalid_name, "duv_api/duv_api_index:103"},
        {"a/b", "/tmp", true, DuvEnReasonCode_Index_invalid_name, "duv_api/duv_api_index:103"},
        {"a\\b", "/tmp", true, DuvEnReasonCode_Index_invalid_name, "duv_api/duv_api_index:103"},
        {"a\x01", "/tmp", true, DuvEnReasonCode_Index_invalid_name, "duv_api/duv_api_index:103"},
    };
    for (const Case& c : cases) {
        // Set back before each row, so a null found afterwards was stored by this call and not by
        // the one before.
        h = kStale;
        EXPECT_EQ(DuvEnReturnCode_Error,
                  duvHandleNewIndex(m_context, c.name, c.directory, c.withResult ? &h : nullptr))
            << c.origin << " " << (c.name != nullptr ? c.name : "(null)");
        EXPECT_EQ(c.reason, reason()) << c.origin;
        EXPECT_EQ(c.origin, origin());
        EXPECT_EQ(DuvEnErrorAction_Inform, duvErrorInfoGetAction(m_info));
        if (c.withResult) {
            EXPECT_EQ(nullptr, h) << c.origin;
        }
    }

    // An object that fails while it is built is freed, the result null.
    h = kStale;
    // A separator and 300 letters, 301 characters in all. The name is valid and the directory is
    // not null, so the failure comes from the length.
    const std::string tooLong = "/" + std::string(300, 'd');
    EXPECT_EQ(DuvEnReturnCode_Error, duvHandleNewIndex(m_context, "docs", tooLong.c_str(), &h));
    EXPECT_EQ(DuvEnReasonCode_Invalid_argument, reason());
    EXPECT_EQ(nullptr, h);

    // A "." in the directory is no extension of the name.
    DuvTyIndexHandle dotted = open("docs", dir.file("with.dot/"));
    ASSERT_NE(nullptr, dotted);
    // The check for a dot applies to the name alone: "x.y" is refused above as a name, while this
    // directory is taken as given.
    EXPECT_EQ(dir.file("with.dot/"), duvIndexGetDirectory(dotted));
}

TEST_F(IndexHandle, TraceRecordsOfTheHandleExports) {
    duvtest::TraceRecorder trace;
    DuvTyIndexHandle h = nullptr;
    EXPECT_EQ(DuvEnReturnCode_Error_Handle, duvHandleNewIndex(nullptr, "docs", "/tmp", &h));
    // The refused call is traced in full: entry, the two text arguments and exit. This is an
    // ASSERT because the lines below index into the records.
    ASSERT_EQ(4u, trace.records.size());
    EXPECT_EQ(ZOL_TRACE_FUNCTION_ENTRY, trace.records[0].type);
    EXPECT_EQ("duv_api/duv_api_index:59", trace.records[0].location);
    EXPECT_EQ("name", trace.records[1].label);
    EXPECT_EQ("docs", trace.records[1].data);
    EXPECT_EQ("directory", trace.records[2].label);
    EXPECT_EQ("/tmp", trace.records[2].data);
    EXPECT_EQ(ZOL_TRACE_FUNCTION_EXIT, trace.records[3].type);

    // A definition without a NUL inside its length is traced up to it.
    trace.records.clear();
    // Four characters and no terminator; a string literal would have added one. Reading the array
    // as an ordinary C string would run past its end, so the trace has to go by the length.
    const char definition[4] = {'<', 'X', 'M', 'L'};
    // The null handle makes the call fail, which does not matter here, since the arguments are
    // traced even for a refused call. The return code is left unchecked; another test covers it.
    duvIndexAddDocumentModel(nullptr, "m", definition, sizeof definition);
    const duvtest::TraceRecord* record = trace.find("model definition");
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(ZOL_TRACE_CSTRING, record->type);
    EXPECT_EQ("<XML", record->data);
    ASSERT_NE(nullptr, trace.find("model definition length"));
}

TEST_F(IndexHandle, NullHandles) {
    // Two different nulls: here there is no variable that holds a handle, below there is one and
    // the handle in it is null. Both give the same code.
    EXPECT_EQ(DuvEnReturnCode_Error_Handle, duvHandleDeleteIndex(nullptr));
    DuvTyIndexHandle none = nullptr;
    EXPECT_EQ(DuvEnReturnCode_Error_Handle, duvHandleDeleteIndex(&none));
    EXPECT_FALSE(duvIndexIsExistent(nullptr));
    // The readers have no return code, so a null text is how they report a null handle. Callers
    // have to test for it before making a string of the result.
    for (auto reader : {duvIndexGetKey, duvIndexGetName, duvIndexGetDirectory, duvIndexGetWorkingDirectory})
        EXPECT_EQ(nullptr, reader(nullptr));

    DuvTyDocumentCount count = 0;
    DuvTyFlag flag = 0;
    // The other arguments are usable, so the null handle is the only cause of failure. The index
    // printed in the loop is the position in this list.
    const std::vector<std::function<DuvEnReturnCode()>> calls = {
        [&] { return duvIndexObtainNumberOfDocuments(nullptr, &count); },
        [&] { return duvIndexObtainMergeIsRecommended(nullptr, &flag); },
        [&] { return duvIndexSetWorkingDirectory(nullptr, "/tmp"); },
        [&] { return duvIndexAddDocumentModel(nullptr, "m", "<XMLModel/>", 11); },
        [&] { return duvIndexSetDefaultDocumentModel(nullptr, DuvEnDocumentFormat_Xml, "m"); },
        [&] { return duvIndexSetDisplayLog(nullptr, 1); },
        [&] { return duvIndexSetHighPerfMode(nullptr, 1); },
    };
    for (size_t i = 0; i < calls.size(); ++i) EXPECT_EQ(DuvEnReturnCode_Error_Handle, calls[i]()) << i;
}

// A handle is made for an index that does not exist; what needs the index
// is reason 100 with the name as context, and the outs are cleared.
TEST_F(IndexHandle, AnIndexThatDoesNotExist) {
    DuvTyIndexHandle h = open("docs");
    EXPECT_FALSE(duvIndexIsExistent(h));
    // Opening a handle makes nothing on disk, not even the directory of the index.
    EXPECT_FALSE(exists(dir.file("idx")));

    // The preset 7 has to become 0 although the call fails, so a caller who overlooks the error
    // does not go on with an old number.
    DuvTyDocumentCount count = 7;
    EXPECT_EQ(DuvEnReturnCode_Error, duvIndexObtainNumberOfDocuments(h, &count));
    EXPECT_EQ(DuvEnReasonCode_Index_not_found, reason());
    EXPECT_EQ("docs", context());
    EXPECT_EQ("duv_index/duv_index:840", origin());
    EXPECT_EQ(0u, count);

    // Starts as 1, so the 0 checked below can only come from the call.
    DuvTyFlag flag = 1;
    EXPECT_EQ(DuvEnReturnCode_Error, duvIndexObtainMergeIsRecommended(h, &flag));
    EXPECT_EQ(DuvEnReasonCode_Index_not_found, reason());
    EXPECT_EQ(0, flag);
    // 11 is the length of the text without its terminator, so the missing index is the only thing
    // wrong with this call.
    EXPECT_EQ(DuvEnReturnCode_Error, duvIndexAddDocumentModel(h, "m", "<XMLModel/>", 11));
    EXPECT_EQ(DuvEnReasonCode_Index_not_found, reason());

    // TEXT is refused before the index is asked for.
    EXPECT_EQ(DuvEnReturnCode_Error, duvIndexSetDefaultDocumentModel(h, DuvEnDocumentFormat_Text, "m"));
    // A missing index would give Index_not_found, so this reason proves the order of the two
    // checks. The origin sets it apart from a null model name, which has the same reason.
    EXPECT_EQ(DuvEnReasonCode_Invalid_argument, reason());
    EXPECT_EQ("duv_api/duv_api_index:424", origin());

    // The options need no index.
    EXPECT_EQ(DuvEnReturnCode_Success, duvIndexSetDisplayLog(h, 1));
    EXPECT_EQ(DuvEnReturnCode_Success, duvIndexSetHighPerfMode(h, 1));
}

TEST_F(IndexHandle, NullResultsAndArguments) {
    // The index exists, which leaves the null argument as the only ground for refusal in every
    // row.
    DuvTyIndexHandle h = created("docs");
    struct Case {
        std::function<DuvEnReturnCode()> call;
        const char* origin;
    } cases[] = {
        {[&] { return duvIndexObtainNumberOfDocuments(h, nullptr); }, "duv_api/duv_api_index:269"},
        {[&] { return duvIndexObtainMergeIsRecommended(h, nullptr); }, "duv_api/duv_api_index:301"},
        {[&] { return duvIndexSetDefaultDocumentModel(h, DuvEnDocumentFormat_Xml, nullptr); },
         "duv_api/duv_api_index:418"},
        {[&] { return duvIndexAddDocumentModel(h, nullptr, "<XMLModel/>", 11); },
         "duv_api/duv_api_index:459"},
        {[&] { return duvIndexAddDocumentModel(h, "m", nullptr, 11); }, "duv_api/duv_api_index:464"},
        {[&] { return duvIndexSetWorkingDirectory(h, nullptr); }, "duv_index/duv_index:387"},
    };
    // All rows share one reason, so only the origin shows that the intended check refused. The
    // last row is refused by the index object and not by the export, hence its different prefix.
    for (const Case& c : cases) {
        EXPECT_EQ(DuvEnReturnCode_Error, c.call()) << c.origin;
        EXPECT_EQ(DuvEnReasonCode_Invalid_argument, reason()) << c.origin;
        EXPECT_EQ(c.origin, origin());
    }
}

TEST_F(IndexHandle, IdentityReaders) {
    // Given without its trailing separator.
    DuvTyIndexHandle h = open("docs", dir.file("idx"));
    EXPECT_STREQ("docs", duvIndexGetName(h));
    // The missing separator is added by the handle, so both ways of writing the directory lead to
    // the same text.
    EXPECT_EQ(idx(), duvIndexGetDirectory(h));
    const std::string key = duvIndexGetKey(h);
    EXPECT_EQ(0u, key.find("duv:docs:")) << key;
    // The same name in another directory gives another key, and so does another name in the
    // default directory; the key covers both parts.
    DuvTyIndexHandle other = open("docs", dir.file("elsewhere"));
    EXPECT_NE(key, duvIndexGetKey(other));
    EXPECT_NE(std::string(duvIndexGetKey(open("docs2"))), key);

    // The working directory: private, owner-only, under the temporary
    // directory, until one is given.
    const std::string work = duvIndexGetWorkingDirectory(h);
    EXPECT_EQ(0u, work.find(zolGetTmpDirectory())) << work;
    struct stat st;
    ASSERT_EQ(0, stat(work.c_str(), &st));
    // The mask 0777 takes the permission bits only, and 0700 leaves group and others without
    // access.
    EXPECT_EQ(0700u, st.st_mode & 0777);
    // Two handles do not share a working directory even when their indexes have the same name.
    EXPECT_NE(work, duvIndexGetWorkingDirectory(other));

    const std::string d = dir.file("work");
    fs::create_directories(d);
    EXPECT_EQ(DuvEnReturnCode_Success, duvIndexSetWorkingDirectory(h, d.c_str()));
    // The given directory is not used directly: the handle makes "TMP_" and the index name below
    // it and works there.
    EXPECT_EQ(d + "/TMP_docs/", duvIndexGetWorkingDirectory(h));
    EXPECT_TRUE(fs::is_directory(d + "/TMP_docs"));

    EXPECT_EQ(DuvEnReturnCode_Error, duvIndexSetWorkingDirectory(h, dir.file("none").c_str()));
    EXPECT_EQ(DuvEnReasonCode_Directory_not_found, reason());
    EXPECT_EQ("Directory: " + dir.file("none"), context());
    EXPECT_EQ("duv_index/duv_index:401", origin());
    // A refused change leaves the earlier working directory in force.
    EXPECT_EQ(d + "/TMP_docs/", duvIndexGetWorkingDirectory(h));

    // Gone with its handle.
    EXPECT_EQ(DuvEnReturnCode_Success, duvHandleDeleteIndex(&handles.front()));
    // The list's own entry was passed, not a copy of it, so the deletion sets that entry to null
    // and the list keeps no handle to a deleted object. The first entry is the handle opened first
    // in this test.
    EXPECT_EQ(nullptr, handles.front());
    // This is the private directory from before the change, not the one given later. It must not
    // stay behind although the handle no longer used it.
    EXPECT_FALSE(exists(work));
}

TEST_F(IndexHandle, ModelsAndTheirDefault) {
    const std::string xml = "<XMLModel><XMLFieldDefinition name=\"t\" locator=\"title\"/></XMLModel>";
    DuvTyIndexHandle h = created("docs");
    EXPECT_EQ(DuvEnReturnCode_Success, duvIndexAddDocumentModel(h, "books", xml.data(), xml.size()));
    EXPECT_EQ(DuvEnReturnCode_Success, duvIndexSetDefaultDocumentModel(h, DuvEnDocumentFormat_Xml, "books"));
    // The model file holds exactly the bytes of the definition, while the name is kept in "mdx".
    // Creation left the first of the two empty.
    EXPECT_EQ(xml, readBytes(path(idx(), "docs", "mox")));
    EXPECT_NE(std::string::npos, readBytes(path(idx(), "docs", "mdx")).find("books"));

    // A name can be added only once, even with an identical definition; adding it again does not
    // replace the model.
    EXPECT_EQ(DuvEnReturnCode_Error, duvIndexAddDocumentModel(h, "books", xml.data(), xml.size()));
    EXPECT_EQ(DuvEnReasonCode_Docmodel_model_already_exists, reason());
    // A default is set for one format. "books" is an XML model, so under HTML the same name is
    // unknown.
    EXPECT_EQ(DuvEnReturnCode_Error, duvIndexSetDefaultDocumentModel(h, DuvEnDocumentFormat_Html, "books"));
    EXPECT_EQ(DuvEnReasonCode_Docmodel_model_unknown, reason());

    // Another handle on the index finds both.
    DuvTyIndexHandle again = open("docs");
    // The second handle sees the models only through what the first one has written to disk.
    ASSERT_EQ(DuvEnReturnCode_Success, duvIndexLoad(again));
    DuvClDocumentModels& models = *again->getDocumentModels();
    EXPECT_NE(nullptr, models.getModel("books", DuvEnDocumentFormat_Xml));
    // A null name asks for the format's default, so both calls must return the same object.
    EXPECT_EQ(models.getModel("books", DuvEnDocumentFormat_Xml),
              models.getModel(nullptr, DuvEnDocumentFormat_Xml));
}

// A first part of A documents, a second of B and D deleted documents.
TEST_F(IndexHandle, NumberOfDocumentsAndMergeRecommendation) {
    DuvTyIndexHandle h = created("big");
    DuvTyDocumentCount count = 7;
    EXPECT_EQ(DuvEnReturnCode_Success, duvIndexObtainNumberOfDocuments(h, &count));
    EXPECT_EQ(0u, count);
    // Preset to 1, because the expected answer for an empty index is 0.
    DuvTyFlag recommended = 1;
    EXPECT_EQ(DuvEnReturnCode_Success, duvIndexObtainMergeIsRecommended(h, &recommended));
    EXPECT_EQ(0, recommended);

    // The arguments are the first number and how many documents: 1 to 150 here, then 151 to 350.
    // The first update fills the first part and the second one the second.
    update(h, 1, 150);
    update(h, 151, 200);
    uint64_t first = 0, second = 0;
    h->getKernelInterface()->obtainDocumentCounts(first, second);
    // These must hold for the table below to mean anything, so the test stops here if the
    // documents are spread differently.
    ASSERT_EQ(150u, first);
    ASSERT_EQ(200u, second);

    DuvTyIndexHandle small = created("small");
    update(small, 1, 99);
    // Each index is tested on both sides of its limit. With 350 documents 30 deletions are
    // accepted and 31 are too many, while with 99 a single one is enough. At 200 against 150 the
    // second part is too small to call for a merge by itself.
    struct Case {
        DuvTyIndexHandle index;
        uint64_t deleted;
        DuvTyFlag want;
    } cases[] = {{h, 0, 0}, {h, 30, 0}, {h, 31, 1}, {small, 0, 0}, {small, 1, 1}};
    for (const Case& c : cases) {
        writeDeleted(c.index, c.deleted);
        // 2 is neither of the two answers, so a call that leaves the flag alone fails in every
        // row.
        recommended = 2;
        EXPECT_EQ(DuvEnReturnCode_Success, duvIndexObtainMergeIsRecommended(c.index, &recommended));
        EXPECT_EQ(c.want, recommended) << duvIndexGetName(c.index) << " " << c.deleted;
    }
    // Two parts larger than twice the first.
    update(h, 351, 101);
    // Takes back the 31 deletions from the table, so size alone decides. The 200 and 101 documents
    // added after the first 150 make 301, one more than twice 150.
    writeDeleted(h, 0);
    EXPECT_EQ(DuvEnReturnCode_Success, duvIndexObtainMergeIsRecommended(h, &recommended));
    EXPECT_EQ(1, recommended);
}

TEST_F(IndexHandle, OptionsReachTheEngineRecordsAndClearTheErrorInformation) {
    DuvTyIndexHandle h = open("docs");
    // The record is filled from a handle whose index does not exist; options are kept on the
    // handle and need nothing on disk.
    HvkSysParm sys{};
    ASSERT_EQ(DuvEnReturnCode_Success, duvFillHvkSysParm(h, &sys));
    EXPECT_EQ('N', sys.displaylog);
    EXPECT_FALSE(h->getKernelInterface()->getHighPerfMode());

    // The failing load puts an error into the shared information on purpose. The setter after it
    // can return success only if it clears that error first, and the same is done again for the
    // second setter.
    ASSERT_EQ(DuvEnReturnCode_Error, duvIndexLoad(h));
    EXPECT_EQ(DuvEnReturnCode_Success, duvIndexSetDisplayLog(h, 2));
    ASSERT_EQ(DuvEnReturnCode_Error, duvIndexLoad(h));
    EXPECT_EQ(DuvEnReturnCode_Success, duvIndexSetHighPerfMode(h, 1));
    // The record is a snapshot and does not follow the option, so it is filled again after each
    // change. Display log 2 arrives as 'D', and 0 leads back to 'N'.
    ASSERT_EQ(DuvEnReturnCode_Success, duvFillHvkSysParm(h, &sys));
    EXPECT_EQ('D', sys.displaylog);
    EXPECT_TRUE(h->getKernelInterface()->getHighPerfMode());

    // Both options can be switched off again, which shows that the setters store the value and do
    // not merely turn something on.
    EXPECT_EQ(DuvEnReturnCode_Success, duvIndexSetDisplayLog(h, 0));
    EXPECT_EQ(DuvEnReturnCode_Success, duvIndexSetHighPerfMode(h, 0));
    ASSERT_EQ(DuvEnReturnCode_Success, duvFillHvkSysParm(h, &sys));
    EXPECT_EQ('N', sys.displaylog);
    EXPECT_FALSE(h->getKernelInterface()->getHighPerfMode());
}

}  // namespace
