#pragma once
// A TCP client of the remote administration console on loopback: what the
// console sends is split into its texts at the zero byte that ends each one.
// Every wait is bounded; `pump` runs the server side when it lives in the
// test's own thread.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

class RacClient {
public:
    ~RacClient() { Close(); }

    bool Connect(uint16_t port, const char* address = "127.0.0.1") {
        Close();
        sock_ = socket(AF_INET, SOCK_STREAM, 0);
        if (sock_ < 0) return false;
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        inet_pton(AF_INET, address, &a.sin_addr);
        if (connect(sock_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            Close();
            return false;
        }
        return true;
    }
    bool Send(const std::string& bytes) {
        return sock_ >= 0 && send(sock_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }
    void Close() {
        if (sock_ >= 0) close(sock_);
        sock_ = -1;
    }

    // Reads what arrives within waitMs; false once the console closed.
    bool Read(int waitMs) {
        if (sock_ < 0 || closed_) return false;
        pollfd p{sock_, POLLIN, 0};
        if (poll(&p, 1, waitMs) <= 0) return true;
        char bytes[4096];
        const ssize_t got = recv(sock_, bytes, sizeof bytes, 0);
        if (got <= 0) {
            closed_ = true;
            return false;
        }
        for (ssize_t i = 0; i < got; ++i) {
            if (bytes[i] == 0) {
                texts_.push_back(partial_);
                partial_.clear();
            } else {
                partial_.push_back(bytes[i]);
            }
        }
        return true;
    }

    // Pumps and reads until the texts received hold `text` (true), the
    // console closed or the rounds ran out.
    bool WaitFor(const std::string& text, const std::function<void()>& pump = {}, int rounds = 200) {
        for (int i = 0; i < rounds; ++i) {
            if (Joined().find(text) != std::string::npos) return true;
            if (pump) pump();
            if (!Read(pump ? 5 : 50) && closed_) return Joined().find(text) != std::string::npos;
        }
        return Joined().find(text) != std::string::npos;
    }
    // Pumps and reads until the console closed the connection.
    bool WaitClosed(const std::function<void()>& pump = {}, int rounds = 200) {
        for (int i = 0; i < rounds && !closed_; ++i) {
            if (pump) pump();
            Read(pump ? 5 : 50);
        }
        return closed_;
    }
    // Pumps and reads for a few rounds, to see that nothing more comes.
    void Settle(const std::function<void()>& pump = {}, int rounds = 10) {
        for (int i = 0; i < rounds && !closed_; ++i) {
            if (pump) pump();
            Read(pump ? 5 : 50);
        }
    }

    // Every complete text since the last Take, in order.
    const std::vector<std::string>& Texts() const { return texts_; }
    std::string Joined() const {
        std::string all;
        for (const std::string& t : texts_) all += t;
        return all;
    }
    std::string Take() {
        std::string all = Joined();
        texts_.clear();
        return all;
    }
    bool Closed() const { return closed_; }
    // Bytes after the last zero byte: a text that was not ended.
    const std::string& Partial() const { return partial_; }

private:
    int sock_ = -1;
    bool closed_ = false;
    std::vector<std::string> texts_;
    std::string partial_;
};
