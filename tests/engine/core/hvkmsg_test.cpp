/*
 * Checks the text that HVKgetMessage builds from a status record, in English and in Japanese. A
 * table pairs return codes with both texts: sampleStatus() builds the record, message() renders
 * it, and sjisToUtf8() turns the Japanese bytes into UTF-8 so that they can be compared with the
 * table. Further tests cover the choice of language by code page number, the silent success cases,
 * the general text for a return code without a row, and the length of the text at extreme values.
 */
#include <limits.h>
#include <string.h>

#include <string>

#include <gtest/gtest.h>
#include <unicode/ucnv.h>

#include "engine/core/hvkstatus.h"

namespace {

// The texts already hold the values that sampleStatus() stores, so changing a value there means
// changing the rows that print it.
struct MsgCase {
    int32_t retcode;
    const char* en;
    const char8_t* ja;  // the Japanese text as Unicode; the engine writes Shift-JIS
};

// Every row of both tables, filled from the record built in sampleStatus().
const MsgCase kCases[] = {
    {0, "Search has been stopped because of too many results.",
     u8"検索途中で制限数をこえた結果を切り捨てました。"},
    {1, "Handle error. errcode = 2501", u8"無効なハンドルが渡されました。エラーコード = 2501"},
    {2, "Parameter error. errcode = 2501", u8"パラメーターに誤りがあります。エラーコード = 2501"},
    {3, "/ix/a.K00 Open error. errcode = 2501 errno = 13",
     u8"/ix/a.K00 のオープンでエラーが発生しました。errcode = 2501 errno = 13"},
    {4, "/ix/a.K00 Read error. errcode = 2501 errno = 13",
     u8"/ix/a.K00 の読み込みでエラーが発生しました。errcode = 2501 errno = 13"},
    {5, "/ix/a.K00 Write error.errcode = 2501 errno = 13",
     u8"/ix/a.K00 の書き込みでエラーが発生しました。errcode = 2501 errno = 13"},
    {6, "/ix/a.K00 Seek errorr. errcode = 2501 errno = 13",
     u8"/ix/a.K00 のシークでエラーが発生しました。errcode = 2501 errno = 13"},
    {7, "/ix/a.K00 ftell error. errcode = 2501 errno = 13",
     u8"/ix/a.K00 のftellでエラーが発生しました。errcode = 2501 errno = 13"},
    {8, "/ix/a.K00 Delete error. errcode = 2501 erro = 13",
     u8"/ix/a.K00 の削除でエラーが発生しました。errcode = 2501 errno = 13"},
    {9, "Rename error. From: /ix/a.K00  To: /ix/b.K00  errcode = 2501 errno = 13",
     u8"/ix/a.K00 から /ix/b.K00 への名前変更でエラーが発生しました。errcode = 2501 errno = 13"},
    {10, "/ix/a.K00 Close error.errcode = 2501 errno = 13",
     u8"/ix/a.K00 のクローズでエラーが発生しました。errcode = 2501 errno = 13"},
    {11, "Memory allocation error. errcode = 2501",
     u8"記憶域不足のため処理が続行できません。エラーコード = 2501"},
    {15, "Document numbers must be in ascending order. errcode = 2501",
     u8"文書番号は昇順に割り当ててください。エラーコード = 2501"},
    {16, "Index file integrity has been lost. errcode = 2501",
     u8"索引ファイルの整合性が失われています。エラーコード = 2501"},
    {17, "Unexpected error. errcode = 2501", u8"重大なエラーが発生しました。エラーコード = 2501"},
    {18, "Index basic information does not match. errcode = 2501",
     u8"基本情報が一致しません。エラーコード = 2501"},
    {19, "Unexpected end of file.", u8"ファイルの終わりです。"},
    {20, "Index does not exist.", u8"索引がありません。"},
    {21, "Incorrect function call. errcode = 2501", u8"無効な関数コールです。エラーコード = 2501"},
    {22, "The contents of BACKREF file are incorrect.",
     u8"過去の検索結果として渡されたファイルの内容が無効です。"},
    {23, "HVK version error. V4_0", u8"検索プログラムと索引のバージョンが一致しません。V4_0"},
    {24, "Separating-rule number is out of range.", u8"文書内分割種別番号として範囲外の値が指定されました。"},
    {25, "Query is not specified. errcode = 2501", u8"検索条件が指定されていません。エラーコード = 2501"},
    {26, "Search matching level error.", u8"一致度の指定に誤りがあります。"},
    {27, "Search range error.", u8"範囲指定に誤りがあります。"},
    {28, "Search operator error.", u8"演算子の指定に誤りがあります。"},
    {29, "Index name is incorrect.", u8"索引名の指定に誤りがあります。"},
    {30, "Document number is too small or too large. Document No. = 2501, Max.= 2147483646",
     u8"文書番号が範囲外です。文書番号 = 2501, 最大 = 2147483646"},
    {31, "Document is too large. Number of char. = 2501, Max.= 1073741823",
     u8"文書が大きすぎます。文字数 = 2501, 最大文字数 = 1073741823"},
    {32, "Search start option error.", u8"検索開始位置の指定に誤りがあります。"},
    {34, "Start position error.", u8"指定された開始位置番号は範囲外です。"},
    {35, "The length of filename or directory name is out of range.",
     u8"ファイル名またはディレクトリー名の長さが範囲外です。"},
    {50, "This function is not supported. errcode = 2501",
     u8"この関数はこのバージョンでは使用できません。エラーコード = 2501"},
    {101, "Character normalization error.", u8"文字列の変換エラーが起きました。"},
    {102, "Query syntax error.", u8"検索式に文法上の誤りがあります。"},
    {103, "Parenthesis nest error.", u8"検索式のカッコの対応に誤りがあります。"},
    {104, "Query element sequence error.", u8"検索式の要素の順序に誤りがあります。"},
    {105, "Quotation usage error.", u8"引用符の使い方に誤りがあります。"},
    {106, "Case sensitive parameter error.", u8"大／小文字の区別有無の指定に誤りがあります。"},
    {107, "BACKREF file name is specified incorrectly.",
     u8"過去の検索結果ファイル名の指定に誤りがあります。"},
    {108, "Codepage error.", u8"コードページの指定に誤りがあります。"},
    {109, "Boundary must be in ascending order.", u8"ブロック終了位置は昇順に指定してください。"},
    {110, "Occurrences sequence is incorrect.", u8"渡された検索結果の順序が無効です。"},
    {111, "Mask characters are specified incorrectly.", u8"マスク文字の指定に誤りがあります。"},
    {112, "Weight value is specified incorrectly.", u8"重みの指定に誤りがあります。"},
    {113, "BACKREF file cannot be specified in ranking search.",
     u8"ランキング検索では過去の検索結果ファイル名を指定できません。"},
    {114, "Item number is out of range. Error-Number = 2501.",
     u8"項目番号の指定に誤りがあります。エラー番号 = 2501"},
    {115, "NULL must be set in the reserved parameter.",
     u8"リザーブされたパラメーターにはNULLを指定してください。"},
    {116, "Item is specified incorrectly. Error-Number = 2501.",
     u8"項目情報に誤りがあります。エラー番号 = 2501"},
    {117, "Item type is specified incorrectly. Error-Number = 2501.",
     u8"項目タイプに誤りがあります。エラー番号 = 2501"},
    {118, "Item data is too long. Error-Number = 2501.", u8"項目データが長過ぎます。エラー番号 = 2501"},
    {119, "The number of items is too large. Error-Number = 2501.",
     u8"１つの項目番号のデータ数が多過ぎます。エラー番号 = 2501"},
    {120, "Field information is specified incorrectly. Error-Number = 2501.",
     u8"範囲指定情報に誤りがあります。エラー番号 = 2501"},
    {123, "End of result.", u8"ヒット情報の終わりです。"},
    {124, "Start of result.", u8"ヒット情報の始まりです。"},
    {125, "Handle is already opened.", u8"ヒット情報ハンドルは既にオープンされています。"},
    {126, "Handle is not opened.", u8"ヒット情報ハンドルはオープンされていません。"},
    {127, "Search scope is specified incorrectly. Error-Number = 2501",
     u8"検索対象文書集合の指定に誤りがあります。エラー番号 = 2501"},
    {128, "Reserved fields must be cleared by zero. Error-Number = 2501.",
     u8"リザーブ域はゼロクリアされていなければなりません。エラー番号 = 2501"},
    {129, "Work area overflown due to big data.Error-Number = 2501",
     u8"ワーク域が大きくなり登録処理できません。エラー番号 = 2501"},
    {130, "Work area overflown due to many hits. Error-Number = 2501",
     u8"検索対象語彙はヒット数が多くワーク域オーバーです。エラー番号 = 2501"},
    {140, "Directory /ix/a.K00 creation error.errcode = 2501 errno = 13",
     u8"ディレクトリ /ix/a.K00 の作成でエラーが発生しました。errcode = 2501 errno = 13"},
    {141, "Directory /ix/a.K00 removal error.errcode = 2501 errno = 13",
     u8"ディレクトリ /ix/a.K00 の削除でエラーが発生しました。errcode = 2501 errno = 13"},
    {150, "Skipping callback function returns error. errcode = 2501",
     u8"スキップ・コールバック関数がエラーを返しました。エラーコード = 2501"},
    {151, "Stopword file /ix/a.K00 (line = 77) define error. errcode = 2501",
     u8"ストップワードファイル（/ix/a.K00）の 77 行目に誤りがあります。エラーコード = 2501"},
    {152, "UBM error. File name = /ix/a.K00, UBM error code = 77, errcode = 2501",
     u8"UBM でエラーが発生しました。ファイル名 = /ix/a.K00, UBM error code = 77, エラーコード = 2501"},
    {153, "This document number has already been used. Document number = 77, errcode = 2501",
     u8"既に使われている文書番号の文書を追加しようとしました。文書番号 = 77, エラーコード = 2501"},
    {154, "Some of the key patterns exceed the limit. errcode = 2501",
     u8"特定のキーパターンの数が上限を超えました。エラーコード = 2501"},
    {155, "HVKinitThread has been already called with identical thread ID. errcode = 2501",
     u8"同じスレッドＩＤで既に HVKinitThread が呼ばれています。エラーコード = 2501"},
    {156, "HVKtermThread is called before HVKinitThread with this thread. errcode = 2501",
     u8"このスレッドについて HVKinitThread が呼ばれていません。エラーコード = 2501"},
    {157, "Vocabulary in this index exceeds the limitation. errcode = 2501",
     u8"語彙が多すぎます。エラーコード = 2501"},
    {200, "Error has occurred. (retcode, errcode) = (200, 2501)",
     u8"その他のエラー。リターンコード = 200, 2501"},
};

// The sub-code 2501, the two names, the value 77 and the errno 13 all differ, so a text that takes
// a number from the wrong field fails. Return code 153, for example, must print 77 as the document
// number and 2501 as errcode.
HvkStatus sampleStatus(int32_t rc) {
    HvkStatus st;
    hvk_StatusSet(&st, rc, 2501, "/ix/a.K00", "/ix/b.K00", 77);
    // hvk_StatusSet() clears system_errno, so the errno has to be stored after that call; row 3
    // then ends in "errno = 13".
    st.system_errno = 13;
    // Return code 0 has a text only when the cut bit is set; without this line row 0 would come
    // back empty.
    if (rc == 0) st.retrieve_status = 1;
    return st;
}

// Returns the raw bytes of the message, so for the Japanese table the result is Shift-JIS and its
// size() counts bytes, not characters.
std::string message(uint8_t cp, const HvkStatus& st) {
    // The spare 64 bytes let a text slightly over HVK_MESSAGE_MAX still be held and measured, so
    // the length checks below can fail on it.
    char buf[HVK_MESSAGE_MAX + 64];
    // The fill keeps an untouched buffer from passing for an empty message: a test that expects ""
    // holds only if the call stored a terminator in the first byte.
    memset(buf, 'Z', sizeof buf);
    HVKgetMessage(cp, &st, buf, nullptr);
    return buf;
}

std::string sjisToUtf8(const std::string& s) {
    UErrorCode ec = U_ZERO_ERROR;
    char out[4096];
    int32_t n =
        ucnv_convert("UTF-8", "windows-31j", out, sizeof out, s.data(), static_cast<int32_t>(s.size()), &ec);
    // A failed conversion is recorded with ICU's name for the error, but the test goes on to the
    // next row.
    EXPECT_TRUE(U_SUCCESS(ec)) << u_errorName(ec);
    return std::string(out, static_cast<size_t>(n));
}

// Code page number 5 selects the English table and 1 the Japanese one. The return code is added to
// the failure text because one pair of checks serves all rows.
TEST(HvkGetMessage, EveryRowInBothTables) {
    for (const MsgCase& c : kCases) {
        HvkStatus st = sampleStatus(c.retcode);
        EXPECT_EQ(c.en, message(5, st)) << "retcode " << c.retcode;
        // In C++20 a char8_t string cannot be compared with std::string directly; the cast views
        // the same UTF-8 bytes as char.
        EXPECT_EQ(reinterpret_cast<const char*>(c.ja), sjisToUtf8(message(1, st))) << "retcode " << c.retcode;
    }
}

TEST(HvkGetMessage, CodePageSelection) {
    // This record has the cut bit set and so a text of its own, which tells an accepted code page
    // from a rejected one.
    HvkStatus st = sampleStatus(0);
    // 0 and 38 lie just outside the accepted range of 1 to 37, and 255 is the largest uint8_t. A
    // rejected number yields an English text, not an empty buffer.
    for (int cp : {0, 38, 255})
        EXPECT_EQ("Codepage parameter cannot be interpreted.", message(static_cast<uint8_t>(cp), st));
    // 1 is left out because it selects Japanese; the other accepted numbers all give the same
    // English text.
    for (int cp = 2; cp <= 37; ++cp)
        EXPECT_EQ("Search has been stopped because of too many results.",
                  message(static_cast<uint8_t>(cp), st));
}

TEST(HvkGetMessage, SuccessCases) {
    // An all-zero record means success with nothing to report, for which both languages give an
    // empty text.
    HvkStatus zero{};
    EXPECT_EQ("", message(2, zero));
    EXPECT_EQ("", message(1, zero));
    // Only bit 0x01 means "cut": a record with only the stop-key bit is silent.
    zero.retrieve_status = HVK_RETRIEVE_STOPKEYS_DROPPED;
    EXPECT_EQ("", message(2, zero));
    // The stop-key bit must not hide the cut message, so the cut bit has to be tested by itself
    // and not by comparing the whole field.
    zero.retrieve_status = HVK_RETRIEVE_CUT | HVK_RETRIEVE_STOPKEYS_DROPPED;
    EXPECT_EQ("Search has been stopped because of too many results.", message(2, zero));
}

TEST(HvkGetMessage, GenericRowNamesCodeAndSubcode) {
    HvkStatus st{};
    st.retcode = 12;  // a gap in the table
    // The sub-code is printed as a signed number: -3, not 4294967293.
    st.errcode = -3;
    EXPECT_EQ("Error has occurred. (retcode, errcode) = (12, -3)", message(2, st));
}

// Return code 9 prints two file names. With names of 510 characters, errcode 1 and errno 2, the
// English text is 20 + 510 + 6 + 510 + 23 = 1069 characters long.
TEST(HvkGetMessage, LongestMessageFitsTheDocumentedBuffer) {
    std::string a(510, 'a'), b(510, 'b');
    HvkStatus st{};
    st.retcode = 9;
    // Copying size() + 1 bytes brings the terminator along, 511 bytes for each name.
    memcpy(st.errfname1, a.c_str(), a.size() + 1);
    memcpy(st.errfname2, b.c_str(), b.size() + 1);
    st.errcode = 1;
    st.system_errno = 2;
    EXPECT_EQ("Rename error. From: " + a + "  To: " + b + "  errcode = 1 errno = 2", message(2, st));
    // INT_MIN prints as -2147483648, 11 characters, the widest a 32-bit number gets, so each
    // number adds 10 characters to the single digit used above.
    st.errcode = INT_MIN;
    st.system_errno = INT_MIN;
    // The comparison is strict because a buffer of HVK_MESSAGE_MAX bytes must also hold the
    // terminator.
    EXPECT_LT(message(1, st).size(), size_t{HVK_MESSAGE_MAX});
    // Unterminated name fields from a caller never overrun the buffer.
    memset(st.errfname1, 'x', sizeof st.errfname1);
    // With no zero byte in either field, the length of a name has to be bounded by the size of its
    // field; a plain search for a terminator would run on into whatever follows.
    memset(st.errfname2, 'y', sizeof st.errfname2);
    st.errcode = INT_MIN;
    st.system_errno = INT_MIN;
    EXPECT_LT(message(1, st).size(), size_t{HVK_MESSAGE_MAX});
}

}  // namespace
