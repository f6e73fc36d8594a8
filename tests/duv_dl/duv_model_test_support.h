// Test support of the document models: running a definition and catching
// what it raises.
#ifndef DUV_MODEL_TEST_SUPPORT_H
#define DUV_MODEL_TEST_SUPPORT_H

#include <string.h>

#include <string>

#include <gtest/gtest.h>

#include "duv_documentmodel.h"
#include "duv_exception.h"
#include "duv_xpathmatcher.h"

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

// Open nodes written as a path: "book/title", "book/@id", "book/#comment",
// "?xml-stylesheet" (a processing instruction); the root is always there.
class NodeStack {
public:
    explicit NodeStack(const std::string& path) {
        add(DuvEnXPathNodeType_Root, nullptr);
        size_t start = 0;
        while (start < path.size()) {
            size_t end = path.find('/', start);
            if (end == std::string::npos) end = path.size();
            const std::string part = path.substr(start, end - start);
            if (part[0] == '@')
                add(DuvEnXPathNodeType_Attribute, part.c_str() + 1);
            else if (part == "#comment")
                add(DuvEnXPathNodeType_Comment, nullptr);
            else if (part[0] == '?')
                add(DuvEnXPathNodeType_ProcessingInstruction, part.c_str() + 1);
            else
                add(DuvEnXPathNodeType_Element, part.c_str());
            start = end + 1;
        }
    }
    ~NodeStack() {
        while (DuvClXPathNode* p = stack.pop()) delete p;
    }
    DuvClXPathNodeStack stack;

private:
    void add(DuvEnXPathNodeType type, const char* name) {
        auto* p = new DuvClXPathNode(type);
        p->setName(name);
        stack.push(p);
    }
};

inline std::u16string u16(const DuvTyUTF16Unit* p) { return p != nullptr ? std::u16string(p) : u"<null>"; }

}  // namespace duvtest

#endif
