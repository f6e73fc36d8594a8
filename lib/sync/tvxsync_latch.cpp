// Exclusive latches on records in shared memory.
#include "host/host_kobj.h"
#include "host/host_trace.h"
#include "tvxsync_common.h"
#include "tvxsync_implement.h"

TvxLatchImplement::~TvxLatchImplement() = default;

bool TvxLatchImplement::requestExclusive() {
    TvxLatch& o = ivOwner;
    volatile void* word = &o.ivLatchMem->latchWord;
    if (hostLatchExchange(word) != 0) {
        // A holder that died inside the latch is recovered here, and by
        // the waiting itself should it die later.
        if (hostLatchRecover(word) == 1) {
            if (hostTraceMask() != 0)
                TvxSxmImplement::traceFunction(tvxsync::kPointBase + 0x80, "hostLatchRecover()", 1);
            if (hostLatchExchange(word) == 0) {
                o.ivExclusive = true;
                return true;
            }
        }
        // A cancelled wait leaves the latch to its holder.
        if (hostLatchConflict(word) != 0) return false;
    }
    o.ivExclusive = true;
    return true;
}

void TvxLatchImplement::releaseExclusive() {
    ivOwner.ivExclusive = false;
    hostLatchRelease(&ivOwner.ivLatchMem->latchWord);
}

TvxLatch::TvxLatch(TvxLatchMem* latch)
    : ivErrorState(0),
      ivLatchMem(latch),
      ivGuardWord(nullptr),
      ivSharedWord(nullptr),
      ivReaderCount(nullptr),
      ivExclusive(false) {
    new (ivImplement.place()) TvxLatchImplement(*this);
    if (latch == nullptr) {
        ivErrorState = 0x6008;
        return;
    }
    ivGuardWord = &latch->guardWord;
    ivSharedWord = &latch->sharedWord;
    ivReaderCount = &latch->readerCount;
    *ivGuardWord = 0;
    *ivSharedWord = 0;
    *ivReaderCount = 0;
}

// A held latch stays held: the holder's process decides when to let go.
TvxLatch::~TvxLatch() { ivImplement->~TvxLatchImplement(); }

bool TvxLatch::requestExclusive(int32_t) {
    if (ivLatchMem == nullptr) return true;
    return ivImplement->requestExclusive();
}

void TvxLatch::releaseExclusive() {
    if (ivLatchMem == nullptr) return;
    ivImplement->releaseExclusive();
}
