/* The character entity references of HTML 4.01 that the HTML parser
 * decodes: the character (one UTF-16 unit) and the whole reference from
 * '&' through ';' (16 units, zero-padded), sorted by the reference in
 * code-unit order for an exact, case-sensitive binary search. */
#ifndef DUV_HTMLENTITIES_H
#define DUV_HTMLENTITIES_H

#include <stddef.h>

#include "duvapi.h"

struct DuvStHtmlEntity {
    DuvTyUTF16Unit wcCharacter;
    DuvTyUTF16Unit awcReference[16];
};

enum { DUV_HTML_ENTITY_COUNT = 252 };

extern const DuvStHtmlEntity duvHtmlEntityTable[DUV_HTML_ENTITY_COUNT];

#endif
