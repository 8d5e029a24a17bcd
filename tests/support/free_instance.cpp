#include "support/free_instance.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>

#include "app/command_bytes.h"
#include "server/event_server.h"

namespace vez::test {

bool PortIsFree(unsigned port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return false;
    // As the servers bind: connections that linger from earlier tests do not count.
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_ANY);  // taken on loopback or any other address
    const bool free = bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    close(fd);
    return free;
}

int FreeInstance() {
    // Candidates 10000 + 200 k + r with r < 100, up to instance 60999.
    constexpr int kFirst = 10000, kBlocks = 255, kCandidates = kBlocks * 100;
    const int start = static_cast<int>(getpid() % kCandidates);
    for (int i = 0; i < kCandidates; i++) {
        const int c = (start + i) % kCandidates;
        const int n = kFirst + 200 * (c / 100) + c % 100;
        const unsigned command = kCommandServerBasePort + n, event = EventServer::kBasePort + n;
        if (PortIsFree(command) && PortIsFree(event)) {
            std::printf("test instance %d: command port %u, event port %u\n", n, command, event);
            std::fflush(stdout);
            return n;
        }
    }
    std::printf("no test instance with free ports\n");
    return kFirst;
}

}  // namespace vez::test
