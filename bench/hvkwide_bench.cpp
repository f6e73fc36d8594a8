// Wide conditions: an OR of n ANDs of two frequent words ("the" and "of"),
// plain, each AND in parentheses, and with the same-sentence operator in
// place of the AND, over every paragraph of the documentation (with
// --long, the prose rows: the paragraphs, the three longest pages and one
// row of 2 MB, see hvkbench_corpus.h), as the SQL search asks for them (a memory result of one entry per
// document, the interrupt test installed). For each form and n it prints the documents found, the median of R
// timed searches (after one untimed one), that time over the time of n = 8 (the growth with the terms), and
// the process's peak memory (VmHWM) once the searches of that n have run.
//
//   bench/setup                      # the Python documentation, once
//   build/release/bin/hvkwide_bench [--runs R] [--terms N,N,...] [--form FORM] [--long]
//   build/release/bin/hvkwide_bench [--long] --once FORM N   # one search, to profile
//
// FORM is and, paren or sentence. The last line is a digest of every
// search's documents: a change that must leave results alone must leave it
// alone.
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/hvkbench_corpus.h"

namespace fs = std::filesystem;

namespace {

// The process's peak resident memory in KB (VmHWM).
long peakKb() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0) return strtol(line.c_str() + 6, nullptr, 10);
    return 0;
}

// The condition text that the SQL compiler writes for the form.
std::string condition(const std::string& form, int n) {
    const char* op = form == "sentence" ? " *0 " : " *  ";
    std::string q;
    for (int i = 0; i < n; ++i) {
        if (i > 0) q += " +  ";
        if (form == "paren") q += " ( ";
        q += std::string("\"the\"") + op + "\"of\"";
        if (form == "paren") q += " ) ";
    }
    return q;
}

int32_t neverInterrupted(HvkSkipRequest*, void*) { return 0; }

struct Outcome {
    HvkStatus st{};
    std::vector<int32_t> docs;
};

Outcome search(void** handle, const std::string& dir, const std::string& wrk, const std::string& q) {
    HvkSearchCond cond{};
    cond.codepage = 5;
    cond.kind = HVK_COND_QUERY_ITEMS;
    cond.query = q.c_str();
    HvkSkipCallback interrupt{};
    interrupt.cb_func = &neverInterrupted;
    interrupt.cb_flags = HVK_SKIP_INTERRUPT;
    cond.skip_callback = &interrupt;
    HvkResult r{};
    r.res_type = HVK_RES_MEMORY;
    r.res_dataform = 2;
    r.res_handle_memory = 35000000;
    Outcome o;
    HVKsearchIndex(handle, "wide", dir.c_str(), wrk.c_str(), cond, nullptr, nullptr, nullptr, &r, &o.st);
    if (r.res_handle == nullptr) return o;
    HvkStatus st{};
    HVKsearchIndex_OpenResult(r.res_handle, nullptr, &st);
    for (;;) {
        HvkOccurrence* occ = nullptr;
        int32_t n = 0;
        float score = 0;
        HVKsearchIndex_LookResult_Doc(r.res_handle, -1, &occ, &n, &score, nullptr, &st);
        if (st.retcode != 0) break;
        o.docs.push_back(occ[0].docno);
    }
    HVKsearchIndex_CloseResult(r.res_handle, nullptr, &st);
    HVKsearchIndex_ReleaseResult(r.res_handle, &st);
    return o;
}

double secondsOf(void** handle, const std::string& dir, const std::string& wrk, const std::string& q,
                 Outcome* out) {
    const auto t0 = std::chrono::steady_clock::now();
    *out = search(handle, dir, wrk, q);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

std::vector<int> termList(const char* text) {
    std::vector<int> v;
    for (const char* p = text; *p != '\0';) {
        char* end = nullptr;
        const long n = strtol(p, &end, 10);
        if (end == p || n < 1) return {};
        v.push_back(static_cast<int>(n));
        p = *end == ',' ? end + 1 : end;
    }
    return v;
}

int usage() {
    fprintf(
        stderr,
        "usage: hvkwide_bench [--runs R] [--terms N,N,...] [--form FORM] [--long] | [--long] --once FORM N\n"
        "  FORM: and, paren or sentence\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 5;
    std::vector<int> terms = {8, 16, 32, 64};
    std::string onceForm, onlyForm;
    int onceTerms = 0;
    bool longRows = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--long") {
            longRows = true;
        } else if (a == "--runs" && i + 1 < argc) {
            runs = atoi(argv[++i]);
        } else if (a == "--terms" && i + 1 < argc) {
            terms = termList(argv[++i]);
        } else if (a == "--form" && i + 1 < argc) {
            onlyForm = argv[++i];
        } else if (a == "--once" && i + 2 < argc) {
            onceForm = argv[++i];
            onceTerms = atoi(argv[++i]);
        } else {
            return usage();
        }
    }
    if (runs < 1 || terms.empty() || (!onceForm.empty() && onceTerms < 1)) return usage();

    const std::vector<std::string> rows =
        longRows ? hvkbench::proseRows(hvkbench::docsRoot()) : hvkbench::allParagraphs(hvkbench::docsRoot());
    if (rows.empty()) {
        fprintf(stderr, "hvkwide_bench: no paragraphs in %s (run bench/setup)\n",
                hvkbench::docsRoot().c_str());
        return 1;
    }
    char tmpl[] = "/tmp/hvkwideXXXXXX";
    if (mkdtemp(tmpl) == nullptr) return 1;
    const std::string root = tmpl, dir = root + "/idx", wrk = root + "/wrk";
    fs::create_directories(dir);
    fs::create_directories(wrk);
    const HvkStatus built = hvkbench::createIndex(rows, "wide", dir, wrk, 8);
    if (built.retcode != 0) {
        fprintf(stderr, "hvkwide_bench: index build failed: %d/%d\n", built.retcode, built.errcode);
        fs::remove_all(root);
        return 1;
    }
    void* handle = nullptr;
    int rc = 0;
    if (!onceForm.empty()) {
        const Outcome o = search(&handle, dir, wrk, condition(onceForm, onceTerms));
        printf("%s %d: status %d/%d, %zu documents, peak %ld KB\n", onceForm.c_str(), onceTerms, o.st.retcode,
               o.st.errcode, o.docs.size(), peakKb());
        rc = o.st.retcode != 0;
    } else {
        printf("hvkwide_bench: %zu rows, %d runs each\n", rows.size(), runs);
        printf("%-9s %5s %8s %10s %9s %9s\n", "form", "terms", "docs", "median_ms", "over_8", "peak_MB");
        hvkbench::Digest digest;
        for (const char* form : {"and", "paren", "sentence"}) {
            if (!onlyForm.empty() && onlyForm != form) continue;
            double base = 0;
            for (int n : terms) {
                const std::string q = condition(form, n);
                Outcome o;
                secondsOf(&handle, dir, wrk, q, &o);
                std::vector<double> t;
                for (int r = 0; r < runs && o.st.retcode == 0; ++r)
                    t.push_back(secondsOf(&handle, dir, wrk, q, &o));
                if (o.st.retcode != 0) {
                    printf("%-9s %5d failed: %d/%d\n", form, n, o.st.retcode, o.st.errcode);
                    rc = 1;
                    continue;
                }
                const double ms = hvkbench::percentile(t, 0.5) * 1000.0;
                if (n == 8) base = ms;
                char over[16] = "-";
                if (base > 0) snprintf(over, sizeof over, "%.2f", ms / base);
                printf("%-9s %5d %8zu %10.2f %9s %9.1f\n", form, n, o.docs.size(), ms, over,
                       static_cast<double>(peakKb()) / 1024.0);
                digest.add(&n, sizeof n);
                digest.add(o.docs.data(), o.docs.size() * sizeof(int32_t));
            }
        }
        printf("digest %s\n", digest.hex().c_str());
    }
    HvkStatus st{};
    HVKsearchIndex_Release(&handle, &st);
    fs::remove_all(root);
    return rc;
}
