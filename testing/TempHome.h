#pragma once
// A private home for one test process: CORALINK_HOME and XDG_RUNTIME_DIR point
// into a fresh temporary folder that is removed again when the process ends.

#include <string>

namespace coralink::testing {

class CTempHome {
public:
    CTempHome();
    ~CTempHome();
    CTempHome(const CTempHome&) = delete;
    CTempHome& operator=(const CTempHome&) = delete;

    const std::string& Root() const { return m_root; }

private:
    std::string m_root;
};

// The home of the running test process (set up by the tests' main).
const std::string& TestHome();

}  // namespace coralink::testing
