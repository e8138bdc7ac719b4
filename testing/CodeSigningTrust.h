#pragma once
// The trust setting of the code-signing tests: a program linked with this
// names the only trust anchor of signature verification (a PEM file), so
// files signed by a test CA verify without that CA entering the system's
// store. Shipped programs do not contain it.

#include <string>

namespace coralink::testing {

// An empty path goes back to the system's anchors.
void SetCodeSigningTestAnchor(const std::string& pemPath);

}  // namespace coralink::testing
