#define DUV_SOURCE "duv_tl/duv_attribute_number"

#include "duv_attribute.h"
#include "duv_attribute_parse.h"
#include "duv_context.h"
#include "duv_index.h"
#include "duv_origin.h"
#include "duv_trace.h"

namespace {

class NumberReader final : public DuvClAttribute::Reader {
public:
    NumberReader(DuvPfuNumberCallback pfuRead, void* pvUserData, const ZolClLanguage& language)
        : iv_pfuRead(pfuRead), iv_pvUserData(pvUserData), iv_rclLanguage(language) {}
    bool read(const DuvTyUTF16Unit* pText, uint64_t ullLength, double& rdValue, DuvTyFlag& rfValid,
              uint64_t& rullParsed) override {
        return iv_pfuRead(pText, ullLength, iv_rclLanguage.getLanguage(), iv_rclLanguage.getTerritory(),
                          iv_pvUserData, &rdValue, &rfValid, &rullParsed) != 0;
    }

private:
    DuvPfuNumberCallback iv_pfuRead;
    void* iv_pvUserData;
    const ZolClLanguage& iv_rclLanguage;
};

}  // namespace

DuvClAttributeNumber::~DuvClAttributeNumber() = default;

void DuvClAttributeNumber::process() {
    const char* pszOrigin = DUV_AT(63);
    DuvClFunctionTrace clTrace(pszOrigin, ZOL_TRACE_DETAIL_MED, DUV_COMP_UPDATE);
    const DuvClContext& context = *iv_rclIndex.getContext();
    DuvPfuNumberCallback pfuRead = context.getNumberCallback();
    void* pvUserData = context.getNumberUserData();
    if (pfuRead != nullptr) {
        traceCallback(reinterpret_cast<const void*>(pfuRead), pszOrigin);
    } else {
        pfuRead = duvParseNumberAttribute;
        pvUserData = nullptr;
    }
    NumberReader reader(pfuRead, pvUserData, iv_clLanguage);
    readItems(reader, DuvEnReasonCode_Invalid_number_attribute, pszOrigin);
}
