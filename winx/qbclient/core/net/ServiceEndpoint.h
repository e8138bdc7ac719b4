#pragma once
// What core's REST requests need to know of the service the user is signed
// in to: its host and the application's user agent. The sync layer owns that
// knowledge and registers an implementation at start-up; until then there is
// none, and requests that need it fail.

#include <memory>
#include <string>

class IServiceEndpoint {
public:
    virtual ~IServiceEndpoint() = default;

    // The host name of the current account's service, in the ANSI code page
    // (UTF-8 here); it may carry a port ("host:port").
    virtual std::string GetServiceHost() const = 0;
    // The application's user-agent text, UTF-8.
    virtual std::string GetUserAgent() const = 0;
    // The scheme of the service's URLs. Only the local stand-in service on
    // loopback answers "http"; the transport refuses plain HTTP to any
    // other host whatever this says.
    virtual std::string GetServiceScheme() const { return "https"; }
};

namespace qb {

// Registers the process's endpoint (null removes it). Thread-safe; a reader
// keeps the endpoint it got alive while it uses it.
void SetServiceEndpoint(std::shared_ptr<const IServiceEndpoint> endpoint);
std::shared_ptr<const IServiceEndpoint> GetServiceEndpoint();

}  // namespace qb
