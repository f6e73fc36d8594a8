#define DUV_SOURCE "duv_tl/duv_attribute_date"

#include "duv_attribute.h"
#include "duv_attribute_parse.h"
#include "duv_context.h"
#include "duv_index.h"
#include "duv_origin.h"
#include "duv_trace.h"

namespace {

class DateReader final : public DuvClAttribute::Reader {
public:
    DateReader(DuvPfuDateCallback pfuRead, void* pvUserData, const ZolClLanguage& language)
        : iv_pfuRead(pfuRead), iv_pvUserData(pvUserData), iv_rclLanguage(language) {}
    bool read(const DuvTyUTF16Unit* pText, uint64_t ullLength, double& rdValue, DuvTyFlag& rfValid,
              uint64_t& rullParsed) override {
        uint16_t usDay = 0, usMonth = 0, usYear = 0;
        const bool fOk =
            iv_pfuRead(pText, ullLength, iv_rclLanguage.getLanguage(), iv_rclLanguage.getTerritory(),
                       iv_pvUserData, &usDay, &usMonth, &usYear, &rfValid, &rullParsed) != 0;
        rdValue = duvCodeDate(usDay, usMonth, usYear);
        return fOk;
    }

private:
    DuvPfuDateCallback iv_pfuRead;
    void* iv_pvUserData;
    const ZolClLanguage& iv_rclLanguage;
};

}  // namespace

DuvClAttributeDate::~DuvClAttributeDate() = default;

void DuvClAttributeDate::process() {
    const char* pszOrigin = DUV_AT(62);
    DuvClFunctionTrace clTrace(pszOrigin, ZOL_TRACE_DETAIL_MED, DUV_COMP_UPDATE);
    const DuvClContext& context = *iv_rclIndex.getContext();
    DuvPfuDateCallback pfuRead = context.getDateCallback();
    void* pvUserData = context.getDateUserData();
    if (pfuRead != nullptr) {
        traceCallback(reinterpret_cast<const void*>(pfuRead), pszOrigin);
    } else {
        pfuRead = duvParseDateAttribute;
        pvUserData = nullptr;
    }
    DateReader reader(pfuRead, pvUserData, iv_clLanguage);
    readItems(reader, DuvEnReasonCode_Invalid_date_attribute, pszOrigin);
}
