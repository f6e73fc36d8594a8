// Wraps one base-library converter, made for a fixed pair of CCSIDs and owned by the handle, and
// turns the error state it leaves behind into an exception. The error information is only stored,
// and the destructor does not free it.
#define DUV_SOURCE "duv_common/duv_cpconverter"

#include "duv_cpconverter.h"

#include "duv_exception.h"
#include "duv_memory.h"
#include "zol_cpconv.h"

namespace {

ZolClCCSID ccsidOf(DuvTyCCSID usNumber) { return ZolClCCSID(static_cast<ZolClCCSID::ZolEnCCSID>(usNumber)); }

}  // namespace

DuvClCpConverterHandle::DuvClCpConverterHandle(DuvTyCCSID usSource, DuvTyCCSID usTarget,
                                               DuvClErrorInfo* pclErrorInfo)
    : iv_pclConverter(duvNew<ZolClCodePage2CodePageConverter>(ccsidOf(usSource), ccsidOf(usTarget))),
      iv_pclErrorInfo(pclErrorInfo) {}

DuvClCpConverterHandle::~DuvClCpConverterHandle() { duvDelete(iv_pclConverter); }

bool DuvClCpConverterHandle::isSupported() const { return iv_pclConverter->isSupported(); }

void DuvClCpConverterHandle::convert(const char* pSource, uint64_t ullSourceSize, char* pTarget,
                                     uint64_t ullCapacity, uint64_t& rullWritten) {
    // A size that is negative as a signed count is a caller's slip, never
    // memory: refused before a byte is read.
    if (ullSourceSize > INT64_MAX || ullCapacity > INT64_MAX) {
        DuvClException clException(DuvEnReasonCode_Invalid_argument, nullptr);
        DUV_THROW(clException);
    }
    // The count is stored before the error state is looked at, so the caller has it even when the
    // next statement throws. A refused size leaves the caller's variable untouched.
    rullWritten =
        iv_pclConverter->convertBytes(pTarget, ullCapacity, static_cast<const void*>(pSource), ullSourceSize);
    duvThrowOnZolError(DUV_HERE, iv_pclConverter->getError());
}
