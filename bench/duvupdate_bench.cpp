// Index building through the index library beside the engine alone, on
// the benchmark corpus (bench/setup): documents/s, MB/s of text and the
// peak resident memory of the process. Run each case alone
// (--benchmark_filter) to see its own peak.
//
//   EngineOnly           the engine's creation as hvkcreate_bench runs it
//                        (8 MB pool)
//   EngineLibraryParms   the engine's creation with the records the index
//                        library fills (code page 34, both parts)
//   UpdateObject         the same documents through the update object:
//                        names, TEXT in CCSID 1208, process, commit
//   ReplaceRemoveMerge   on that index, a batch replacing 10 % and removing
//                        5 % of the documents, then a merge
//   ExportsText          the documents through the exported functions, one
//                        commit per 1,000 documents
//   ExportsHtml          the files with their markup as HTML with a model
//                        (a field for the headings), likewise
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/hvkbench_corpus.h"
#include "duv_context.h"
#include "duv_docid.h"
#include "duv_errinfo.h"
#include "duv_exception.h"
#include "duv_index.h"
#include "duv_index_config.h"
#include "duv_index_merge.h"
#include "duv_index_update.h"
#include "duv_indexfile.h"
#include "duv_kernel_interface.h"
#include "duvapi.h"
#include "zol_lang.h"

namespace fs = std::filesystem;

namespace {

// A temporary directory tree for one index: idx for its files, wrk for working files, and the
// bench.ini it is created from. The destructor removes the whole tree, so an index or handle
// opened inside it has to be closed first; the cases below declare their Scratch before whatever
// uses it.
struct Scratch {
    Scratch() {
        char tmpl[] = "/tmp/duvupdatebenchXXXXXX";
        if (mkdtemp(tmpl) != nullptr) root = tmpl;
        idx = root + "/idx/";
        wrk = root + "/wrk/";
        fs::create_directories(idx);
        fs::create_directories(wrk);
        std::ofstream(root + "/bench.ini")
            << "[IndexId]\nVersion=4.6\n[Index]\nRespectCase=OFF\n[IndexV4]\nBlockMode=OFF\n";
    }
    ~Scratch() { fs::remove_all(root); }
    std::string root, idx, wrk;
};

// Sums the stripped texts, one pass over them. The texts are already in memory by then, because
// each case calls haveCorpus() before it measures.
uint64_t corpusBytes() {
    uint64_t bytes = 0;
    for (const std::string& d : hvkbench::corpus()) bytes += d.size();
    return bytes;
}

// Both arguments are the amounts of one iteration, not of the whole run: the invariant rate
// multiplies them by the iteration count before dividing by the time. Three iterations over 2,000
// documents in 6 s give 3 * 2,000 / 6 = 1,000 docs/s.
void report(benchmark::State& state, uint64_t documents, uint64_t bytes) {
    state.counters["MB/s"] =
        benchmark::Counter(static_cast<double>(bytes) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["docs/s"] =
        benchmark::Counter(static_cast<double>(documents), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["docs"] = static_cast<double>(documents);
    // On Linux ru_maxrss is in kilobytes, hence the 1024, while MB/s above counts millions of
    // bytes. It is the high-water mark of the process since its start, so it takes in the loaded
    // corpus and any case that ran earlier.
    struct rusage ru {};
    getrusage(RUSAGE_SELF, &ru);
    state.counters["peak_MB"] = static_cast<double>(ru.ru_maxrss) / 1024.0;
}

// The first call reads the corpus from disk, which keeps that cost ahead of the measured loop. On
// false the case is already marked as skipped, and the caller returns without entering its loop.
bool haveCorpus(benchmark::State& state) {
    if (!hvkbench::corpus().empty()) return true;
    state.SkipWithError("no documents: run bench/setup or set HVK_BENCH_DOCS");
    return false;
}

// The name depends on the index alone, 7 giving "doc-000007", so a later batch reaches the same
// documents again by their numbers.
std::string docName(size_t i) {
    char ach[32];
    snprintf(ach, sizeof ach, "doc-%06zu", i);
    return ach;
}

// An index "bench" made through the index library, and its update road.
class LibraryIndex {
public:
    explicit LibraryIndex(const Scratch& scratch) : context(&errorInfo) {
        index = std::make_unique<DuvClIndex>("bench", scratch.idx.c_str(), &context);
        index->initialize();
        index->setWorkingDirectory(scratch.wrk.c_str());
        index->create((scratch.root + "/bench.ini").c_str());
        index->prepareDocMapFiles();
    }
    // One batch over the documents [0, count) under their names: all of
    // them added, or (fChanges) one in ten replaced and one in twenty
    // removed. Answers the bytes indexed and counts the documents touched.
    uint64_t batch(size_t count, bool fChanges, size_t& rulTouched) {
        const auto& docs = hvkbench::corpus();
        index->prepareDocMapFiles();
        DuvClIndexUpdate update(*index);
        update.checkMemoryPool();
        const DuvClIndexConfig& config = *index->getConfig();
        // One id object serves the whole batch; storeName() gives it the next name on each turn.
        DuvClDocumentId id(index.get(), config.getMaxDocumentIdLength(), true);
        const ZolClLanguage language("en_US");
        uint64_t bytes = 0;
        rulTouched = 0;
        for (size_t i = 0; i < count; ++i) {
            // The two picks cannot meet, as a multiple of 20 leaves 0 when divided by 10. Of the
            // indexes 0 to 19, 0 is removed and 1 and 11 are replaced; 2,000 documents give 100
            // removals and 200 replacements, so 300 are touched.
            const bool fRemove = fChanges && i % 20 == 0;
            if (fChanges && !fRemove && i % 10 != 1) continue;
            // Counted before the attempt, so a refused document is still a touched one, whereas
            // its bytes are added only once updateDocument() has returned.
            ++rulTouched;
            const std::string name = docName(i);
            id.storeName(reinterpret_cast<const uint8_t*>(name.data()), static_cast<uint16_t>(name.size()));
            errorInfo.clearForCall();
            try {
                if (fRemove) {
                    update.removeDocument(id);
                } else {
                    // A replacement takes another document's text.
                    const std::string& d = docs[(fChanges ? i + 1 : i) % docs.size()];
                    // In a changing batch doc-000011 receives text 12, and the modulo wraps the
                    // last index round to text 0. CCSID 1208 is UTF-8.
                    update.updateDocument(id, DuvEnDocumentFormat_Text, nullptr, d.data(), d.size(), 1208,
                                          language);
                    bytes += d.size();
                }
            } catch (const DuvClException&) {
                // A file that is no UTF-8 text: refused before it was numbered.
            }
            // Reached after a refusal too, since the handler above swallows the exception; each
            // document therefore starts from a reset state.
            update.resetDocumentState();
        }
        // These two stand outside the try, so a failure here leaves batch() and ends the case in
        // guarded().
        update.process();
        update.commit();
        return bytes;
    }
    // Runs as a step of its own once batch() has returned, when that batch's update object is
    // already gone.
    void merge() {
        index->prepareDocMapFiles();
        DuvClIndexMerge merge(*index, &errorInfo);
        merge.process();
        merge.commit();
    }

    // The order of these members matters: the context is built on the address of errorInfo and the
    // index on that of the context. Members are destroyed in reverse, so the index goes first and
    // errorInfo last.
    DuvClErrorInfo errorInfo;
    DuvClContext context;
    std::unique_ptr<DuvClIndex> index;
};

void BM_EngineOnly(benchmark::State& state) {
    if (!haveCorpus(state)) return;
    Scratch scratch;
    for (auto _ : state) {
        // The pool size is in megabytes; createIndex() shifts it to 8 << 20 = 8,388,608 bytes.
        // Each iteration creates "bench" again in the same directories.
        const HvkStatus st = hvkbench::createIndex(hvkbench::corpus(), "bench", scratch.idx, scratch.wrk, 8);
        if (st.retcode != 0) {
            state.SkipWithError("creation failed");
            break;
        }
    }
    report(state, hvkbench::corpus().size(), corpusBytes());
}

void BM_EngineLibraryParmsRun(benchmark::State& state) {
    if (!haveCorpus(state)) return;
    Scratch scratch;
    DuvClErrorInfo errorInfo;
    DuvClIndexIdentity identity("parms", scratch.root.c_str(), scratch.root.c_str());
    // The identity is called "parms", so the settings are copied under that name before the
    // configuration is opened. The configuration only supplies the two parameter records; the
    // index built below is named "bench" and goes to idx.
    fs::copy_file(scratch.root + "/bench.ini", scratch.root + "/parms.ini");
    DuvClIndexConfig config(identity, errorInfo);
    config.open();
    DuvClKernelInterface kernel(identity, config);
    HvkCreateParm parm;
    DuvClKernelInterface::fillHvkCreateParm(parm, config);
    HvkSysParm sys;
    kernel.fillHvkSysParm(sys, config);
    const auto& docs = hvkbench::corpus();
    for (auto _ : state) {
        HvkStatus st{};
        void* h = nullptr;
        int32_t cur = 0;
        HVKcreateIndexInit(&h, "bench", scratch.idx.c_str(), scratch.wrk.c_str(), 'N', 'O', &parm, &sys, &cur,
                           &st);
        // The first non-zero retcode stops the loop and every later step, so st still holds that
        // first failure when it is reported. Documents are numbered from 1 here, from 0 in
        // createIndex().
        for (size_t i = 0; i < docs.size() && st.retcode == 0; ++i) {
            int32_t sp = 0;
            HvkDocInfo di{};
            di.usDocType = 1;
            HVKcreateIndexOneDocExt(h, docs[i].data(), static_cast<int32_t>(docs[i].size()),
                                    static_cast<int32_t>(i + 1), &sp, nullptr, &di, &st);
            // The item call follows the text call under the same document number, with a zeroed
            // item record, and only when the text was accepted.
            if (st.retcode == 0) {
                HvkItemValue item{};
                HVKcreateItemIndexOneDocExt(h, static_cast<int32_t>(i + 1), 0, &item, &di, &st);
            }
        }
        if (st.retcode == 0) HVKcreateIndexLast(h, &st);
        if (st.retcode == 0) HVKcreateIndexTerm(h, 'G', &st);
        if (st.retcode != 0) {
            state.SkipWithError(
                ("creation failed: " + std::to_string(st.retcode) + "/" + std::to_string(st.errcode))
                    .c_str());
            break;
        }
    }
    report(state, docs.size(), corpusBytes());
}

void BM_UpdateObjectRun(benchmark::State& state) {
    if (!haveCorpus(state)) return;
    const size_t count = hvkbench::corpus().size();
    uint64_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        {
            // The inner block makes the index and the directory be torn down while the timer is
            // paused. The library, declared second, is destroyed before the scratch tree it lives
            // in.
            Scratch scratch;
            LibraryIndex library(scratch);
            state.ResumeTiming();
            size_t touched = 0;
            bytes = library.batch(count, false, touched);
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
    report(state, count, bytes);
}

void BM_ReplaceRemoveMergeRun(benchmark::State& state) {
    if (!haveCorpus(state)) return;
    const size_t count = hvkbench::corpus().size();
    uint64_t bytes = 0;
    size_t documents = 0;
    for (auto _ : state) {
        state.PauseTiming();
        {
            Scratch scratch;
            LibraryIndex library(scratch);
            // Fills the index with the timer paused. The count it leaves in documents is
            // overwritten by the changing batch below.
            library.batch(count, false, documents);
            state.ResumeTiming();
            bytes = library.batch(count, true, documents);
            library.merge();
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
    // The rates refer to the touched documents only, 300 out of 2,000, although the measured time
    // includes the merge. Removals add to the document count but not to the bytes.
    report(state, documents, bytes);
}

// Through the exports: one commit per 1,000 documents.
void exportsRun(benchmark::State& state, const std::vector<std::string>& docs, DuvEnDocumentFormat enFormat,
                const char* pszModel) {
    if (!haveCorpus(state)) return;
    uint64_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Scratch scratch;
        DuvTyErrorInfoHandle info = nullptr;
        DuvTyContextHandle context = nullptr;
        DuvTyIndexHandle index = nullptr;
        // Each handle is made from an earlier one: context from error info, index from context,
        // update and document id from index. The deletions at the end go in the opposite order.
        duvHandleNewErrorInfo(&info);
        duvHandleNewContext(&context, info);
        duvHandleNewIndex(context, "bench", scratch.idx.c_str(), &index);
        duvIndexSetWorkingDirectory(index, scratch.wrk.c_str());
        bool fOk = duvIndexCreate(index, (scratch.root + "/bench.ini").c_str()) == DuvEnReturnCode_Success;
        if (pszModel != nullptr) {
            const std::string model = "<HTMLModel><HTMLFieldDefinition name=\"h\" tag=\"h1\"/></HTMLModel>";
            fOk = fOk && duvIndexAddDocumentModel(index, pszModel, model.data(), model.size()) ==
                             DuvEnReturnCode_Success;
        }
        DuvTyIndexUpdateHandle update = nullptr;
        DuvTyDocumentIDHandle id = nullptr;
        // Once fOk is false the && skips the calls that remain, leaving their handles null and the
        // document loop below unentered.
        fOk = fOk && duvHandleNewIndexUpdate(index, &update) == DuvEnReturnCode_Success;
        fOk = fOk && duvHandleNewDocumentID(index, &id) == DuvEnReturnCode_Success;
        state.ResumeTiming();
        bytes = 0;
        for (size_t i = 0; fOk && i < docs.size(); ++i) {
            const std::string name = docName(i);
            duvDocumentIDSetName(id, reinterpret_cast<const uint8_t*>(name.data()), name.size());
            const DuvEnReturnCode rc = duvIndexUpdateDocument(update, id, enFormat, pszModel, docs[i].data(),
                                                              docs[i].size(), 1208, "en_US");
            // A refused document adds no bytes, and the loop carries on with the next one unless
            // the test below ends it.
            if (rc <= DuvEnReturnCode_Warning) bytes += docs[i].size();
            if (duvErrorInfoGetAction(info) >= DuvEnErrorAction_Rollback && rc == DuvEnReturnCode_Error)
                fOk = false;
            // With 2,500 documents this commits after indexes 999, 1999 and 2499; with 2,000 the
            // last index meets both conditions and commits once.
            if (fOk && (i % 1000 == 999 || i + 1 == docs.size()))
                fOk = duvIndexUpdateProcess(update) == DuvEnReturnCode_Success &&
                      duvIndexUpdateCommit(update) == DuvEnReturnCode_Success;
        }
        state.PauseTiming();
        // The message is read from the error info handle, so this has to come before that handle
        // is deleted.
        if (!fOk) state.SkipWithError(duvErrorInfoGetContext(info));
        duvHandleDeleteDocumentID(&id);
        duvHandleDeleteIndexUpdate(&update);
        duvHandleDeleteIndex(&index);
        duvHandleDeleteContext(&context);
        duvHandleDeleteErrorInfo(&info);
        state.ResumeTiming();
        if (!fOk) break;
    }
    report(state, docs.size(), bytes);
}

void BM_ExportsText(benchmark::State& state) {
    exportsRun(state, hvkbench::corpus(), DuvEnDocumentFormat_Text, nullptr);
}
// The emptiness check in exportsRun() loads the stripped corpus as well, so peak_MB of this case
// includes both copies of the texts.
void BM_ExportsHtml(benchmark::State& state) {
    exportsRun(state, hvkbench::rawCorpus(), DuvEnDocumentFormat_Html, "m");
}

// A library failure ends the case with its reason and context.
template <void (*Run)(benchmark::State&)>
void guarded(benchmark::State& state) {
    // An exception that left the benchmark function would end the whole program; caught here, it
    // fails one case and the others still run. Unwinding has destroyed the case's Scratch by then,
    // so its directory is removed.
    try {
        Run(state);
    } catch (const DuvClException& e) {
        state.SkipWithError(("reason " + std::to_string(e.getReasonCode()) + ": " + e.getContext()).c_str());
    }
}

// The guarded cases are the ones that use the library's classes directly and so can meet its
// exceptions. The engine and export cases check status and return codes instead.
void BM_EngineLibraryParms(benchmark::State& state) { guarded<BM_EngineLibraryParmsRun>(state); }
void BM_UpdateObject(benchmark::State& state) { guarded<BM_UpdateObjectRun>(state); }
void BM_ReplaceRemoveMerge(benchmark::State& state) { guarded<BM_ReplaceRemoveMergeRun>(state); }

}  // namespace

// Iterations(3) fixes the number of passes instead of letting the framework search for one. Real
// time makes the rates count waiting for the disk, which CPU time would leave out.
BENCHMARK(BM_EngineOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_EngineLibraryParms)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_UpdateObject)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ReplaceRemoveMerge)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ExportsText)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ExportsHtml)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

BENCHMARK_MAIN();
