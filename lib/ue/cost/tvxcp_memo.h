/* The estimates of the process's last optimizations. The planner asks the
 * cost function at every statement, and compiling the argument and asking
 * the engine open the index each time, which costs more than a search of a
 * rare word. So the process keeps what that work gave, by index name,
 * index directory, code page and search argument, and gives it again while
 * the index's files are as the stamp taken before the work found them
 * (tvxudf_stamp.h). Only a successful estimate is kept; at most
 * kTvxCostMemoMax, the least recently used going first. A stamp that
 * confirmed an estimate holds for the trust window (one second unless set)
 * without being taken again: the planner asks at every statement, and the
 * stamp's calls to the file system would cost a rare word's search a tenth
 * of its time, so an estimate may lag a change of the index by that long
 * (it steers a plan, never a result). The caller still takes the index's
 * shared lock for an estimate it recalls, so an index under update leaves
 * the defaults as before. */
#ifndef LIB_UE_TVXCP_MEMO_H
#define LIB_UE_TVXCP_MEMO_H

#include <stddef.h>
#include <stdint.h>

#include <string>

#include "tvxudf_stamp.h"

constexpr size_t kTvxCostMemoMax = 32;

/* What the compile and the engine gave for one argument. */
struct TvxCostEstimate {
    std::string condition; /* the compiled text */
    int32_t resultLimit = 0;
    int32_t expansionLimit = 0;
    int32_t stopSearch = 0;
    int32_t conditionFlags = 0;
    bool compileWarning = false;
    int32_t hits = 0;      /* the engine's answer */
    int32_t documents = 0; /* documents of the index */
};

/* The key of an argument on an index. */
std::string TvxCostMemoKey(const char* indexName, const char* indexDirectory, int32_t ccsid,
                           const char* argument);

/* The kept estimate of the key, when the index's files are unchanged; else
 * false, with the stamp now in *stamp for TvxRememberEstimate. */
bool TvxRecallEstimate(const std::string& key, const char* indexDirectory, const char* indexName,
                       TvxCostEstimate* estimate, TvxIndexStamp* stamp);

/* Keeps the estimate under the stamp taken before it was made. */
void TvxRememberEstimate(const std::string& key, TvxIndexStamp stamp, const TvxCostEstimate& estimate);

/* Drops every kept estimate; returns how many there were. */
size_t TvxForgetEstimates();

/* The tests' seam: how long a confirmed stamp holds, in nanoseconds. */
void TvxSetCostMemoTrustWindow(int64_t window);

#endif
