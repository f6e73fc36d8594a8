// What libTVXADMCI.so exports of its scanner: the scanner and flex's buffer
// functions, nothing of its helpers, memory or flex's other globals.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "tvxcmdin.h"

namespace {

TEST(Library, ExportsTheScannerAndItsBufferFunctionsOnly) {
    TvxCommandInput input(0, "");  // the library is loaded
    for (const char* name : {"cclex", "cc_create_buffer", "cc_delete_buffer", "cc_flush_buffer",
                             "cc_init_buffer", "cc_load_buffer_state", "cc_scan_buffer", "cc_scan_bytes",
                             "cc_scan_string", "cc_switch_to_buffer", "ccrestart"})
        EXPECT_NE(dlsym(RTLD_DEFAULT, name), nullptr) << name;
    for (const char* name : {"_yyinput", "_ccQuotedName", "_ccString", "_Z7ccallocm", "_Z6ccfreePv",
                             "_Z13cclex_destroyv", "ccin", "cctext", "ccleng", "cc_flex_debug"})
        EXPECT_EQ(dlsym(RTLD_DEFAULT, name), nullptr) << name;
}

}  // namespace
