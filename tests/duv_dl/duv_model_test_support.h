// Test support of the document models: running a definition and catching
// what it raises.
#ifndef DUV_MODEL_TEST_SUPPORT_H
#define DUV_MODEL_TEST_SUPPORT_H

#include <string.h>

#include <string>

#include <gtest/gtest.h>

#include "duv_documentmodel.h"
#include "duv_exception.h"

namespace duvtest {

struct Failure {
    bool bThrown = false;
    DuvEnReasonCode enReason = DuvEnReasonCode_Success;
    DuvEnReturnCode enReturnCode = DuvEnReturnCode_Success;
    DuvEnErrorAction enAction = DuvEnErrorAction_Ignore;
    std::string context;
    std::string origin;
};

// Parses the definition; what a library exception carried, if one came.
inline Failure parse(DuvClDocumentModel& model, const std::string& definition) {
    Failure f;
    try {
        model.parseDefinition(definition.data(), definition.size());
    } catch (const DuvClException& e) {
        f.bThrown = true;
        f.enReason = e.getReasonCode();
        f.enReturnCode = e.getReturnCode();
        f.enAction = e.getAction();
        f.context = e.getContext();
        f.origin = e.getModule() != nullptr ? e.getModule() : "";
    }
    return f;
}

// The error context addErrorContext appends to an empty error.
inline std::string errorContext(const DuvClDocumentModel& model) {
    DuvClErrorData data;
    model.addErrorContext(data);
    return data.getContext();
}

inline std::u16string u16(const DuvTyUTF16Unit* p) { return p != nullptr ? std::u16string(p) : u"<null>"; }

}  // namespace duvtest

#endif
