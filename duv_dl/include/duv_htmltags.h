/* The HTML parser's table of the 118 tags it knows: what each does to the
 * text (drop the tag, break the words, end a paragraph, open a field,
 * exclude deleted text) and whether it ends an open field. Block-level
 * tags break the words, so that "a<br>b", cells of a table and the last
 * and first word of two paragraphs stay apart; inline tags are dropped
 * and join their words. Names are lower
 * case, 10 UTF-16 units zero-padded, sorted in code-unit order for binary
 * search with an exact comparison. There is no "meta" entry, and the menu
 * tag is spelled "menue". */
#ifndef DUV_HTMLTAGS_H
#define DUV_HTMLTAGS_H

#include <stddef.h>
#include <stdint.h>

#include "duvapi.h"

enum DuvEnHtmlTagAction : int32_t {
    DuvEnHtmlTagAction_Remove = 0,
    DuvEnHtmlTagAction_Field = 1,
    DuvEnHtmlTagAction_Whitespace = 2,
    DuvEnHtmlTagAction_ParagraphEnd = 3,
    DuvEnHtmlTagAction_Excluded = 4
};

struct DuvStHtmlTag {
    DuvTyUTF16Unit awcName[10];
    DuvEnHtmlTagAction enAction;
    int32_t lEndField;
};

enum { DUV_HTML_TAG_COUNT = 118 };

extern const DuvStHtmlTag duvHtmlTagTable[DUV_HTML_TAG_COUNT];

/* The entry of a NUL-terminated lower-case tag name, or null. */
const DuvStHtmlTag* duvHtmlFindTag(const DuvTyUTF16Unit* pwszName);

/* Whether the NUL-terminated lower-case tag name is one that can carry a
 * field: "a", "address", "au", "author", "h1" to "h6", "title". */
bool duvHtmlIsFieldTag(const DuvTyUTF16Unit* pwszName);

#endif
