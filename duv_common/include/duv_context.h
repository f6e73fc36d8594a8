/* The context behind a context handle: the error information that the
 * objects opened on it report into, the caller's search callbacks and the
 * search timers. The callbacks are only stored here; the search side and
 * the attribute functions call them. */
#ifndef DUV_CONTEXT_H
#define DUV_CONTEXT_H

#include <stdint.h>

#include "duvapi.h"
#include "zol_utils.h"

class DuvClErrorInfo;

/* Stores pointers without owning them: there is no destructor, so the error information and the
   user data must stay valid for as long as they are used through the context. There is no locking
   either; setting a callback while another thread reads it needs protection by the caller. */
class DUV_EXPORT DuvClContext {
public:
    enum { SEARCH_TIMERS = 6 };

    /* Stored as given, without a null check. The callbacks start as null and the kinds and the
       sort order as 0. */
    explicit DuvClContext(DuvClErrorInfo* pclErrorInfo) : iv_pclErrorInfo(pclErrorInfo) {}

    DuvClErrorInfo* getErrorInfo() const { return iv_pclErrorInfo; }

    /* Function, order and user data are replaced together, so a callback does not meet the user
       data of an earlier one. Passing null for the function returns to the initial state of no
       callback. The other setters work in the same way. */
    void setRankingCallback(DuvPfuRankingCallback pfuCallback, DuvEnSortOrder enSortOrder, void* pvUserData) {
        iv_pfuRankingCallback = pfuCallback;
        iv_enSortOrder = enSortOrder;
        iv_pvRankingUserData = pvUserData;
    }
    void setSkipDocumentSetCallback(DuvPfuSkipDocumentSetCallback pfuCallback, void* pvUserData) {
        iv_pfuSkipDocumentSetCallback = pfuCallback;
        iv_pvSkipDocumentSetUserData = pvUserData;
    }
    void setDateCallback(DuvPfuDateCallback pfuCallback, int32_t lKind, void* pvUserData) {
        iv_pfuDateCallback = pfuCallback;
        iv_lDateCallbackKind = lKind;
        iv_pvDateUserData = pvUserData;
    }
    void setNumberCallback(DuvPfuNumberCallback pfuCallback, int32_t lKind, void* pvUserData) {
        iv_pfuNumberCallback = pfuCallback;
        iv_lNumberCallbackKind = lKind;
        iv_pvNumberUserData = pvUserData;
    }

    DuvPfuRankingCallback getRankingCallback() const { return iv_pfuRankingCallback; }
    DuvEnSortOrder getSortOrder() const { return iv_enSortOrder; }
    void* getRankingUserData() const { return iv_pvRankingUserData; }
    DuvPfuSkipDocumentSetCallback getSkipDocumentSetCallback() const { return iv_pfuSkipDocumentSetCallback; }
    void* getSkipDocumentSetUserData() const { return iv_pvSkipDocumentSetUserData; }
    DuvPfuDateCallback getDateCallback() const { return iv_pfuDateCallback; }
    int32_t getDateCallbackKind() const { return iv_lDateCallbackKind; }
    void* getDateUserData() const { return iv_pvDateUserData; }
    DuvPfuNumberCallback getNumberCallback() const { return iv_pfuNumberCallback; }
    int32_t getNumberCallbackKind() const { return iv_lNumberCallbackKind; }
    void* getNumberUserData() const { return iv_pvNumberUserData; }
    /* i must be 0 to SEARCH_TIMERS - 1, that is 0 to 5; it is not checked. The reference is to the
       timer inside the context, so starting or stopping it changes the shared one, and it ends
       with the context. */
    ZolClTiming& getSearchTimer(int i) { return iv_aclSearchTimers[i]; }

private:
    DuvClErrorInfo* iv_pclErrorInfo;
    DuvPfuRankingCallback iv_pfuRankingCallback = nullptr;
    DuvEnSortOrder iv_enSortOrder = 0;
    void* iv_pvRankingUserData = nullptr;
    DuvPfuSkipDocumentSetCallback iv_pfuSkipDocumentSetCallback = nullptr;
    void* iv_pvSkipDocumentSetUserData = nullptr;
    DuvPfuDateCallback iv_pfuDateCallback = nullptr;
    int32_t iv_lDateCallbackKind = 0;
    void* iv_pvDateUserData = nullptr;
    DuvPfuNumberCallback iv_pfuNumberCallback = nullptr;
    int32_t iv_lNumberCallbackKind = 0;
    void* iv_pvNumberUserData = nullptr;
    ZolClTiming iv_aclSearchTimers[SEARCH_TIMERS];
};

#endif
