#define DUV_SOURCE "duv_dl/duv_textcursor"
#include "duv_textcursor.h"

#include "duv_docinputscanner.h"

DuvClTextCursor::DuvClTextCursor(DuvClDocInputScanner& source, uint64_t ullTag)
    : iv_pclSource(nullptr),
      iv_ullTag(ullTag),
      iv_pEnd(nullptr),
      iv_pCurrent(nullptr),
      iv_pMark(nullptr),
      iv_pPendingStart(nullptr),
      iv_pPendingEnd(nullptr) {
    attach(source);
}

DuvClTextCursor::~DuvClTextCursor() {
    iv_pclSource = nullptr;
    iv_pEnd = iv_pCurrent = iv_pMark = iv_pPendingStart = iv_pPendingEnd = nullptr;
}

void DuvClTextCursor::attach(DuvClDocInputScanner& source) {
    iv_pclSource = &source;
    size_t ulLength = 0;
    const DuvTyUTF16Unit* pText = source.obtainText(ulLength);
    iv_pCurrent = iv_pMark = iv_pPendingStart = iv_pPendingEnd = pText;
    iv_pEnd = pText != nullptr ? pText + ulLength : nullptr;
}
