// The HTML tag table and the field-tag test.
#include "duv_htmltags.h"

namespace {

constexpr DuvStHtmlTag tag(const char* psz, DuvEnHtmlTagAction enAction = DuvEnHtmlTagAction_Remove,
                           int32_t lEndField = 0) {
    DuvStHtmlTag st{{}, enAction, lEndField};
    for (int i = 0; i < 10 && psz[i] != '\0'; ++i) st.awcName[i] = static_cast<DuvTyUTF16Unit>(psz[i]);
    return st;
}

constexpr DuvStHtmlTag field(const char* psz) { return tag(psz, DuvEnHtmlTagAction_Field, 1); }
constexpr DuvStHtmlTag paragraph(const char* psz) { return tag(psz, DuvEnHtmlTagAction_ParagraphEnd, 1); }

// Negative, 0 or positive as the NUL-terminated name sorts against the entry.
int compareName(const DuvTyUTF16Unit* pwszName, const DuvStHtmlTag& st) {
    for (int i = 0; i < 10; ++i) {
        if (pwszName[i] != st.awcName[i]) return pwszName[i] < st.awcName[i] ? -1 : 1;
        if (pwszName[i] == 0) return 0;
    }
    return pwszName[10] == 0 ? 0 : 1;
}

}  // namespace

const DuvStHtmlTag duvHtmlTagTable[DUV_HTML_TAG_COUNT] = {
    tag("!--"),
    field("a"),
    tag("abbrev"),
    tag("acronym"),
    field("address"),
    tag("applet"),
    paragraph("area"),
    field("au"),
    field("author"),
    tag("b"),
    tag("banner"),
    tag("base"),
    tag("basefont"),
    tag("bgsound"),
    tag("big"),
    tag("blink"),
    tag("blockquote"),
    tag("body"),
    tag("bq"),
    tag("br"),
    tag("caption"),
    tag("center"),
    paragraph("cite"),
    paragraph("code"),
    tag("col"),
    tag("colgroup"),
    paragraph("credit"),
    tag("dd"),
    tag("del", DuvEnHtmlTagAction_Excluded),
    paragraph("dfn"),
    paragraph("dir"),
    tag("div"),
    paragraph("dl"),
    tag("dt"),
    tag("em"),
    tag("embed"),
    tag("fig"),
    paragraph("fn"),
    tag("font"),
    tag("form"),
    paragraph("frame"),
    tag("frameset"),
    field("h1"),
    field("h2"),
    field("h3"),
    field("h4"),
    field("h5"),
    field("h6"),
    tag("head"),
    tag("hr"),
    tag("html"),
    tag("i"),
    tag("iframe"),
    tag("img"),
    tag("input"),
    tag("ins"),
    tag("isindex"),
    tag("kbd"),
    tag("lang"),
    tag("lh"),
    tag("li"),
    tag("link"),
    tag("listing"),
    tag("map"),
    tag("marquee"),
    tag("math"),
    tag("menue"),
    tag("multicol"),
    tag("nobr"),
    tag("noframes"),
    paragraph("note"),
    paragraph("ol"),
    tag("overlay"),
    paragraph("p"),
    tag("param"),
    tag("person"),
    tag("plaintext"),
    tag("pre"),
    paragraph("q"),
    tag("range"),
    paragraph("samp"),
    tag("script"),
    tag("select"),
    tag("small"),
    tag("spacer", DuvEnHtmlTagAction_Whitespace),
    tag("spot"),
    tag("strike"),
    tag("strong"),
    tag("sub"),
    tag("sup"),
    tag("tab"),
    paragraph("table"),
    tag("tbody"),
    tag("td"),
    tag("textarea"),
    tag("textflow"),
    tag("tfoot"),
    tag("th"),
    tag("thead"),
    field("title"),
    tag("tr"),
    tag("tt"),
    tag("u"),
    tag("ul"),
    tag("var"),
    tag("wbr"),
    paragraph("xmp"),
};

bool duvHtmlIsFieldTag(const DuvTyUTF16Unit* pwszName) {
    size_t ulLow = 0, ulHigh = DUV_HTML_TAG_COUNT;
    while (ulLow < ulHigh) {
        const size_t ulMiddle = ulLow + (ulHigh - ulLow) / 2;
        const int iOrder = compareName(pwszName, duvHtmlTagTable[ulMiddle]);
        if (iOrder == 0) return duvHtmlTagTable[ulMiddle].enAction == DuvEnHtmlTagAction_Field;
        if (iOrder < 0)
            ulHigh = ulMiddle;
        else
            ulLow = ulMiddle + 1;
    }
    return false;
}
