// The library exception a call raises, for checking its codes, context and
// origin; a call that raises nothing is a test failure.
#ifndef DUV_RAISED_H
#define DUV_RAISED_H

#include <gtest/gtest.h>

#include "duv_exception.h"

namespace duvtest {

template <class Call>
DuvClException raised(Call call) {
    try {
        call();
    } catch (const DuvClException& e) {
        return e;
    }
    ADD_FAILURE() << "no exception";
    return DuvClException(DuvEnReasonCode_Success, nullptr);
}

}  // namespace duvtest

#endif
