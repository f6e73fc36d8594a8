// The HTML tag table and the field-tag test.
#include "duv_htmltags.h"

namespace {

// Keeps a sorted table of HTML tag names, each with the action to take for it, and finds names in
// it by binary search. The small builder functions fill the entries from plain literals, and
// compareName supplies the order the search relies on. duvHtmlIsFieldTag builds on the search to
// tell whether a tag may delimit a field. Names are compared exactly, so callers must pass them in
// lower case and NUL-terminated.
constexpr DuvStHtmlTag tag(const char* psz, DuvEnHtmlTagAction enAction = DuvEnHtmlTagAction_Remove,
                           int32_t lEndField = 0) {
    DuvStHtmlTag st{{}, enAction, lEndField};
    // At most ten characters are copied and the rest stay zero. A ten-letter name such as
    // "blockquote" fills all ten places and has no terminator, which compareName allows for.
    for (int i = 0; i < 10 && psz[i] != '\0'; ++i) st.awcName[i] = static_cast<DuvTyUTF16Unit>(psz[i]);
    return st;
}

// Fields and paragraph ends set the end-field value to 1; the other entries keep the default 0.
constexpr DuvStHtmlTag field(const char* psz) { return tag(psz, DuvEnHtmlTagAction_Field, 1); }
constexpr DuvStHtmlTag space(const char* psz) { return tag(psz, DuvEnHtmlTagAction_Whitespace); }
constexpr DuvStHtmlTag paragraph(const char* psz) { return tag(psz, DuvEnHtmlTagAction_ParagraphEnd, 1); }

// Negative, 0 or positive as the NUL-terminated name sorts against the entry.
int compareName(const DuvTyUTF16Unit* pwszName, const DuvStHtmlTag& st) {
    for (int i = 0; i < 10; ++i) {
        if (pwszName[i] != st.awcName[i]) return pwszName[i] < st.awcName[i] ? -1 : 1;
        // Both names end at the same place, since the units were just found equal.
        if (pwszName[i] == 0) return 0;
    }
    // All ten units matched, so only the length is left to decide: "blockquote" gives 0, while
    // "blockquotes" has an eleventh unit and gives 1.
    return pwszName[10] == 0 ? 0 : 1;
}

}  // namespace

// Entries must stay in ascending code unit order, or the binary search would miss some. Their
// number must equal DUV_HTML_TAG_COUNT: with fewer, zero-filled entries at the end would break the
// order.
const DuvStHtmlTag duvHtmlTagTable[DUV_HTML_TAG_COUNT] = {
    tag("!--"),
    field("a"),
    tag("abbrev"),
    tag("acronym"),
    field("address"),
    tag("applet"),
    paragraph("area"),
    space("article"),
    space("aside"),
    field("au"),
    field("author"),
    tag("b"),
    tag("banner"),
    tag("base"),
    tag("basefont"),
    tag("bgsound"),
    tag("big"),
    tag("blink"),
    space("blockquote"),
    space("body"),
    space("bq"),
    space("br"),
    space("caption"),
    space("center"),
    paragraph("cite"),
    paragraph("code"),
    tag("col"),
    tag("colgroup"),
    paragraph("credit"),
    space("dd"),
    tag("del", DuvEnHtmlTagAction_Excluded),
    space("details"),
    paragraph("dfn"),
    paragraph("dir"),
    space("div"),
    paragraph("dl"),
    space("dt"),
    tag("em"),
    tag("embed"),
    tag("fig"),
    space("figcaption"),
    space("figure"),
    paragraph("fn"),
    tag("font"),
    space("footer"),
    space("form"),
    paragraph("frame"),
    space("frameset"),
    field("h1"),
    field("h2"),
    field("h3"),
    field("h4"),
    field("h5"),
    field("h6"),
    space("head"),
    space("header"),
    space("hr"),
    space("html"),
    tag("i"),
    tag("iframe"),
    tag("img"),
    tag("input"),
    tag("ins"),
    tag("isindex"),
    tag("kbd"),
    tag("lang"),
    space("lh"),
    space("li"),
    tag("link"),
    space("listing"),
    space("main"),
    tag("map"),
    tag("marquee"),
    tag("math"),
    space("menue"),
    space("multicol"),
    space("nav"),
    tag("nobr"),
    space("noframes"),
    paragraph("note"),
    paragraph("ol"),
    tag("overlay"),
    paragraph("p"),
    tag("param"),
    tag("person"),
    space("plaintext"),
    space("pre"),
    paragraph("q"),
    tag("range"),
    paragraph("samp"),
    tag("script"),
    space("section"),
    tag("select"),
    tag("small"),
    space("spacer"),
    tag("spot"),
    tag("strike"),
    tag("strong"),
    tag("sub"),
    space("summary"),
    tag("sup"),
    tag("tab"),
    paragraph("table"),
    space("tbody"),
    space("td"),
    tag("textarea"),
    tag("textflow"),
    space("tfoot"),
    space("th"),
    space("thead"),
    field("title"),
    space("tr"),
    tag("tt"),
    tag("u"),
    space("ul"),
    tag("var"),
    tag("wbr"),
    paragraph("xmp"),
};

// The range still to search is ulLow up to but not including ulHigh. It shrinks every round, so an
// unknown name ends with an empty range and null.
const DuvStHtmlTag* duvHtmlFindTag(const DuvTyUTF16Unit* pwszName) {
    size_t ulLow = 0, ulHigh = DUV_HTML_TAG_COUNT;
    while (ulLow < ulHigh) {
        // Adding half the distance avoids the overflow that summing both bounds could cause.
        const size_t ulMiddle = ulLow + (ulHigh - ulLow) / 2;
        const int iOrder = compareName(pwszName, duvHtmlTagTable[ulMiddle]);
        if (iOrder == 0) return &duvHtmlTagTable[ulMiddle];
        if (iOrder < 0)
            ulHigh = ulMiddle;
        else
            ulLow = ulMiddle + 1;
    }
    return nullptr;
}

// False for unknown names as well as for tags with another action: "h1" gives true, "div" false,
// and "meta" false because it is not in the table.
bool duvHtmlIsFieldTag(const DuvTyUTF16Unit* pwszName) {
    const DuvStHtmlTag* pst = duvHtmlFindTag(pwszName);
    return pst != nullptr && pst->enAction == DuvEnHtmlTagAction_Field;
}
