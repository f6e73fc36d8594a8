/* Thai word separation: a blank after every word that ICU's word break
 * iterator for the Thai locale finds. The character normalizer of a Thai
 * text owns one iterator and runs its text through duvThaiSeparateWords. */
#ifndef DUV_THAI_H
#define DUV_THAI_H

#include <stddef.h>

#include <unicode/uversion.h>

#include "duvapi.h"

U_NAMESPACE_BEGIN
class BreakIterator;
U_NAMESPACE_END

/* A new word break iterator for "th"/"TH", owned by the caller; an ICU
 * failure raises the base library's exception. */
icu::BreakIterator* duvCreateThaiWordBreakIterator();
/* Null is allowed. */
void duvDeleteBreakIterator(icu::BreakIterator* pclIterator) noexcept;

/* Copies each segment between two word boundaries followed by one blank,
 * as far as the room allows: a segment that does not fit stays in the
 * source, one that fits without its blank ends the call. A source of one
 * unit is copied as it is. rulSource is lowered by the units consumed;
 * returns the units written. */
size_t duvThaiSeparateWords(DuvTyUTF16Unit* pTarget, size_t ulRoom, const DuvTyUTF16Unit* pSource,
                            size_t& rulSource, icu::BreakIterator* pclIterator);

#endif
