// What the loopback round-trip benchmarks share: a client connection, the
// report of the samples, and the yardstick, a minimal blocking TCP echo on
// its own thread.
#pragma once

#include <algorithm>
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <functional>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

// A client connection to a loopback port without Nagle's delay; -1 on failure.
inline int ConnectLoopback(unsigned short port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        return -1;
    }
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

// Median and 99th percentile of round trips in microseconds.
inline void ReportTrips(benchmark::State& state, std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    if (samples.empty()) {
        state.SkipWithError("no round trips");
        return;
    }
    state.counters["median_us"] = samples[samples.size() / 2];
    state.counters["p99_us"] = samples[std::min(samples.size() - 1, samples.size() * 99 / 100)];
    state.counters["trips"] = static_cast<double>(samples.size());
}

// The yardstick: trips(fd) against a blocking echo of everything it sends.
inline void RunEchoTrips(benchmark::State& state, const std::function<std::vector<double>(int)>& trips) {
    for (auto _ : state) {
        int listener = socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(listener, 1) != 0 ||
            getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
            close(listener);
            state.SkipWithError("echo server did not start");
            return;
        }
        std::thread echo([listener] {
            int fd = accept(listener, nullptr, nullptr);
            if (fd < 0) return;
            int nodelay = 1;
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &nodelay, sizeof nodelay);
            char chunk[4096];
            ssize_t n;
            while ((n = recv(fd, chunk, sizeof chunk, 0)) > 0) send(fd, chunk, static_cast<size_t>(n), MSG_NOSIGNAL);
            close(fd);
        });
        int fd = ConnectLoopback(ntohs(addr.sin_port));
        std::vector<double> samples;
        if (fd >= 0) {
            samples = trips(fd);
            close(fd);
        }
        echo.join();
        close(listener);
        ReportTrips(state, samples);
    }
}
