#include "qbclient/core/encoding/Charset.h"

#include "platform/String.h"
#include "platform/Unicode.h"

#include <set>
#include <unordered_map>

namespace {

struct CharsetName {
    const char* name;
    UINT codePage;
};

// The names of one code page stand together. Three groups of names are
// easily given a plainly different character set; they name their own:
// - IBM437 and its aliases name DOS Latin US (437), not US-ASCII (20127),
//   which would lose every byte above 0x7F of such text;
// - CP500 names EBCDIC International (500), not DOS Baltic (775);
// - csISOLatin5 and l5 name ISO 8859-9 (Latin 5, Turkish, 28599), not
//   ISO 8859-5 (Cyrillic, 28595).
// The code page only chooses how text of that charset is decoded; messages
// and files carry the charset name, which stays as it was.
const CharsetName kCharsetNames[] = {
    {"unicode", 1200}, {"utf-16", 1200},
    {"unicodeFFFE", 1201},
    {"utf-7", 65000}, {"csUnicode11UTF7", 65000}, {"unicode-1-1-utf-7", 65000}, {"x-unicode-2-0-utf-7", 65000},
    {"utf-8", 65001}, {"unicode-2-0-utf-8", 65001}, {"unicode-1-1-utf-8", 65001},
    {"x-unicode-2-0-utf-8", 65001},
    {"us-ascii", 20127}, {"ANSI_X3.4-1968", 20127}, {"ANSI_X3.4-1986", 20127}, {"ascii", 20127},
    {"cp367", 20127}, {"csASCII", 20127}, {"IBM367", 20127}, {"ISO_646.irv:1991", 20127}, {"ISO646-US", 20127},
    {"iso-ir-6us", 20127},
    {"IBM437", 437}, {"437", 437}, {"cp437", 437}, {"csPC8", 437}, {"CodePage437", 437},
    {"ibm850", 850},
    {"iso-8859-1", 28591}, {"cp819", 28591}, {"csISOLatin1", 28591}, {"ibm819", 28591}, {"iso_8859-1", 28591},
    {"iso_8859-1:1987", 28591}, {"iso8859-1", 28591}, {"iso-ir-100", 28591}, {"latin1", 28591}, {"l1", 28591},
    {"macintosh", 10000},
    {"windows-1252", 1252}, {"iso-ir-6", 1252}, {"x-ansi", 1252},
    {"ibm861", 861},
    {"x-mac-icelandic", 10079},
    {"x-IA5", 20105},
    {"x-IA5-German", 20106},
    {"x-IA5-Swedish", 20107},
    {"x-IA5-Norwegian", 20108},
    {"iso-8859-15", 28605}, {"csISOLatin9", 28605}, {"ISO_8859-15", 28605}, {"l9", 28605}, {"latin9", 28605},
    {"x-Europa", 29001},
    {"x-EBCDIC-DenmarkNorway", 20277},
    {"x-ebcdic-denmarknorway-euro", 1142},
    {"x-EBCDIC-FinlandSweden", 20278},
    {"x-ebcdic-finlandsweden-euro", 1143},
    {"x-EBCDIC-France", 20297},
    {"x-ebcdic-france-euro", 1147},
    {"x-EBCDIC-Germany", 20273},
    {"x-ebcdic-germany-euro", 1141},
    {"x-EBCDIC-Icelandic", 20871},
    {"x-ebcdic-icelandic-euro", 1149},
    {"x-ebcdic-international-euro", 1148},
    {"x-EBCDIC-Italy", 20280},
    {"x-ebcdic-italy-euro", 1144},
    {"x-EBCDIC-Spain", 20284},
    {"x-ebcdic-spain-euro", 1145},
    {"x-EBCDIC-UK", 20285},
    {"x-ebcdic-uk-euro", 1146},
    {"ebcdic-cp-us", 37},
    {"x-ebcdic-cp-us-euro", 1140},
    {"ibm852", 852}, {"cp852", 852},
    {"iso-8859-2", 28592}, {"csISOLatin2", 28592}, {"iso_8859-2", 28592}, {"iso_8859-2:1987", 28592},
    {"iso8859-2", 28592}, {"iso-ir-101", 28592}, {"latin2", 28592}, {"l2", 28592},
    {"x-mac-ce", 10029},
    {"windows-1250", 1250}, {"x-cp1250", 1250},
    {"xCP870", 870},
    {"cp866", 866}, {"ibm866", 866},
    {"iso-8859-5", 28595}, {"csISOLatinCyrillic", 28595}, {"cyrillic", 28595}, {"ISO_8859-5", 28595},
    {"ISO_8859-5:1988", 28595}, {"iso-ir-144", 28595},
    {"koi8-r", 20866}, {"csKOI8R", 20866}, {"koi", 20866}, {"koi8", 20866}, {"koi8r", 20866},
    {"koi8-u", 21866}, {"koi8-ru", 21866},
    {"x-mac-cyrillic", 10007},
    {"windows-1251", 1251}, {"x-cp1251", 1251},
    {"x-EBCDIC-CyrillicRussian", 20880},
    {"x-EBCDIC-CyrillicSerbianBulgarian", 21025},
    {"iso-8859-3", 28593}, {"csISOLatin3", 28593}, {"ISO_8859-3", 28593}, {"ISO_8859-3:1988", 28593},
    {"iso-ir-109", 28593}, {"l3", 28593}, {"latin3", 28593},
    {"ibm857", 857},
    {"iso-8859-9", 28599}, {"Latin5", 28599}, {"ISO_8859-9", 28599}, {"ISO_8859-9:1989", 28599},
    {"iso-ir-148", 28599}, {"csISOLatin5", 28599}, {"l5", 28599},
    {"x-mac-turkish", 10081},
    {"windows-1254", 1254},
    {"CP1026", 1026},
    {"x-EBCDIC-Turkish", 20905},
    {"ibm775", 775},
    {"CP500", 500},
    {"iso-8859-4", 28594}, {"csISOLatin4", 28594}, {"ISO_8859-4", 28594}, {"ISO_8859-4:1988", 28594},
    {"iso-ir-110", 28594}, {"latin4", 28594}, {"l4", 28594},
    {"windows-1257", 1257},
    {"ibm737", 737},
    {"iso-8859-7", 28597}, {"csISOLatinGreek", 28597}, {"ECMA-118", 28597}, {"ELOT_928", 28597},
    {"greek", 28597}, {"greek8", 28597}, {"ISO_8859-7", 28597}, {"ISO_8859-7:1987", 28597},
    {"iso-ir-126", 28597},
    {"x-mac-greek", 10006},
    {"windows-1253", 1253},
    {"ibm869", 869},
    {"x-EBCDIC-GreekModern", 875},
    {"x-EBCDIC-Greek", 20423},
    {"DOS-862", 862},
    {"iso-8859-8-i", 38598}, {"logical", 38598},
    {"iso-8859-8", 28598}, {"csISOLatinHebrew", 28598}, {"hebrew", 28598}, {"ISO_8859-8", 28598},
    {"ISO_8859-8:1988", 28598}, {"iso-ir-138", 28598}, {"visual", 28598},
    {"x-mac-hebrew", 10005},
    {"windows-1255", 1255}, {"ISO_8859-8-I", 1255},
    {"x-EBCDIC-Hebrew", 20424},
    {"euc-jp", 51932}, {"csEUCPkdFmtJapanese", 51932},
    {"Extended_UNIX_Code_Packed_Format_for_Japanese", 51932}, {"x-euc", 51932}, {"x-euc-jp", 51932},
    {"iso-2022-jp", 50220},
    {"_iso-2022-jp$SIO", 50222},
    {"csISO2022JP", 50221}, {"_iso-2022-jp", 50221},
    {"x-mac-japanese", 10001},
    {"shift_jis", 932}, {"csShiftJIS", 932}, {"csWindows31J", 932}, {"ms_Kanji", 932}, {"shift-jis", 932},
    {"x-ms-cp932", 932}, {"x-sjis", 932},
    {"x-EBCDIC-JapaneseAndKana", 50930},
    {"x-EBCDIC-JapaneseAndJapaneseLatin", 50939},
    {"x-EBCDIC-JapaneseAndUSCanada", 50931},
    {"x-EBCDIC-JapaneseKatakana", 20290},
    {"ks_c_5601-1987", 949}, {"csKSC56011987", 949}, {"iso-ir-149", 949}, {"korean", 949}, {"ks_c_5601", 949},
    {"ks_c_5601_1987", 949}, {"ks_c_5601-1989", 949}, {"KSC_5601", 949}, {"KSC5601", 949},
    {"euc-kr", 51949}, {"csEUCKR", 51949},
    {"iso-2022-kr", 50225}, {"csISO2022KR", 50225},
    {"x-mac-korean", 10003},
    {"Johab", 1361},
    {"x-EBCDIC-KoreanAndKoreanExtended", 50933},
    {"x-EBCDIC-KoreanExtended", 20833},
    {"EUC-CN", 51936}, {"x-euc-cn", 51936},
    {"gb2312", 936}, {"chinese", 936}, {"CN-GB", 936}, {"csGB2312", 936}, {"csGB231280", 936},
    {"csISO58GB231280", 936}, {"GB_2312-80", 936}, {"GB231280", 936}, {"GB2312-80", 936}, {"GBK", 936},
    {"iso-ir-58", 936},
    {"hz-gb-2312", 52936},
    {"x-mac-chinesesimp", 10008},
    {"x-EBCDIC-SimplifiedChinese", 50935},
    {"big5", 950}, {"cn-big5", 950}, {"csbig5", 950}, {"x-x-big5", 950},
    {"x-Chinese-CNS", 20000},
    {"x-Chinese-Eten", 20002},
    {"x-mac-chinesetrad", 10002},
    {"x-EBCDIC-TraditionalChinese", 50937},
    {"ASMO-708", 708},
    {"DOS-720", 720},
    {"iso-8859-6", 28596}, {"arabic", 28596}, {"csISOLatinArabic", 28596}, {"ECMA-114", 28596},
    {"ISO_8859-6", 28596}, {"ISO_8859-6:1987", 28596}, {"iso-ir-127", 28596},
    {"x-mac-arabic", 10004},
    {"windows-1256", 1256}, {"cp1256", 1256},
    {"x-EBCDIC-Arabic", 20420},
    {"windows-874", 874}, {"DOS-874", 874}, {"iso-8859-11", 874}, {"TIS-620", 874},
    {"x-EBCDIC-Thai", 20838},
    {"windows-1258", 1258},
    {"x-iscii-as", 57006},
    {"x-iscii-be", 57003},
    {"x-iscii-de", 57002},
    {"x-iscii-gu", 57010},
    {"x-iscii-ka", 57008},
    {"x-iscii-ma", 57009},
    {"x-iscii-or", 57007},
    {"x-iscii-pa", 57011},
    {"x-iscii-ta", 57004},
    {"x-iscii-te", 57005},
};

using CharsetMap = std::unordered_map<std::u16string, UINT>;

// Built once, on first use (thread-safe), from the table with its names
// lower-cased.
const CharsetMap& GetCharsetMap()
{
    static const CharsetMap map = [] {
        CharsetMap built;
        for (const CharsetName& entry : kCharsetNames)
            built.emplace(winx::ToLower(winx::Utf8ToUtf16(entry.name)), entry.codePage);
        return built;
    }();
    return map;
}

}  // namespace

UINT CharsetToCodePage(const char* charset)
{
    if (!charset)
        return 0;
    const CharsetMap& map = GetCharsetMap();
    const auto found = map.find(winx::ToLower(winx::Utf8ToUtf16(charset)));
    return found == map.end() ? 0 : found->second;
}

size_t GetCharsetNameCount()
{
    return GetCharsetMap().size();
}

size_t GetCharsetCodePageCount()
{
    std::set<UINT> codePages;
    for (const CharsetName& entry : kCharsetNames)
        codePages.insert(entry.codePage);
    return codePages.size();
}
