#pragma once
#include "qbink/ink/repar/FilteringEnvironment.h"
#include "testing/TempHome.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace kx::ink::repar {

// A fresh folder for the tuning file, made the engines' folder, and the
// messages the control would show.
class FilteringFolder {
public:
    explicit FilteringFolder(const std::string& name)
        : path(coralink::testing::TestHome() + "/filtering-" + name)
    {
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
        setFilteringFolder(CString(path));
        setFilterMessageHook([this](const std::string& text, const std::string& caption) {
            messages.push_back(caption + ": " + text);
        });
    }
    ~FilteringFolder()
    {
        setFilterMessageHook(nullptr);
        setFilteringFolder(CString());
    }
    void write(const std::string& text) const { std::ofstream(path + "/FilteringParams.txt") << text; }

    std::string path;
    std::vector<std::string> messages;
};

}  // namespace kx::ink::repar
