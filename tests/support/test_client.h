// A plain socket client on loopback for the server tests, read without
// blocking from the thread that pumps the server's events.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/wx_test_util.h"

namespace vez::test {

using Lines = std::vector<std::string>;

class TestClient {
public:
    explicit TestClient(unsigned short port, int receiveBuffer = 0) {
        m_fd = socket(AF_INET, SOCK_STREAM, 0);
        if (receiveBuffer) setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_connected = connect(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    }
    ~TestClient() { close(m_fd); }
    bool Connected() const { return m_connected; }

    void Send(const std::string& bytes) { send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL); }

    void Poll() {
        char buf[65536];
        for (;;) {
            const ssize_t n = recv(m_fd, buf, sizeof buf, MSG_DONTWAIT);
            if (n == 0) m_closed = true;
            if (n <= 0) return;
            m_data.append(buf, static_cast<size_t>(n));
        }
    }

    // The complete lines received so far, each ended by CR LF.
    Lines GetLines() const {
        Lines out;
        size_t start = 0;
        for (size_t end; (end = m_data.find("\r\n", start)) != std::string::npos; start = end + 2)
            out.push_back(m_data.substr(start, end - start));
        return out;
    }
    // The bytes received so far.
    const std::string& Data() const { return m_data; }

    bool WaitLines(size_t n, int timeoutMs = 3000) {
        return PumpUntil(
            [&] {
                Poll();
                return GetLines().size() >= n;
            },
            timeoutMs);
    }
    bool WaitBytes(size_t n, int timeoutMs = 3000) {
        return PumpUntil(
            [&] {
                Poll();
                return m_data.size() >= n;
            },
            timeoutMs);
    }
    bool WaitClosed(int timeoutMs = 3000) {
        return PumpUntil(
            [&] {
                Poll();
                return m_closed;
            },
            timeoutMs);
    }
    // Lines after pumping a little more, so that extra replies would show.
    Lines Settle() {
        PumpFor(60);
        Poll();
        return GetLines();
    }
    void Clear() { m_data.clear(); }

private:
    int m_fd = -1;
    bool m_connected = false;
    bool m_closed = false;
    std::string m_data;
};

}  // namespace vez::test
