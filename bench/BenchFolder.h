#pragma once
// A private folder for a benchmark's files, removed afterwards.

#include "platform/File.h"
#include "platform/String.h"

#include <unistd.h>

#include <filesystem>
#include <string>

class CBenchFolder {
public:
    CBenchFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "coralink-bench-XXXXXX").string();
        m_path = mkdtemp(pattern.data()) ? pattern : std::string();
    }
    ~CBenchFolder()
    {
        std::error_code ignored;
        if (!m_path.empty())
            std::filesystem::remove_all(m_path, ignored);
    }
    CBenchFolder(const CBenchFolder&) = delete;
    CBenchFolder& operator=(const CBenchFolder&) = delete;

    CString File(const char* name) const { return winx::FromNativePath(NativeFile(name)); }
    std::string NativeFile(const std::string& name) const { return m_path + "/" + name; }
    bool IsValid() const { return !m_path.empty(); }

private:
    std::string m_path;
};
