#pragma once
// A private engine folder for the recognition library's tests: copies of
// libKVT.so, the real libVellShape2.so and one build of the fake text
// engine, loaded like the ink library loads them. Each folder is its own
// instance of the libraries, with its own process-wide state.

#include "winx/qbink/include/KvtApi.h"

#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace coralink::testing {

class KvtFolder {
public:
    struct Files {
        std::string kvt;
        std::string shapeLibrary;  // empty: none in the folder
        std::string textEngine;    // empty: none in the folder
        const char* lexicon = nullptr;  // content of "default.ban"; null: no file
    };

    explicit KvtFolder(const Files& files)
    {
        char pattern[] = "/tmp/kvt-XXXXXX";
        if (!mkdtemp(pattern))
            throw std::runtime_error("no temporary folder");
        folder_ = pattern;
        Copy(files.kvt, KVT_LIBRARY_FILE);
        if (!files.shapeLibrary.empty())
            Copy(files.shapeLibrary, KVT_SHAPE_LIBRARY_FILE);
        if (!files.textEngine.empty())
            Copy(files.textEngine, KVT_TEXT_ENGINE_FILE);
        if (files.lexicon)
            std::ofstream(folder_ / KVT_LEXICON_FILE, std::ios::binary) << files.lexicon;
        module_ = dlopen((folder_ / KVT_LIBRARY_FILE).c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!module_)
            throw std::runtime_error(dlerror());
        Bind(createContext, "KVT_CreateContext");
        Bind(closeContext, "KVT_CloseContext");
        Bind(openSession, "KVT_OpenSession");
        Bind(closeSession, "KVT_CloseSession");
        Bind(addStroke, "KVT_AddStroke");
        Bind(recognize, "KVT_Recognize");
        Bind(getVersionId, "KVT_GetVersionId");
        Bind(setExtraSessionParameters, "KVT_SetExtraSessionParameters");
    }

    ~KvtFolder()
    {
        if (module_)
            dlclose(module_);
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    KvtFolder(const KvtFolder&) = delete;
    KvtFolder& operator=(const KvtFolder&) = delete;

    const std::filesystem::path& Path() const { return folder_; }

    decltype(&KVT_CreateContext) createContext = nullptr;
    decltype(&KVT_CloseContext) closeContext = nullptr;
    decltype(&KVT_OpenSession) openSession = nullptr;
    decltype(&KVT_CloseSession) closeSession = nullptr;
    decltype(&KVT_AddStroke) addStroke = nullptr;
    decltype(&KVT_Recognize) recognize = nullptr;
    decltype(&KVT_GetVersionId) getVersionId = nullptr;
    decltype(&KVT_SetExtraSessionParameters) setExtraSessionParameters = nullptr;

private:
    void Copy(const std::string& from, const char* name)
    {
        std::filesystem::copy_file(from, folder_ / name);
    }

    template <class Function>
    void Bind(Function& function, const char* name)
    {
        function = reinterpret_cast<Function>(dlsym(module_, name));
        if (!function)
            throw std::runtime_error(std::string("missing ") + name);
    }

    std::filesystem::path folder_;
    void* module_ = nullptr;
};

}  // namespace coralink::testing
