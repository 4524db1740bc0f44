#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// A loopback TCP relay that holds every chunk of bytes for a fixed delay before passing it on, in
// each direction, keeping order and without limiting bandwidth: a slow link without netem.
class LatencyRelay {
public:
    LatencyRelay(int targetPort, std::chrono::milliseconds delay);
    ~LatencyRelay();

    // The port clients connect to, on 127.0.0.1.
    int port() const { return m_port; }

private:
    struct Pipe;
    void acceptLoop();

    int m_targetPort;
    std::chrono::milliseconds m_delay;
    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::thread m_acceptor;
    std::mutex m_lock;
    std::vector<std::unique_ptr<Pipe>> m_pipes;
};
