// standin: the local stand-in of the service as a program, for trying the
// client by hand. "--demo" serves the team account of the tests (alice,
// password "secret"); "--port N" listens on that port instead of a free one.
// It prints its address once it listens and runs until Ctrl+C.

#include "testing/service/StandInService.h"
#include "testing/service/StandInTeamAccount.h"

#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <pthread.h>

namespace {

int Usage()
{
    std::fputs("usage: standin --demo [--port N]\n", stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    bool demo = false;
    std::uint16_t port = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--demo") {
            demo = true;
        } else if (argument == "--port" && i + 1 < argc) {
            const char* text = argv[++i];
            const auto [end, error] = std::from_chars(text, text + std::strlen(text), port);
            if (error != std::errc() || *end != '\0' || port == 0)
                return Usage();
        } else {
            return Usage();
        }
    }
    if (!demo)
        return Usage();

    // Ctrl+C and a termination request are taken by sigwait below, so they
    // are blocked in every thread, the service's threads included.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    coralink::testing::CStandInService service;
    coralink::testing::AddTeamAccount(service, coralink::testing::DemoTeamAccount());
    if (!service.Start(port)) {
        std::fprintf(stderr, "standin: cannot listen on 127.0.0.1:%u\n", static_cast<unsigned>(port));
        return 1;
    }
    std::printf("standin listening on %s:%u\n", service.Host().c_str(), static_cast<unsigned>(service.Port()));
    std::fflush(stdout);
    int received = 0;
    sigwait(&stopSignals, &received);
    service.Stop();
    return 0;
}
