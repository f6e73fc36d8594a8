// XML parser error codes to reason codes: 19 pairs, searched in order.
#include "duv_xmlerror.h"

namespace {

struct ErrorReason {
    enum XML_Error enError;
    DuvEnReasonCode enReason;
};

const ErrorReason s_astErrorReasons[] = {
    {XML_ERROR_NONE, DuvEnReasonCode_Success},
    {XML_ERROR_NO_MEMORY, DuvEnReasonCode_Out_of_memory},
    {XML_ERROR_SYNTAX, DuvEnReasonCode_Xmlparser_syntax_error},
    {XML_ERROR_NO_ELEMENTS, DuvEnReasonCode_Xmlparser_no_elements},
    {XML_ERROR_INVALID_TOKEN, DuvEnReasonCode_Xmlparser_invalid_token},
    {XML_ERROR_UNCLOSED_TOKEN, DuvEnReasonCode_Xmlparser_unclosed_token},
    {XML_ERROR_PARTIAL_CHAR, DuvEnReasonCode_Xmlparser_partial_char},
    {XML_ERROR_TAG_MISMATCH, DuvEnReasonCode_Xmlparser_tag_mismatch},
    {XML_ERROR_DUPLICATE_ATTRIBUTE, DuvEnReasonCode_Xmlparser_duplicate_attribute},
    {XML_ERROR_JUNK_AFTER_DOC_ELEMENT, DuvEnReasonCode_Xmlparser_junk_after_doc_element},
    {XML_ERROR_PARAM_ENTITY_REF, DuvEnReasonCode_Xmlparser_param_entity_ref},
    {XML_ERROR_UNDEFINED_ENTITY, DuvEnReasonCode_Xmlparser_undefined_entity},
    {XML_ERROR_RECURSIVE_ENTITY_REF, DuvEnReasonCode_Xmlparser_recursive_entity_ref},
    {XML_ERROR_ASYNC_ENTITY, DuvEnReasonCode_Xmlparser_async_entity},
    {XML_ERROR_BAD_CHAR_REF, DuvEnReasonCode_Xmlparser_bad_char_ref},
    {XML_ERROR_BINARY_ENTITY_REF, DuvEnReasonCode_Xmlparser_binary_entity_ref},
    {XML_ERROR_ATTRIBUTE_EXTERNAL_ENTITY_REF, DuvEnReasonCode_Xmlparser_external_entity_ref},
    {XML_ERROR_MISPLACED_XML_PI, DuvEnReasonCode_Xmlparser_misplaced_xml_pi},
    {XML_ERROR_UNCLOSED_CDATA_SECTION, DuvEnReasonCode_Xmlparser_unclosed_cdata_section},
};

}  // namespace

DuvEnReasonCode duvXmlErrorToReason(enum XML_Error enError) {
    for (const ErrorReason& st : s_astErrorReasons)
        if (st.enError == enError) return st.enReason;
    return DuvEnReasonCode_Xmlparser_unexpected_error;
}
