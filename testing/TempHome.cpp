#include "testing/TempHome.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <sys/stat.h>

namespace coralink::testing {

namespace {
const std::string* g_testHome = nullptr;
}

CTempHome::CTempHome()
{
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/coralink-test-XXXXXX";
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create a temporary test home");
    m_root = pattern;
    const std::string home = m_root + "/home";
    const std::string runtime = m_root + "/run";
    ::mkdir(home.c_str(), 0700);
    ::mkdir(runtime.c_str(), 0700);
    ::setenv("CORALINK_HOME", home.c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    if (!g_testHome)
        g_testHome = &m_root;
}

CTempHome::~CTempHome()
{
    if (g_testHome == &m_root)
        g_testHome = nullptr;
    std::error_code ignored;
    std::filesystem::remove_all(m_root, ignored);
}

const std::string& TestHome()
{
    static const std::string none;
    return g_testHome ? *g_testHome : none;
}

}  // namespace coralink::testing
