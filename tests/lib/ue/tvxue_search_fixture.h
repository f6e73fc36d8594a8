// What the search functions' tests share: a real text index built through
// the index library's update object, the lock service with its holder on a
// thread of the test, the property string that names both, and a host-call
// simulator that drives the entry points through the call sequences of a
// statement (scratchpad, database information, null indicators).
#ifndef TESTS_LIB_UE_TVXUE_SEARCH_FIXTURE_H
#define TESTS_LIB_UE_TVXUE_SEARCH_FIXTURE_H

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "duv_docid.h"
#include "duv_exception.h"
#include "duv_index.h"
#include "duv_index_update.h"
#include "duvapi.h"
#include "host/host.h"
#include "host/host_session.h"
#include "tests/host/host_test_util.h"
#include "tests/lib/lm/lm_process_util.h"
#include "tests/lib/ue/ue_test_util.h"
#include "tests/support/scratch_dir.h"
#include "tvxlm.h"
#include "tvxudf_px5.h"
#include "tvxudf_records.h"
#include "zol_lang.h"

namespace uetest {

constexpr const char* kIndexName = "IX1";
constexpr const char* kDatabase = "SAMPLE";
constexpr int32_t kKeyLength = 256; /* the index's MaxDocumentIDLength */

// The host's server as these tests play it: who may search (every index,
// unless a test says otherwise), the instance its database belongs to (the
// newest living world's, unless a test says otherwise), the current user, the
// cancel test (never answers, unless a test names the ask at which it
// starts to) and the search memory setting (its default). Installed at its first use; a test that changes it
// resets it. A world makes the instance its own while it lives.
class TestServer {
public:
    static TestServer& get() {
        static TestServer* server = [] {
            auto* made = new TestServer;
            const HostSessionServices services{&TestServer::cancel, &TestServer::access, &TestServer::user,
                                               &TestServer::searchMemory};
            hostSetSessionServices(&services);
            return made;
        }();
        return *server;
    }
    // Everything as it was installed, but the instance.
    void reset() {
        TestServer fresh;
        fresh.instancePath = instancePath;
        fresh.instanceName = instanceName;
        *this = fresh;
    }

    // The answer, and the one a refresh gives (the same unless set); an
    // answer that lets the user search names the instance below.
    HostTextIndexAccess answer = made(HOST_ACCESS_ANY, "", "");
    bool refreshedSet = false;
    HostTextIndexAccess refreshed{};
    int32_t accessAsks = 0, refreshes = 0;
    std::string lastName;
    std::string instancePath, instanceName;
    uint32_t currentUser = 10;
    int64_t searchMemoryKb = HOST_SEARCH_MEMORY_DEFAULT_KB;  // the setting's kB

    int32_t cancelAt = 0;  // 0: never
    int32_t cancelAsks = 0;

    static HostTextIndexAccess made(int32_t verdict, const std::string& indexDirectory,
                                    const std::string& workDirectory) {
        HostTextIndexAccess a{};
        a.verdict = verdict;
        std::snprintf(a.user, sizeof a.user, "%s", "TESTER");
        std::snprintf(a.indexDirectory, sizeof a.indexDirectory, "%s", indexDirectory.c_str());
        std::snprintf(a.workDirectory, sizeof a.workDirectory, "%s", workDirectory.c_str());
        return a;
    }

private:
    static int32_t cancel() {
        TestServer& s = get();
        ++s.cancelAsks;
        return s.cancelAt != 0 && s.cancelAsks >= s.cancelAt ? 1 : 0;
    }
    static int32_t access(const char* name, int32_t refresh, HostTextIndexAccess* out) {
        TestServer& s = get();
        ++s.accessAsks;
        s.refreshes += refresh != 0;
        s.lastName = name;
        *out = refresh != 0 && s.refreshedSet ? s.refreshed : s.answer;
        if (out->verdict == HOST_ACCESS_BOUND || out->verdict == HOST_ACCESS_ANY) {
            std::snprintf(out->instancePath, sizeof out->instancePath, "%s", s.instancePath.c_str());
            std::snprintf(out->instanceName, sizeof out->instanceName, "%s", s.instanceName.c_str());
        }
        return 0;
    }
    static uint32_t user() { return get().currentUser; }
    static int64_t searchMemory() { return get().searchMemoryKb; }
};

// An XML document holds its body in the field "body"; a plain-text one is
// the body itself.
struct Doc {
    std::string name;
    std::string body;
    DuvEnDocumentFormat format = DuvEnDocumentFormat_Xml;
    std::string language = "en_US";
};

// The instance, the lock service and one index under "<root>/idx/NODE0000";
// or, on an instance of several partitions, a lock service and a part of the
// index on each ("<root>/idx/NODEnnnn"), every document in the part of the
// partition its name's hash names (hostKeyPartition), as the host places the
// rows of a table by their keys.
class SearchWorld {
public:
    // indexV4, index: further lines of the index configuration's sections
    // IndexV4 and Index.
    explicit SearchWorld(const std::vector<Doc>& docs, int partitions = 1, std::string indexV4 = "",
                         std::string index = "")
        : indexV4_(std::move(indexV4)),
          index_(std::move(index)),
          instance_("DIAGLEVEL = 3\n"),
          holder_("UE" + std::to_string(::getpid()) + "_" + std::to_string(++worlds())),
          partitions_(partitions),
          services_(static_cast<size_t>(partitions), nullptr) {
        // The server's instance is this world's while it lives.
        TestServer& server = TestServer::get();
        serverInstance_ = {server.instancePath, server.instanceName};
        server.instancePath = root_.path();
        server.instanceName = instance();
        if (partitions > 1) {
            std::ofstream nodes(instance_.dir() + "/xdqnodes.cfg");
            for (int p = 0; p < partitions; ++p) nodes << p << " localhost " << p << "\n";
        }
        if (root_.made())
            for (int p = 0; p < partitions; ++p) {
                std::filesystem::create_directories(root_.file("idx/" + node(p)));
                std::filesystem::create_directories(root_.file("work/" + node(p)));
            }
        ok_ = root_.made() && holder_.up() && startLocks() && build(docs);
        hostSetPartitionNumber(0);
    }
    ~SearchWorld() {
        for (int p = 0; p < partitions_; ++p) stopService(p);
        hostSetPartitionNumber(0);
        TestServer::get().instancePath = serverInstance_.first;
        TestServer::get().instanceName = serverInstance_.second;
    }
    SearchWorld(const SearchWorld&) = delete;
    SearchWorld& operator=(const SearchWorld&) = delete;

    bool ok() const { return ok_; }
    const char* instance() const { return holder_.instance(); }
    void* service(int partition = 0) const { return services_[static_cast<size_t>(partition)]; }
    std::string indexDirectory(int partition = 0) const { return root_.file("idx/" + node(partition) + "/"); }
    int partitions() const { return partitions_; }
    // The partition whose part holds the document of the name.
    int partitionOf(const std::string& name) const {
        std::vector<int32_t> list;
        for (int p = 0; p < partitions_; ++p) list.push_back(p);
        return hostKeyPartition(name.data(), static_cast<uint32_t>(name.size()), list.data(),
                                static_cast<uint32_t>(list.size()));
    }
    // Starts the partition's lock service, made with the process on the
    // partition, which names its table.
    bool startService(int partition) {
        hostSetPartitionNumber(partition);
        TVXLM_LOCK_ERROR e{0, 0};
        const bool started =
            TvxStartLockingService(holder_.instance(), "TEXT", root_.file("xdqextlm.cfg").c_str(),
                                   &services_[static_cast<size_t>(partition)], &e) == TVXLM_RC_OK;
        hostSetPartitionNumber(0);
        return started;
    }
    // Stops the partition's lock service (with force) and lets it go.
    void stopService(int partition) {
        void*& service = services_[static_cast<size_t>(partition)];
        if (service == nullptr) return;
        TVXLM_LOCK_ERROR e{0, 0};
        TvxStopLockingService(TVXLM_STOP_FORCE{1}, &service, &e);
        TvxDiscardLockingService(&service, &e);
        service = nullptr;
    }
    // The directories the property string names, without the partition.
    std::string indexBase() const { return root_.file("idx"); }
    std::string workBase() const { return root_.file("work"); }

    // Version 1, local, partition "0000" of the world's partitions, the key
    // length, then work directory, index directory, instance path and
    // instance name.
    std::string props(char nickname = ' ') const {
        auto be16 = [](int n) {
            return std::string{static_cast<char>((n >> 8) & 0xFF), static_cast<char>(n & 0xFF)};
        };
        auto counted = [&](const std::string& s) { return be16(static_cast<int>(s.size() + 1)) + s + '\0'; };
        std::string p("\x01\x01", 2);
        p += nickname;
        p += "0000" + be16(partitions_) + std::string(7, '\0');
        p += std::string{0, 0, static_cast<char>(kKeyLength >> 8), static_cast<char>(kKeyLength & 0xFF)};
        return p + counted(root_.file("work")) + counted(root_.file("idx")) + counted(root_.path()) +
               counted(instance());
    }

    // The index locks of an updater on a partition's part: U, and X
    // upgraded from it when asked.
    struct Held {
        TVXLM_LOCK_ID u{};
        TVXLM_LOCK_ID x{};
        bool exclusive = false;
        int partition = 0;
    };
    bool hold(TVXLM_LOCK_TYPE mode, Held* held, int partition = 0) const {
        TVXLM_LOCK_ERROR e{0, 0};
        held->partition = partition;
        if (TvxGetIndexLockFastSwitch(service(partition), kDatabase, kIndexName, TVXLM_LOCK_U, false, "",
                                      &held->u, &e) != TVXLM_RC_OK)
            return false;
        if (mode != TVXLM_LOCK_X) return true;
        held->exclusive =
            TvxUpgradeIndexLock(service(partition), &held->u, TVXLM_LOCK_X, "", &held->x, &e) == TVXLM_RC_OK;
        return held->exclusive;
    }
    bool release(const Held* held) const {
        TVXLM_LOCK_ERROR e{0, 0};
        void* on = service(held->partition);
        bool done = !held->exclusive || TvxReleaseLock(on, &held->x, &e) == TVXLM_RC_OK;
        return TvxReleaseLock(on, &held->u, &e) == TVXLM_RC_OK && done;
    }

    // The lock tables' lock count on the index, over every partition.
    uint32_t locksHeld() const {
        uint32_t n = 0;
        for (void* service : services_) {
            TVXLM_LOCK_STATUS* status = nullptr;
            TVXLM_LOCK_ERROR e{0, 0};
            if (service == nullptr ||
                TvxGetLockingStatus(service, kDatabase, kIndexName, &status, &e) != TVXLM_RC_OK)
                continue;
            for (uint32_t i = 0; i < status->uIndexCount; ++i) {
                const TVXLM_STATUS_INDEX& x = status->pIndexes[i];
                n += x.SLockCount + (x.pULock != nullptr) + (x.pIXLock != nullptr) + (x.pXLock != nullptr);
            }
            TvxFreeStatusMemory(status);
        }
        return n;
    }

private:
    // Every world of a test program has an instance of its own.
    static int& worlds() {
        static int n = 0;
        return n;
    }
    static std::string node(int partition) {
        char text[16];
        std::snprintf(text, sizeof text, "NODE%04d", partition);
        return text;
    }
    bool startLocks() {
        std::ofstream(root_.file("xdqextlm.cfg"))
            << "<DEFAULT UWAIT=\"1\" UATTEMPT=\"2\" SWAIT=\"1\" SATTEMPT=\"2\"\r\n"
               "          XWAIT=\"1\" XATTEMPT=\"2\"/>\r\n";
        for (int p = 0; p < partitions_; ++p)
            if (!startService(p)) return false;
        return true;
    }

public:
    // The documents added to the index in one update, each to its part.
    bool add(const std::vector<Doc>& docs) { return update(docs, false); }

private:
    bool build(const std::vector<Doc>& docs) { return update(docs, true); }
    bool update(const std::vector<Doc>& all, bool create) {
        for (int p = 0; p < partitions_; ++p) {
            std::vector<Doc> docs;
            for (const Doc& d : all)
                if (partitionOf(d.name) == p) docs.push_back(d);
            if (!updatePart(docs, indexDirectory(p), create)) return false;
        }
        return true;
    }

    bool updatePart(const std::vector<Doc>& docs, const std::string& directory, bool create) {
        const std::string ini = root_.file("src.ini");
        std::ofstream(ini) << "[IndexId]\nVersion=4.6\n[Index]\nRespectCase=OFF\n"
                           << index_ << "[IndexV4]\nBlockMode=OFF\n"
                           << indexV4_;
        DuvTyErrorInfoHandle info = nullptr;
        DuvTyContextHandle context = nullptr;
        DuvTyIndexHandle index = nullptr;
        bool done =
            duvHandleNewErrorInfo(&info) == DuvEnReturnCode_Success &&
            duvHandleNewContext(&context, info) == DuvEnReturnCode_Success &&
            duvHandleNewIndex(context, kIndexName, directory.c_str(), &index) == DuvEnReturnCode_Success &&
            (!create || duvIndexCreate(index, ini.c_str()) == DuvEnReturnCode_Success);
        const std::string model = "<XMLModel><XMLFieldDefinition name=\"body\" locator=\"body\"/></XMLModel>";
        done = done && (!create || (duvIndexAddDocumentModel(index, "m", model.data(), model.size()) ==
                                        DuvEnReturnCode_Success &&
                                    duvIndexSetDefaultDocumentModel(index, DuvEnDocumentFormat_Xml, "m") ==
                                        DuvEnReturnCode_Success));
        if (done) {
            try {
                index->prepareDocMapFiles();
                DuvClIndexUpdate update(*index);
                update.checkMemoryPool();
                for (const Doc& d : docs) {
                    DuvTyDocumentIDHandle id = nullptr;
                    duvHandleNewDocumentID(index, &id);
                    id->storeName(reinterpret_cast<const uint8_t*>(d.name.data()),
                                  static_cast<uint16_t>(d.name.size()));
                    const std::string text = d.format == DuvEnDocumentFormat_Xml
                                                 ? "<doc><body>" + d.body + "</body></doc>"
                                                 : d.body;
                    update.updateDocument(*id, d.format, nullptr, text.data(), text.size(), 1208,
                                          ZolClLanguage(d.language.c_str()));
                    update.resetDocumentState();
                    duvHandleDeleteDocumentID(&id);
                }
                update.process();
                update.commit();
            } catch (const DuvClException& e) {
                ADD_FAILURE() << "index update failed, reason " << e.getReasonCode();
                done = false;
            }
        }
        TvxUdfDeletePX5Handles(&info, &context, &index, nullptr);
        return done;
    }

    const std::string indexV4_;
    const std::string index_;
    hosttest::TempInstance instance_;
    lmproc::HolderThread holder_;
    const tvxtest::ScratchDir root_{"tvxue"};
    const int partitions_;
    std::vector<void*> services_;
    bool ok_ = false;
    std::pair<std::string, std::string> serverInstance_;  // the server's before this world
};

// A test suite over one SearchWorld of seven documents (the counts the cost
// function's and the search functions' tests expect), made before the
// suite's first test and dropped after its last.
class FruitWorldTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        world = new SearchWorld({{"ab", "apple kiwi"},
                                 {"abc", "apple apple kiwi"},
                                 {"d1", "apple apple apple banana"},
                                 {"d2", "banana cherry"},
                                 {"d3", "banana cherry kiwi"},
                                 {"d4", "banana kiwi"},
                                 {"d5", "banana melon"}});
    }
    static void TearDownTestSuite() {
        delete world;
        world = nullptr;
    }

    inline static SearchWorld* world = nullptr;
};

// A binary argument: 16-bit length and bytes.
class Binary {
public:
    explicit Binary(const std::string& bytes = "", size_t capacity = 0)
        : bytes_(sizeof(HostBinary) + std::max(bytes.size(), capacity) + 1, 0) {
        get()->length = static_cast<uint16_t>(bytes.size());
        std::memcpy(get()->data, bytes.data(), bytes.size());
    }
    HostBinary* get() { return reinterpret_cast<HostBinary*>(bytes_.data()); }
    std::string str() { return std::string(get()->data, get()->length); }

private:
    std::vector<unsigned char> bytes_;
};

// The host's side of one statement: scratchpad, database information,
// SQLSTATE and message, cleared as the host hands them.
struct Statement {
    Statement() {
        pad.resize(sizeof(HostScratchpad) + TVX_UDF_SCRATCHPAD_SIZE, 0);
        scratchpad()->length = TVX_UDF_SCRATCHPAD_SIZE;
        std::memset(&dbinfo, 0, sizeof dbinfo);
        dbinfo.nameLength = static_cast<uint16_t>(std::strlen(kDatabase));
        std::memcpy(dbinfo.name, kDatabase, dbinfo.nameLength);
        dbinfo.ccsid = 1208;
        resetState();
    }
    HostScratchpad* scratchpad() { return reinterpret_cast<HostScratchpad*>(pad.data()); }
    TvxScratchpad* record() { return tvxScratchpadRecord(scratchpad()); }
    void resetState() {
        std::memcpy(sqlstate, "00000", sizeof sqlstate);
        std::memset(message, 0, sizeof message);
    }
    void columns(std::vector<int16_t> numbers) {
        columnList = std::move(numbers);
        dbinfo.numColumns = static_cast<int16_t>(columnList.size());
        dbinfo.columns = columnList.data();
    }
    std::string state() const { return sqlstate; }

    std::vector<unsigned char> pad;
    HostDbInfo dbinfo;
    std::vector<int16_t> columnList;
    char sqlstate[HOST_SQLSTATE_SIZE];
    char message[HOST_MESSAGE_SIZE];
};

}  // namespace uetest

#endif
