// The out-of-line members of TvxError: its destructor (and with it the
// virtual table), the assignment through the flat form, and the process-wide
// UTF-8 switch of the message texts.
#include <cstdlib>

#include "tvxerror.h"

bool TvxError::cvGenerateMessageInUTF8 = false;

TvxError::~TvxError() { TvxErrorReset(&ivErrorInfo); }

// The target carries what the source's flat form carries: kinds, error codes,
// inserts and the order of the entries; function ids and reasons become 0.
TvxError& TvxError::operator=(const TvxError& other) {
    if (this == &other) return *this;
    constexpr size_t kFixed = 4097;
    char fixed[kFixed];
    size_t size = TvxErrorGetExportSize(&other.ivErrorInfo);
    char* buffer = fixed;
    if (size > kFixed) {
        buffer = static_cast<char*>(std::malloc(size));
        if (buffer == nullptr) {
            TvxError local;
            local.setTvxError(105, 0x1B000250, 7);
            local.trace(true);
            buffer = fixed;
            size = kFixed;
        }
    }
    TvxErrorExport(&other.ivErrorInfo, size, buffer);
    TvxErrorReset(&ivErrorInfo);
    TvxErrorImport(buffer, &ivErrorInfo);
    if (buffer != fixed) std::free(buffer);
    return *this;
}
