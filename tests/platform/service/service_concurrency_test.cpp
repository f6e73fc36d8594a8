// The service database under callers in several processes at once.
#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "tests/platform/service/service_test_util.h"
#include "tests/support/child_process.h"

namespace {

using svctest::Handle;
using svctest::ServiceTest;
using tvxtest::ChildProcess;

// Drives the service database from separate child processes, so what is checked has to hold
// between processes and not just between threads. The first test waits until two creators both say
// "ready", releases them with "go" and compares their results name by name. The second lets a
// child rewrite one description while a thread here reads it in a loop, until the child reports
// "done".
TEST_F(ServiceTest, OfTwoProcessesCreatingOneServiceOneSucceeds) {
    constexpr int kServices = 40;
    ChildProcess first(TVX_SVC_PROGRAM, {"create", "RACE", std::to_string(kServices)});
    ChildProcess second(TVX_SVC_PROGRAM, {"create", "RACE", std::to_string(kServices)});
    ASSERT_EQ(first.line(), "ready");
    ASSERT_EQ(second.line(), "ready");
    first.send("go");
    second.send("go");
    for (int i = 0; i < kServices; ++i) {
        std::vector<std::string> results = {first.line(), second.line()};
        // Either process may win, so the pair is sorted: {"1073", "0"} also becomes {"0", "1073"},
        // one success and one ERROR_SERVICE_EXISTS.
        std::sort(results.begin(), results.end());
        EXPECT_EQ(results, (std::vector<std::string>{"0", "1073"})) << "RACE-" << i;
    }
    EXPECT_EQ(first.wait(), 0);
    EXPECT_EQ(second.wait(), 0);
}

// Another process rewrites the record while this one reads it: every read
// finds one whole description or the other.
TEST_F(ServiceTest, ARecordIsNeverSeenHalfWritten) {
    constexpr size_t kSize = 64 * 1024;
    Handle service(create("REWRITTEN"));
    ASSERT_TRUE(service);
    ChildProcess writer(TVX_SVC_PROGRAM, {"describe", "REWRITTEN", "200", std::to_string(kSize)});
    std::vector<uint64_t> buffer((kSize + 64) / 8);
    const std::string a(kSize, 'a'), b(kSize, 'b');
    std::atomic<bool> written{false};
    int reads = 0, whole = 0, changed = 0;
    std::string last;
    std::thread reader([&] {
        while (!written.load()) {
            uint32_t needed = 0;
            auto* d = reinterpret_cast<SERVICE_DESCRIPTIONA*>(buffer.data());
            const bool ok = QueryServiceConfig2A(service.get(), SERVICE_CONFIG_DESCRIPTION, d,
                                                 static_cast<uint32_t>(buffer.size() * 8), &needed);
            ++reads;
            const std::string seen = ok && d->lpDescription != nullptr ? d->lpDescription : "(none)";
            if (ok && (seen == "(none)" || seen == a || seen == b)) ++whole;
            // The first read counts too, as last starts empty; a total above 1 therefore needs two
            // different results.
            if (seen != last) ++changed;
            last = seen;
        }
    });
    // An ASSERT here could return with the thread still joinable, and its destructor would end the
    // whole program.
    EXPECT_EQ(writer.line(), "done");
    written = true;
    reader.join();
    EXPECT_EQ(writer.wait(), 0);
    EXPECT_GT(changed, 1) << "the reads overlapped the writes";
    EXPECT_EQ(whole, reads);
}

}  // namespace
