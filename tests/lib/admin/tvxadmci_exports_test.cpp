// What libTVXADMCI.so exports of its scanners and parsers: the scanners and
// parsers, their error hooks and debug flags, the main scanner's value
// helpers, variables and buffer functions under their usual names, flex's
// buffer functions of the older-syntax scanner; nothing of their helpers,
// memory or the generated scanners' and parsers' own globals.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tvxcmdin.h"
#include "tvxyytok.h"

extern "C" {
// The C linkage makes these declarations bind to the plain symbol names. The parameter types have
// to agree with the Lex type that a test below uses for the same function, since neither the
// linker nor dlsym compares them.
int yylex(tvxyy::YYSTYPE* value, void* input);
extern char* yytext;
extern int yyleng;
extern FILE* yyin;
extern FILE* yyout;
// The value is an untyped pointer here, unlike yylex's, so the compiler cannot check that the
// caller's storage is large enough for what the scanner writes.
int xxlex(void* value, void* input);
extern char* xxtext;
extern int xxleng;
}

namespace {

// dlsym gets each name as a string, so a lost export shows up as a failed expectation at run time.
// RTLD_DEFAULT searches the program and all the libraries loaded with it, not one library: a name
// from the second list that this program or another library exported would fail the test too.
TEST(Library, ExportsTheScannersParsersAndTheirBufferFunctionsOnly) {
    TvxCommandInput input(0, "");  // the library is loaded
    // EXPECT lets the loop go on after a failure, so one run reports every missing name.
    for (const char* name : {"yyparse",
                             "_yyerror",
                             "yydebug",
                             "ccparse",
                             "_ccerror",
                             "ccdebug",
                             "xxparse",
                             "_xxerror",
                             "xxdebug",
                             "xxlex",
                             "_xxQuotedName",
                             "xxtext",
                             "xxleng",
                             "xxin",
                             "xxout",
                             "xx_create_buffer",
                             "xx_delete_buffer",
                             "xx_flush_buffer",
                             "xx_init_buffer",
                             "xx_load_buffer_state",
                             "xx_scan_buffer",
                             "xx_scan_bytes",
                             "xx_scan_string",
                             "xx_switch_to_buffer",
                             "xxrestart",
                             "cclex",
                             "cc_create_buffer",
                             "cc_delete_buffer",
                             "cc_flush_buffer",
                             "cc_init_buffer",
                             "cc_load_buffer_state",
                             "cc_scan_buffer",
                             "cc_scan_bytes",
                             "cc_scan_string",
                             "cc_switch_to_buffer",
                             "ccrestart",
                             "yylex",
                             "_yyQuotedName",
                             "_yyString",
                             "yytext",
                             "yyleng",
                             "yyin",
                             "yyout",
                             "yy_create_buffer",
                             "yy_delete_buffer",
                             "yy_flush_buffer",
                             "yy_init_buffer",
                             "yy_load_buffer_state",
                             "yy_scan_buffer",
                             "yy_scan_bytes",
                             "yy_scan_string",
                             "yy_switch_to_buffer",
                             "yyrestart"})
        EXPECT_NE(dlsym(RTLD_DEFAULT, name), nullptr) << name;
    // C++ functions are looked up by their mangled names, which include the parameter types:
    // _Z7ccallocm is ccalloc(unsigned long). When a signature changes, its entry must change with
    // it, or the lookup finds nothing whether or not the function is exported.
    for (const char* name : {"_yyinput",
                             "_ccQuotedName",
                             "_ccString",
                             "_Z7ccallocm",
                             "_Z6ccfreePv",
                             "_Z13cclex_destroyv",
                             "ccin",
                             "cctext",
                             "ccleng",
                             "cc_flex_debug",
                             "tvxyytext",
                             "tvxyyleng",
                             "tvxyyin",
                             "tvxyyout",
                             "tvxyy_flex_debug",
                             "_Z12tvxmainparseP15TvxCommandInput",
                             "tvxmaindebug",
                             "_Z11tvxoldparseP15TvxCommandInput",
                             "tvxolddebug",
                             "_Z12tvxconnparseP15TvxCommandInput",
                             "tvxconndebug",
                             "tvxxxtext",
                             "tvxxxleng",
                             "tvxxxin",
                             "tvxxx_flex_debug",
                             "_ZN6tvxadm5ccLexEPNS_7YYSTYPEEPv",
                             "_Z16tvxyylex_destroyv",
                             "_Z10tvxyyallocm",
                             "_ZN5tvxyy3lexEPNS_7YYSTYPEEPv"})
        EXPECT_EQ(dlsym(RTLD_DEFAULT, name), nullptr) << name;
}

// The exported variables are the scanner's own: yytext and yyleng hold the
// token yylex returned last.
TEST(Library, TheExportedVariablesAreTheScanners) {
    using Lex = int (*)(tvxyy::YYSTYPE*, void*);
    const auto lex = reinterpret_cast<Lex>(dlsym(RTLD_DEFAULT, "yylex"));
    // For a variable dlsym gives its address, hence one more level of pointer than the variable's
    // own type. Reading through it after each call sees the token just scanned.
    auto* const text = static_cast<char**>(dlsym(RTLD_DEFAULT, "yytext"));
    auto* const length = static_cast<int*>(dlsym(RTLD_DEFAULT, "yyleng"));
    // ASSERT ends the test here, because the lines below call and dereference all three pointers.
    ASSERT_TRUE(lex != nullptr && text != nullptr && length != nullptr);
    TvxCommandInput input(0, "  DROP   Index_1");
    tvxyy::YYSTYPE value{};
    ASSERT_NE(lex(&value, &input), 0);
    // The string is built from pointer and length, so a wrong yyleng fails even when the text
    // starts correctly. Here the leading blanks are skipped and the length is 4.
    EXPECT_EQ(std::string(*text, static_cast<size_t>(*length)), "DROP");
    ASSERT_NE(lex(&value, &input), 0);
    EXPECT_EQ(std::string(*text, static_cast<size_t>(*length)), "Index_1");
    // Zero marks the end of the text, so the two tokens were all there was.
    EXPECT_EQ(lex(&value, &input), 0);
}

// A program that names the variables holds copies of its own (copy
// relocations): the library sets them after every token all the same, the
// main scanner's and the connection pass's.
TEST(Library, TheVariablesAreSetWhereTheProgramReadsThem) {
    TvxCommandInput input(0, "HELP drop");
    tvxyy::YYSTYPE value{};
    ASSERT_NE(yylex(&value, &input), 0);
    EXPECT_EQ(std::string(yytext, static_cast<size_t>(yyleng)), "HELP");
    ASSERT_NE(yylex(&value, &input), 0);
    EXPECT_EQ(std::string(yytext, static_cast<size_t>(yyleng)), "drop");
    EXPECT_EQ(yylex(&value, &input), 0);
    // A flex scanner by default points these at standard input and output on its first call. Still
    // null after a whole scan, they show that the text came from the command input alone.
    EXPECT_EQ(yyin, nullptr);
    EXPECT_EQ(yyout, nullptr);

    TvxCommandInput clause(0, "DROP INDEX i FOR TEXT CONNECT  TO db");
    // The scanner writes through this pointer, so the array must stay at least as large as its
    // token value.
    uint64_t pair[2] = {0, 0};  // the pass's value: a length and a pointer
    // The words before the clause yield no tokens, so the first call already returns CONNECT TO.
    // The codes are bare numbers, and renumbering the grammar's tokens breaks these checks.
    ASSERT_EQ(xxlex(pair, &clause), 258);
    // Both words and the blanks between them are one token, kept as written: 7 + 2 + 2 = 11
    // characters.
    EXPECT_EQ(std::string(xxtext, static_cast<size_t>(xxleng)), "CONNECT  TO");
    ASSERT_EQ(xxlex(pair, &clause), 259);
    // The scanner leaves the name's case alone.
    EXPECT_EQ(std::string(xxtext, static_cast<size_t>(xxleng)), "db");
    EXPECT_EQ(xxlex(pair, &clause), 0);
}

}  // namespace
