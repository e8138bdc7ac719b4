#include "qbclient/core/text/MessageText.h"

#include "platform/Error.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <iterator>

namespace {

constexpr std::uintptr_t kResourceIdLimit = 0x10000;
constexpr int kMaxErrorTextLength = 1024;

struct CWinInetMessage {
    DWORD code;
    const char16_t* text;
};

// The messages of the HTTP layer's error codes, worded as users of the
// program have always seen them.
constexpr CWinInetMessage kWinInetMessages[] = {
    {12001, u"No more Internet handles can be allocated"},
    {12002, u"The operation timed out"},
    {12003, u"The server returned extended information"},
    {12004, u"An internal error occurred in the Internet extensions"},
    {12005, u"The URL is invalid"},
    {12006, u"The URL does not use a recognized protocol"},
    {12007, u"The server name or address could not be resolved"},
    {12008, u"A protocol with the required capabilities was not found"},
    {12009, u"The option is invalid"},
    {12010, u"The length is incorrect for the option type"},
    {12011, u"The option value cannot be set"},
    {12012, u"Internet client support has been shut down"},
    {12013, u"The user name was not allowed"},
    {12014, u"The password was not allowed"},
    {12015, u"The login request was denied"},
    {12016, u"The requested operation is invalid"},
    {12017, u"The operation has been canceled"},
    {12018, u"The supplied handle is the wrong type for the requested operation"},
    {12019, u"The handle is in the wrong state for the requested operation"},
    {12020, u"The request cannot be made on a Proxy session"},
    {12021, u"The registry value could not be found"},
    {12022, u"The registry parameter is incorrect"},
    {12023, u"Direct Internet access is not available"},
    {12024, u"No context value was supplied"},
    {12025, u"Asynchronous notification failed because no callback was set"},
    {12026, u"An asynchronous operation is in progress"},
    {12027, u"The format of the request is invalid"},
    {12028, u"The requested item could not be found"},
    {12029, u"A connection with the server could not be established"},
    {12030, u"The connection with the server was terminated abnormally"},
    {12031, u"The connection with the server was reset"},
    {12032, u"The action must be retried"},
    {12033, u"The proxy request is invalid"},
    {12034, u"User interaction is required to complete the operation"},
    {12036, u"The handle already exists"},
    {12037, u"The date in the certificate is invalid or has expired"},
    {12038, u"The host name in the certificate is invalid or does not match"},
    {12039, u"A redirect request will change a non-secure to a secure connection"},
    {12040, u"A redirect request will change a secure to a non-secure connection"},
    {12041, u"Mixed secure and non-secure connections"},
    {12042, u"Changing to non-secure post"},
    {12043, u"Data is being posted on a non-secure connection"},
    {12044, u"A certificate is required to complete client authentication"},
    {12045, u"The certificate authority is invalid or incorrect"},
    {12046, u"Client authentication has not been correctly installed"},
    {12048, u"The protocol scheme has changed during a redirect operation"},
    {12049, u"There are operations awaiting retry"},
    {12050, u"The operation must be retried"},
    {12051, u"There are no new cache containers"},
    {12052, u"A security zone check indicates the operation must be retried"},
    {12150, u"The requested header was not found"},
    {12151, u"The server does not support the requested protocol level"},
    {12152, u"The server returned an invalid or unrecognized response"},
    {12153, u"The supplied HTTP header is invalid"},
    {12154, u"The request for a HTTP header is invalid"},
    {12155, u"The HTTP header already exists"},
    {12156, u"The HTTP redirect request failed"},
    {12157, u"An error occurred in the secure channel support"},
    {12158, u"The file could not be written to the cache"},
    {12159, u"The TCP/IP protocol is not installed properly"},
    {12160, u"The HTTP request was not redirected"},
    {12161, u"A cookie from the server must be confirmed by the user"},
    {12162, u"A cookie from the server has been declined acceptance"},
    {12163, u"The Internet connection has been lost"},
    {12164, u"The server is unreachable"},
    {12165, u"The designated proxy server cannot be reached"},
    {12166, u"There was an error in the automatic configuration script"},
    {12167, u"The automatic configuration script could not be downloaded"},
    {12168, u"The HTTP redirect request must be confirmed by the user"},
    {12169, u"The security certificate is invalid"},
    {12170, u"The security certificate has been revoked"},
    {12175, u"Content decoding has failed"},
};

bool IsWinInetCode(DWORD code)
{
    return code >= 12000 && code <= 12999;
}

CString WinInetMessage(DWORD code)
{
    const auto found = std::find_if(std::begin(kWinInetMessages), std::end(kWinInetMessages),
                                    [code](const CWinInetMessage& entry) { return entry.code == code; });
    return found == std::end(kWinInetMessages) ? CString() : CString(found->text);
}

CString& FormatTextWith(CString& out, const char16_t* text, std::initializer_list<const CString*> values)
{
    CFormatTextArgs args{};
    std::copy(values.begin(), values.end(), args.begin());
    return FormatTextV(out, text, args);
}

CString& FormatResTextWith(CString& out, UINT id, std::initializer_list<const CString*> values)
{
    CString text = LoadResString(id);
    ConvertPrintfToPositional(text);
    return FormatTextWith(out, text, values);
}

}  // namespace

CString StringOrResourceId(const char16_t* textOrId)
{
    const auto value = reinterpret_cast<std::uintptr_t>(textOrId);
    if (value != 0 && value < kResourceIdLimit)
        return LoadResString(static_cast<UINT>(value));
    return CString(textOrId);
}

void ConvertPrintfToPositional(CString& text)
{
    if (text.IsEmpty() || text.Find(u'%') < 0)
        return;
    CString converted;
    unsigned counter = 0;
    const int length = text.GetLength();
    for (int i = 0; i < length; ++i) {
        const char16_t ch = text[i];
        if (ch == u'%' && i + 1 < length && (text[i + 1] == u'u' || text[i + 1] == u's')) {
            converted.AppendFormat(u"{%u}", counter++);
            ++i;
        } else {
            converted.AppendChar(ch);
        }
    }
    text = std::move(converted);
}

CString& FormatTextV(CString& out, const char16_t* text, const CFormatTextArgs& args)
{
    out.Empty();
    CString source(text);
    if (source.Find(u'%') >= 0)
        ConvertPrintfToPositional(source);

    const int length = source.GetLength();
    for (int i = 0; i < length; ++i) {
        const char16_t ch = source[i];
        const bool placeholder = ch == u'{' && i + 2 < length && source[i + 1] >= u'0' && source[i + 1] <= u'9' &&
                                 source[i + 2] == u'}';
        if (!placeholder) {
            out.AppendChar(ch);
            continue;
        }
        const int index = source[i + 1] - u'0';
        if (args[static_cast<size_t>(index)]) {
            out += *args[static_cast<size_t>(index)];
        } else {
            out.AppendChar(u'%');
            out.AppendChar(static_cast<char16_t>(source[i + 1] + 1));
        }
        i += 2;
    }
    return out;
}

CString& FormatText1(CString& out, const char16_t* text, const CString& arg0)
{
    return FormatTextWith(out, text, {&arg0});
}

CString& FormatText2(CString& out, const char16_t* text, const CString& arg0, const CString& arg1)
{
    return FormatTextWith(out, text, {&arg0, &arg1});
}

CString& FormatText3(CString& out, const char16_t* text, const CString& arg0, const CString& arg1,
                     const CString& arg2)
{
    return FormatTextWith(out, text, {&arg0, &arg1, &arg2});
}

CString& FormatText5(CString& out, const char16_t* text, const CString& arg0, const CString& arg1,
                     const CString& arg2, const CString& arg3, const CString& arg4)
{
    return FormatTextWith(out, text, {&arg0, &arg1, &arg2, &arg3, &arg4});
}

CString& FormatResText1(CString& out, UINT id, const CString& arg0)
{
    return FormatResTextWith(out, id, {&arg0});
}

CString& FormatResText2(CString& out, UINT id, const CString& arg0, const CString& arg1)
{
    return FormatResTextWith(out, id, {&arg0, &arg1});
}

CString& FormatResText3(CString& out, UINT id, const CString& arg0, const CString& arg1, const CString& arg2)
{
    return FormatResTextWith(out, id, {&arg0, &arg1, &arg2});
}

CString& FormatResText4(CString& out, UINT id, const CString& arg0, const CString& arg1, const CString& arg2,
                        const CString& arg3)
{
    return FormatResTextWith(out, id, {&arg0, &arg1, &arg2, &arg3});
}

CString& GetErrorText(CString& out, DWORD code)
{
    CString message;
    if (IsWinInetCode(code))
        message = WinInetMessage(code);
    if (message.IsEmpty())
        message = winx::GetSystemErrorMessage(code);
    message.Remove(u'\n');
    message.Remove(u'\r');
    if (message.GetLength() > kMaxErrorTextLength)
        message.Truncate(kMaxErrorTextLength);
    if (message.IsEmpty())
        message.Format(u"%u", code);
    out = std::move(message);
    return out;
}
