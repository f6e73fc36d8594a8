// The engine's worker threads (hvkthread.h).
#include "hvkthread.h"

#include <pthread.h>

#include "hvkstatus.h"

HvkSignalBlock::HvkSignalBlock(int sig) {
    sigset_t set;
    if (sig == 0) {
        sigfillset(&set);
    } else {
        sigemptyset(&set);
        sigaddset(&set, sig);
    }
    // m_old receives the mask as it stood before, for hadBlocked and for the destructor, which
    // must run on this same thread.
    pthread_sigmask(SIG_BLOCK, &set, &m_old);
}

HvkSignalBlock::~HvkSignalBlock() { pthread_sigmask(SIG_SETMASK, &m_old, nullptr); }

void HvkFailureLatch::record(const HvkStatus& st) {
    if (st.retcode == 0) return;
    int none = 0;
    // The step from 0 to 1 admits one recorder. State 2 is stored only after m_status is written,
    // so a reader that sees 2 also sees the whole status.
    if (!m_state.compare_exchange_strong(none, 1, std::memory_order_acq_rel)) return;
    m_status = st;
    m_state.store(2, std::memory_order_release);
}

void HvkFailureLatch::recordCaught() noexcept {
    HvkStatus st{};
    hvk_StatusFromCaught(&st);
    record(st);
}

bool HvkFailureLatch::reportInto(HvkStatus* st) const {
    if (m_state.load(std::memory_order_acquire) != 2) return false;
    if (st != nullptr && st->retcode == 0) *st = m_status;
    return true;
}

void HvkFailureLatch::clear() {
    m_status = HvkStatus{};
    m_state.store(0, std::memory_order_release);
}
