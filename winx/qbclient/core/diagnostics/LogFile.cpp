#include "qbclient/core/diagnostics/LogFile.h"

#include "platform/File.h"
#include "qbclient/core/buffers/Buffer.h"
#include "qbclient/core/files/Paths.h"

#include <cstring>

CLogFile::~CLogFile()
{
    Close();
}

bool CLogFile::IsOpen()
{
    CCriticalSectionScope lock(m_lock);
    return m_owned;
}

bool CLogFile::IsEmpty()
{
    return GetLength() == 0;
}

long CLogFile::GetLength()
{
    CCriticalSectionScope lock(m_lock);
    std::FILE* stream = m_stream ? m_stream : stdout;
    const long position = std::ftell(stream);
    return position < 0 ? 0 : position;
}

void CLogFile::SetPath(const char16_t* path)
{
    CCriticalSectionScope lock(m_lock);
    if (!path || !*path)
        SetDefaultPath();
    else
        m_path = path;
}

void CLogFile::SetDefaultPath()
{
    CCriticalSectionScope lock(m_lock);
    CString name = GetProgramFileName();
    if (name == u".exe") {
        m_path = u"LogFile.log";
        return;
    }
    ReplaceExtension(name, u".log");
    m_path = name;
}

CString CLogFile::GetPath()
{
    CCriticalSectionScope lock(m_lock);
    return m_path;
}

bool CLogFile::Open()
{
    return Open(GetPath());
}

bool CLogFile::Open(const char16_t* path)
{
    CCriticalSectionScope lock(m_lock);
    const CString requested = path;  // may be our own path, which SetPath replaces
    Close();
    SetPath(requested);
    const std::string nativePath = winx::ToNativePath(m_path.View());
    std::FILE* file = std::fopen(nativePath.c_str(), "a+e");
    if (!file)
        return false;
    std::fseek(file, 0, SEEK_END);
    m_stream = file;
    m_owned = true;
    return true;
}

void CLogFile::Close()
{
    CCriticalSectionScope lock(m_lock);
    if (m_stream && m_owned)
        std::fclose(m_stream);
    m_stream = nullptr;
    m_owned = false;
}

void CLogFile::Write(const char16_t* text)
{
    if (!text)
        return;
    CCriticalSectionScope lock(m_lock);
    std::string bytes;
    if (m_owned) {
        bytes = ToTextModeUtf8(text);
        bytes += "\r\n";
    } else {
        bytes = CString(text).ToUtf8();
        bytes += '\n';
    }
    std::FILE* stream = m_stream ? m_stream : stdout;
    std::fwrite(bytes.data(), 1, bytes.size(), stream);
    std::fflush(stream);
}

void CLogFile::WriteV(const char16_t* format, va_list args)
{
    CBuffer text;
    if (text.AppendFormatV(format, args) < 0)
        return;
    Write(text.IsEmpty() ? u"" : reinterpret_cast<const char16_t*>(text.GetData()));
}

void CLogFile::WriteF(const char16_t* format, ...)
{
    va_list args;
    va_start(args, format);
    WriteV(format, args);
    va_end(args);
}

std::string ToTextModeUtf8(std::u16string_view text)
{
    const std::string utf8 = CString(text).ToUtf8();
    std::string out;
    out.reserve(utf8.size() + 16);
    for (char ch : utf8) {
        if (ch == '\n')
            out += '\r';
        out += ch;
    }
    return out;
}

bool ReadTextLine(std::FILE* stream, std::string& out)
{
    out.clear();
    char chunk[1024];
    for (;;) {
        if (!std::fgets(chunk, sizeof(chunk), stream))
            return false;
        const size_t length = std::strlen(chunk);
        if (length == 0)
            return false;
        out.append(chunk, length);
        if (chunk[length - 1] == '\n' || std::feof(stream))
            return true;
    }
}

bool ReadTextLineTrimmed(std::FILE* stream, std::string& out)
{
    const bool result = ReadTextLine(stream, out);
    if (!out.empty() && out.back() == '\n')
        out.pop_back();
    return result;
}
