/*
 * Holds the fixed message texts in one constant array and hands out a pointer to it. A text has no
 * key of its own: its zero-based position is its number, so a reader of the table depends on the
 * order of the strings. The positions fall into runs: short labels from 1, failure texts from 29,
 * bare option words from 79 to 92, title, syntax and help of three thesaurus tools from 93 to 101,
 * and the messages from 102 on. The texts leave here raw, with %1 and %2 still in them, because
 * nothing in this code fills them in.
 */
#include "duv_msgtab.h"

namespace {

// Position 0 holds the signature line, whose 147 equals the number of entries, 0 to 146. A new
// text belongs at the end, because one put in the middle renumbers what follows: a string inserted
// before "File open failed" would move it from 30 to 31. DUV_MESSAGE_COUNT must grow with the
// list; if it is larger than the list the last pointers are null, and if it is smaller the code
// does not compile. Commas matter too: adjacent literals join, which is how 94 spans two lines, so
// a dropped comma would merge two texts and shift those after them.
const char* const s_apszMessages[DUV_MESSAGE_COUNT] = {
    "[ZOL_MSGTAB_SIGNATURE] 147",
    "Context",
    "Index name",
    "File name",
    "Directory",
    "Attribute name",
    "Value",
    "Document CCSID",
    "Document language",
    "Document format",
    "Document model",  // 10
    "Document name",
    "Document number",
    "Target directory",
    "Kernel return code",
    "Kernel error code",
    "Processed index type",
    "ERRNO variable",
    "Kernel error info",
    "Section",
    "Option",  // 20
    "Tag",
    "Entity",
    "Memory Pool (InitialSize/GrowthSize)",
    "Name of Thesaurus definition file ",
    "Currently used CCSID ",
    "Configuration file name",
    "ZOL Error Id",
    "ZOL Error class",
    "File close failed",
    "File open failed",  // 30
    "File read failed",
    "File remove failed",
    "File copy failed",
    "File rename failed",
    "File write failed",
    "File position cannot be obtained",
    "File write failed",
    "Directory creation failed",
    "Directory removal failed",
    "Callback function failed",  // 40
    "Invalid calling sequence",
    "The system ran out of storage",
    "The system needs more memory than allowed",
    "Error in unified buffer management",
    "Error in loading document models",
    "Syntax error at (row, column)",
    "Tag unexpected",
    "Empty name parameter",
    "Missing parameter",
    "Invalid parameter",  // 50
    "Invalid parameter value",
    "Invalid XPath",
    "Invalid token in XPath",
    "Duplicate model definition for",
    "Index data are invalid",
    "Indexed information is in conflict with configuration file settings",
    "Index does not exist",
    "Mismatch of index and product version",
    "Index name is invalid",
    "Merge operation",  // 60
    "Character normalization failed",
    "Stopword file '%1' contains invalid character(s) or multiple entries at line",
    "Invalid language specified for stopword file",
    "Invalid input parameter",
    "Attribute data are too long",
    "Attribute number is too big",
    "Attribute value is incorrect",
    "Empty query",
    "Handle to previous result contains ranked data or does not address hit information",
    "Invalid filename",  // 70
    "Previous result cannot be used",
    "Illegal usage of character masks",
    "Ranking cannot be done if result file is used",
    "Not all available results were retrieved due to threshold settings",
    "Attribute number overflow",
    "Document number overflow",
    "Document is too big",
    "Field or attribute name to be mapped",
    "f",
    "ccsid",  // 80
    "v",
    "term",
    "maxTerms",
    "maxDepth",
    "strength",
    "relType",
    "relName",
    "targetDirectory",
    "targetFile",
    "check",  // 90
    "recreate",
    "clear",
    "Thesaurus Compiler",
    // 94
    "(-f <definition file>)\n(-ccsid <code page of definition file>)\n([-targetDirectory <name of existing "
    "directory where thesarus files will be generated>])\n([-v])\n",
    // 95
    "Compile thesaurus:\n\n\t-f <definition file>\n\t\t relative or absolute file name \n\t-ccsid <code page "
    "of "
    "definition file>\n\t\t supported CCSIDs (depending on server platforms):\n\t\t 1250, 1251, 1252, 1253, "
    "1254, 1255, 1256, 1257, 1258\n\t\t 819, 850, 874\n\t\t 932, 942, 943, 5039, 954, 950, 949, 970, "
    "1363\n\t\t 1381, 1383, 1386\n\t\t 1208\n\n\t-targetDirectory name of existing directory where thesarus "
    "files will be generated\n\t-v verbose mode\n\n",
    "Thesaurus Lookup",
    // 97
    "(-f <thesaurus file>)\n([-ccsid <code page of input term>])\n([-term <term to be looked "
    "up>])\n([-maxTerms "
    "<maximum number for terms to be retrieved>])\n([-maxDepth <maximum depth for terms to be "
    "retrieved>])\n([-strength <minimum strength for terms to be retrieved>])\n([-relType <relationship type "
    "to be used for term retrieval>])\n([-relName <relationship name to be used for term "
    "retrieval>])\n([-all])\n([-global])\n([-v])\n",
    // 98
    "Lookup a thesaurus:\n\n\t-f <thesaurus file>\n\t\t relative or absolute file name for "
    "thesaurus\n\t-ccsid "
    "<code page of input term>\n\t must match the ccsid used when creating the thesaurus, one of :\n\t\t "
    "1250, "
    "1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258\n\t\t 819, 850, 874\n\t\t 932, 942, 943, 5039, 954, 950, "
    "949, 970, 1363\n\t\t 1381, 1383, 1386\n\t\t 1208\n\n\t-term input of phrase that should be looked up in "
    "the thesaurus\n\t-maxTerms threshold for terms to be retrieved from thesaurus\n\t-maxDepth threshold "
    "for "
    "depth of entries looked up in thesaurus\n\t-strength threshold for strength of terms to be retrieved, "
    "default is to retrieve all\n\t-relType relationship type to be used for term retrieval, default is to "
    "use all\n\t\t valid values:  UF(use for), RT (related to), NT (narrower term), BT (broader term)\n\t\t "
    "PT "
    "(preferred term) get synonym of highest strength \n\t-relName relationship number to use for lookup, "
    "default is to use all\n\t\t valid values are numbers in [0, 128]\n\t-all expands according to all "
    "relations\n\t-v verbose mode \n\t-global global information on thesaurus content\n",
    "Thesaurus Administration",
    // 100
    "(-f <fully qualified name of thesaurus dictionary>)\n{-check | -recreate | -clear}\n([-targetFile <new "
    "file name for recreated thesaurus definition file>])\n([-v])\n\n",
    // 101
    "Lookup a thesaurus:\n\n\t-f <fully qualified name of thesaurus dictionary>\n\t-check: perform "
    "consistency check on dictionary | recreate: recreate definition file from dictionary | clear: remove "
    "all "
    "dictionary files\n\t\t-targetFile, needed when recreation of definition file is requested, name of new "
    "file containing data \n\t-v verbose mode \n\n",
    "Parameter error: %1\n\tThe definition file does not exist.\n\n",
    "Parameter error. \n\tNo definition file name specified.\n\n",
    "Parameter error: %1\n\tThe definition file path is too long.\n\tPath length must not exceed the maximum "
    "length supported for directory names in the operating system.\n\n",
    "Parameter error: %1\n\tThe definition file name is too long.\n\n",
    "Parameter error. \n\tNo target directory specified.\n\n",
    "Internal unexpected error.",
    "Internal parameter error.",
    "Could not open file %1",
    "Unexpected end of file in %1",  // 110
    "Could not read file %1",
    "Could not write file %1",
    "Could not access file %1",
    "Could not remove file %1",
    "Could not rename file %1 to %2",
    "Could not close file %1",
    "Unexpected end of file in %1",
    "Memory error.",
    "Buffer overflow.",
    "Could not lock dictionary %1",  // 120
    "Thesaurus dictionary %1 is in use.",
    "Output file %1 already exists.",
    "Integrity of dictionary %1 is lost.",
    "Dictionary %1 version error.",
    "Dictionary %1 does not exist.",
    "Dictionary %1 does exist.",
    "Error in normalizing a term.",
    "A term is specified incorrectly.",
    "The specified term can not be found.",
    "Internal error.",  // 130
    "Error in definition file %1 at line %2.\n.",
    "\t In File: %1\n",
    "\t In File: %1 at line %2.",
    "\t At line: %2.",
    "\t Relationship type %1 is invalid.",
    "\t Relationship name %1 is invalid.",
    "\t Definition file %1 is empty.",
    "\t No block starting line found in file %1 at line %2.",
    "\t Relationship is specified incorrectly in file %1 at line %2.",
    "\t Relationship is specified incorrectly in file %1 at line %2.",  // 140
    "\t Relationship number is out of range in file %1 at line %2.",
    "\t No terms are defined in file %1 at line %2.",
    "\t Term is too long (max. 64 characters).",
    "\t Strength is specified incorrectly.",
    "\t Strength is out of range.",
    "Invalid CCSID specified",
};

}  // namespace

// The array has internal linkage, so this pointer is the way other source files reach it. The
// pointer carries no length and nothing here checks a position: the caller must stay between 0 and
// DUV_MESSAGE_COUNT - 1. For example, duvMessageTable()[109] is "Could not open file %1", while
// [115] has places for two inserts, the old and the new name. Array and strings are static
// constants, set before any code runs, so the result stays valid for the whole run, may be read by
// several threads at once and must not be freed or written to.
const char* const* duvMessageTable() { return s_apszMessages; }
