/* The caller's interrupt test of one search: the skip callback record of the
 * condition when its flags hold HVK_SKIP_INTERRUPT (hvkapi.h). A long loop
 * asks `due` at every step; the test itself runs every `every` steps, so a
 * loop pays a countdown per step. A step that does more work counts as
 * more steps (`dueAfter`), so that the time between two tests stays about
 * the same whatever a step holds. An answer other than 0 is the search's
 * failure: return code 150 with the answer as error code, the first failure
 * of the status. */
#ifndef ENGINE_CORE_HVKINTR_H
#define ENGINE_CORE_HVKINTR_H

#include "hvkapi.h"
#include "hvkstatus.h"

/* Hits whose collection, evaluation or copy count as one step. */
inline constexpr int32_t HVK_HITS_PER_STEP = 64;

class HvkInterrupt {
public:
    explicit HvkInterrupt(const HvkSkipCallback* cb, int32_t every = 64)
        : cb_(cb != nullptr && (cb->cb_flags & HVK_SKIP_INTERRUPT) != 0 && cb->cb_func != nullptr ? cb
                                                                                                  : nullptr),
          every_(every),
          left_(every) {}

    /* True when the search is to end here; the status then says why. */
    bool due(HvkStatus* st) {
        if (cb_ == nullptr || --left_ > 0) return false;
        return ask(st);
    }
    /* due for a step worth `steps` steps (at least 1). */
    bool dueAfter(int64_t steps, HvkStatus* st) {
        if (cb_ == nullptr) return false;
        if (steps < 1) steps = 1;
        if (left_ > steps) {
            left_ -= static_cast<int32_t>(steps);
            return false;
        }
        return ask(st);
    }

private:
    bool ask(HvkStatus* st) {
        left_ = every_;
        const int32_t answer = cb_->cb_func(nullptr, cb_->cb_data);
        if (answer == 0) return false;
        hvk_FailFirst(st, HVK_RC_SKIP_CALLBACK, answer);
        return true;
    }

    const HvkSkipCallback* cb_;
    int32_t every_;
    int32_t left_;
};

#endif
