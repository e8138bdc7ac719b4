#include "testing/CodeSigningTrust.h"

#include <mutex>

namespace {

std::mutex g_lock;
std::string g_anchor;

}  // namespace

namespace coralink::testing {

void SetCodeSigningTestAnchor(const std::string& pemPath)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_anchor = pemPath;
}

}  // namespace coralink::testing

// Looked up by the platform's signature verification (a weak reference).
extern "C" const char* CoralinkCodeSigningTestAnchorFile()
{
    std::lock_guard<std::mutex> guard(g_lock);
    return g_anchor.empty() ? nullptr : g_anchor.c_str();
}
