// udpprobe: talks to a device's UDP endpoint from a plain Linux socket.
//
//   udpprobe locate HOST [PORT] [--timeout-ms N] [--from ADDRESS] [--count N]
//       sends a locate request (152 bytes) and prints the position that answers it;
//       exit 0 with an answer, 1 when none came in time, 2 on a usage or socket error.
//       With --count, sends N requests at once and then prints "answers K": every answer that
//       came until none had come for the timeout (exit 0 whatever K is).
//   udpprobe send HOST PORT HEX [--from ADDRESS]
//       sends the bytes written as hex (for instance 6c00...) and waits for nothing.
//   --from sends from that local address (any of 127.0.0.0/8 on loopback), so one machine can
//   stand for many senders. The command line is read by CLI11, as lorvane-server's is (--help).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tools/command_line.h"

#include "exchange/position_message.h"

namespace {

int usage(const char* what) {
    std::fprintf(stderr, "udpprobe: %s (see --help)\n", what);
    return 2;
}

bool parseAddress(const char* host, const char* port, sockaddr_in* to) {
    std::memset(to, 0, sizeof *to);
    to->sin_family = AF_INET;
    char* end = nullptr;
    long p = std::strtol(port, &end, 10);
    if (*end != 0 || p <= 0 || p > 65535 || inet_pton(AF_INET, host, &to->sin_addr) != 1)
        return false;
    to->sin_port = htons(static_cast<uint16_t>(p));
    return true;
}

bool parseHex(const char* hex, std::vector<uint8_t>* bytes) {
    size_t n = std::strlen(hex);
    if (n % 2 != 0)
        return false;
    for (size_t i = 0; i < n; i += 2) {
        char pair[3] = {hex[i], hex[i + 1], 0};
        char* end = nullptr;
        unsigned long v = std::strtoul(pair, &end, 16);
        if (*end != 0)
            return false;
        bytes->push_back(static_cast<uint8_t>(v));
    }
    return true;
}

void printPosition(const PositionMessage& m, ssize_t length, const sockaddr_in& from) {
    char text[INET_ADDRSTRLEN];
    inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
    std::printf("answer from %s:%u, %zd bytes, kind '%c'\n", text, ntohs(from.sin_port), length,
                m.kind);
    std::printf("latitude %d longitude %d (message units: degrees x 10^6 = %.6f, %.6f)\n",
                m.latitude, m.longitude, m.latitude / 1e6, m.longitude / 1e6);
    std::printf("status 0x%02x quality %u, relayed: speed %u (0.1 km/h), course %u (0.1 deg), "
                "altitude %d m\n",
                m.status, m.quality, m.speed, m.course, m.altitude);
}

// A UDP socket, bound to `from` (and any port) when it is not null; -1 on an error, reported.
int openSocket(const char* from) {
    int s = socket(AF_INET, SOCK_DGRAM, 0);
    if (s < 0) {
        std::perror("socket");
        return -1;
    }
    if (from == nullptr)
        return s;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    if (inet_pton(AF_INET, from, &local.sin_addr) != 1 ||
        bind(s, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        std::fprintf(stderr, "cannot send from %s: %s\n", from, std::strerror(errno));
        close(s);
        return -1;
    }
    return s;
}

// Answers that come until none has come for timeoutMs.
int countAnswers(int s, int timeoutMs) {
    int answers = 0;
    pollfd p{s, POLLIN, 0};
    uint8_t buffer[kMessageSize + 1];
    while (poll(&p, 1, timeoutMs) == 1 && recv(s, buffer, sizeof buffer, 0) > 0)
        ++answers;
    return answers;
}

int locate(const sockaddr_in& to, int timeoutMs, const char* from, int count) {
    int s = openSocket(from);
    if (s < 0)
        return 2;
    PositionMessage request = makeLocateRequest();
    for (int i = 0; i < (count > 0 ? count : 1); ++i) {
        if (sendto(s, &request, kLocateRequestLength, 0, reinterpret_cast<const sockaddr*>(&to),
                   sizeof to) != static_cast<ssize_t>(kLocateRequestLength)) {
            std::perror("sendto");
            close(s);
            return 2;
        }
    }
    if (count > 0) {
        std::printf("answers %d\n", countAnswers(s, timeoutMs));
        close(s);
        return 0;
    }
    pollfd p{s, POLLIN, 0};
    int result = 1;
    if (poll(&p, 1, timeoutMs) == 1) {
        uint8_t buffer[kMessageSize + 1];
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        ssize_t n = recvfrom(s, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from),
                             &fromLength);
        if (n > 0) {
            printPosition(decodeReceived(buffer, static_cast<size_t>(n)), n, from);
            result = 0;
        } else {
            std::fprintf(stderr, "receive failed: %s\n", std::strerror(errno));
        }
    } else {
        std::fprintf(stderr, "no answer within %d ms\n", timeoutMs);
    }
    close(s);
    return result;
}

int sendRaw(const sockaddr_in& to, const std::vector<uint8_t>& bytes, const char* from) {
    int s = openSocket(from);
    if (s < 0)
        return 2;
    ssize_t n = sendto(s, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to),
                       sizeof to);
    close(s);
    if (n != static_cast<ssize_t>(bytes.size())) {
        std::perror("sendto");
        return 2;
    }
    return 0;
}

} // namespace

// The command line through CLI11, as lorvane-server reads its own.
int main(int argc, char** argv) {
    CLI::App app{"Talks to a device's UDP endpoint from a plain Linux socket.", "udpprobe"};
    app.option_defaults()->always_capture_default();
    app.require_subcommand(1);
    std::string host, port = "28695", hex, from;
    int timeoutMs = 3000, count = 0;
    CLI::App* locateCommand = app.add_subcommand(
        "locate", "Sends a locate request and prints the position that answers it.");
    locateCommand->add_option("HOST", host, "the device's address")->required();
    locateCommand->add_option("PORT", port, "its port");
    locateCommand->add_option("--timeout-ms", timeoutMs, "how long to wait for an answer")
        ->check(CLI::Range(1, 600000));
    locateCommand->add_option("--from", from, "send from this local address");
    locateCommand->add_option("--count", count,
                              "send N requests at once and print how many answers came")
        ->check(CLI::Range(0, 1000000));
    CLI::App* sendCommand = app.add_subcommand("send", "Sends bytes written as hex, waits for "
                                                       "nothing.");
    sendCommand->add_option("HOST", host, "the address")->required();
    sendCommand->add_option("PORT", port, "the port")->required();
    sendCommand->add_option("HEX", hex, "the bytes, for instance 6c00...")->required();
    sendCommand->add_option("--from", from, "send from this local address");
    if (int code = parseCommandLine(&app, argc, argv); code >= 0)
        return code;
    sockaddr_in to;
    if (!parseAddress(host.c_str(), port.c_str(), &to))
        return usage("HOST is a dotted IPv4 address and PORT 1 to 65535");
    const char* fromAddress = from.empty() ? nullptr : from.c_str();
    if (locateCommand->parsed())
        return locate(to, timeoutMs, fromAddress, count);
    std::vector<uint8_t> bytes;
    if (!parseHex(hex.c_str(), &bytes))
        return usage("HEX is pairs of hex digits");
    return sendRaw(to, bytes, fromAddress);
}
