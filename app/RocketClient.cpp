// The Rocket connection on a non-blocking POSIX socket: connect() returns at
// once and is completed by a later poll(), reads take what is there, writes
// keep what the socket did not take for the next frame.
#include "app/RocketClient.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <iostream>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr const char* defaultHost = "localhost";
constexpr int defaultPort = 1338;
constexpr double retrySeconds = 1.0;
// At most this much is read in one frame, so a flood cannot hold the frame.
constexpr std::size_t readBudget = 1 << 20;

// An IPv4 address when the host has one (editors often listen on IPv4
// only), else any.
bool resolve(const std::string& host, int port, std::vector<unsigned char>& address)
{
    const std::string service = std::to_string(port);
    // AF_INET is asked for first; a host with no IPv4 address fails that query and is found by the
    // AF_UNSPEC one.
    for (int family : {AF_INET, AF_UNSPEC}) {
        addrinfo hints{};
        hints.ai_family = family;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        if (getaddrinfo(host.c_str(), service.c_str(), &hints, &found) != 0 || !found)
            continue;
        const auto* bytes = reinterpret_cast<const unsigned char*>(found->ai_addr);
        // Copies the first result's sockaddr bytes, so the address outlives freeaddrinfo.
        address.assign(bytes, bytes + found->ai_addrlen);
        freeaddrinfo(found);
        return true;
    }
    return false;
}

} // namespace

bool parseRocketAddress(const std::string& text, std::string& host, int& port, std::string& error)
{
    host = defaultHost;
    port = defaultPort;
    // The last colon splits: "studio:1400" gives host "studio" and port 1400, ":1400" keeps
    // localhost with port 1400, and "studio:" fails because from_chars finds no digits.
    const std::size_t colon = text.rfind(':');
    if (colon == std::string::npos) {
        if (!text.empty())
            host = text;
        return true;
    }
    if (colon > 0)
        host = text.substr(0, colon);
    const char* begin = text.data() + colon + 1;
    const char* end = text.data() + text.size();
    auto [rest, failed] = std::from_chars(begin, end, port);
    // Rejects trailing text such as "1338x" (rest stops before end) and ports 0 or 70000.
    if (failed != std::errc() || rest != end || port < 1 || port > 65535) {
        error = "--rocket needs HOST[:PORT] with a port from 1 to 65535, not '" + text + "'";
        return false;
    }
    return true;
}

RocketClient::RocketClient(const std::string& text, std::vector<std::string> trackNames)
    : protocol(std::move(trackNames))
{
    std::string host, error;
    int port = defaultPort;
    // On any failure name and address stay empty, so poll never starts connecting.
    if (!parseRocketAddress(text, host, port, error)) {
        std::cerr << "RocketClient: " << error << "; no editor connection" << std::endl;
        return;
    }
    name = host + ":" + std::to_string(port);
    if (!resolve(host, port, address))
        std::cerr << "RocketClient: cannot resolve '" << host << "'; no editor connection" << std::endl;
}

RocketClient::~RocketClient()
{
    if (socket >= 0)
        ::close(socket);
}

std::vector<RocketAction> RocketClient::poll(double nowSeconds)
{
    std::vector<RocketAction> actions;
    // lastAttempt is set when an attempt starts and is not touched by a drop, so after a drop the
    // next attempt comes at once if the last one was at least retrySeconds ago. lastAttempt starts
    // at -1e9, so the first poll always tries.
    if (state == Idle && !address.empty() && nowSeconds - lastAttempt >= retrySeconds)
        startConnecting(nowSeconds);
    // Runs in the same call that started the attempt, and even after connect returned 0, so
    // Connected is only ever reached through finishConnecting.
    if (state == Connecting)
        finishConnecting();
    if (state == Connected) {
        // Sends what is waiting (the greeting on a fresh connection) before reading, then flushes
        // again so the track requests receive adds to outgoing leave in the same frame. Each state
        // check is needed because drop closes the socket and goes back to Idle.
        flush();
        if (state == Connected)
            receive(actions);
        if (state == Connected)
            flush();
    }
    return actions;
}

void RocketClient::reportRow(int row)
{
    // Nothing is sent before the editor's greeting, and an unchanged row is not sent again.
    if (state != Connected || !protocol.greeted() || row == reportedRow)
        return;
    reportedRow = row;
    // flush sends what the socket takes now; the rest stays in outgoing for the next poll.
    outgoing += RocketProtocol::setRowMessage(row);
    flush();
}

void RocketClient::startConnecting(double nowSeconds)
{
    lastAttempt = nowSeconds;
    const auto* target = reinterpret_cast<const sockaddr*>(address.data());
    // SOCK_NONBLOCK makes connect return at once with EINPROGRESS instead of waiting.
    socket = ::socket(target->sa_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (socket < 0) {
        failedToConnect(std::strerror(errno));
        return;
    }
    if (::connect(socket, target, static_cast<socklen_t>(address.size())) == 0 || errno == EINPROGRESS) {
        state = Connecting;
        return;
    }
    failedToConnect(std::strerror(errno));
}

// Looks, without waiting, whether the connection attempt has finished.
void RocketClient::finishConnecting()
{
    pollfd query{socket, POLLOUT, 0};
    // A zero timeout: an attempt still pending returns 0 and is looked at again on the next poll.
    if (::poll(&query, 1, 0) == 0)
        return;
    int problem = 0;
    socklen_t size = sizeof problem;
    // SO_ERROR holds the connect result once the socket is writable; 0 means it succeeded.
    if (getsockopt(socket, SOL_SOCKET, SO_ERROR, &problem, &size) != 0)
        problem = errno;
    if (problem != 0) {
        failedToConnect(std::strerror(problem));
        return;
    }
    state = Connected;
    // Clearing failureReported lets the next failure print its line again; reportedRow at -1 makes
    // the next reportRow send, and outgoing is replaced by the greeting.
    failureReported = false;
    reportedRow = -1;
    outgoing = protocol.start();
    std::cerr << "RocketClient: connected to the editor at " << name << std::endl;
}

void RocketClient::receive(std::vector<RocketAction>& actions)
{
    char buffer[4096];
    // total stops the loop after readBudget bytes; what is left is read on a later poll.
    for (std::size_t total = 0; total < readBudget;) {
        const ssize_t got = ::recv(socket, buffer, sizeof buffer, MSG_DONTWAIT);
        // A zero-byte read is the editor closing its end.
        if (got == 0) {
            drop("the editor closed the connection");
            return;
        }
        if (got < 0) {
            // EAGAIN means nothing more for now; EINTR also just ends this frame's reading.
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                drop(std::string("reading failed: ") + std::strerror(errno));
            return;
        }
        total += std::size_t(got);
        std::string error;
        // Partial messages stay inside protocol between reads; track requests it answers with go
        // to outgoing.
        if (!protocol.receive(std::string_view(buffer, std::size_t(got)), actions, outgoing, error)) {
            drop("malformed message: " + error);
            return;
        }
    }
}

void RocketClient::flush()
{
    while (!outgoing.empty()) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE.
        const ssize_t sent = ::send(socket, outgoing.data(), outgoing.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                drop(std::string("sending failed: ") + std::strerror(errno));
            return;
        }
        // Only the bytes the socket took are removed, so a partial send resumes where it stopped.
        outgoing.erase(0, std::size_t(sent));
    }
}

void RocketClient::drop(const std::string& why)
{
    std::cerr << "RocketClient: " << name << ": " << why << "; reconnecting every second" << std::endl;
    ::close(socket);
    socket = -1;
    state = Idle;
    // Unsent bytes of the old connection are dropped so none reach the next one.
    outgoing.clear();
}

void RocketClient::failedToConnect(const std::string& why)
{
    // The socket is -1 here when ::socket itself failed.
    if (socket >= 0)
        ::close(socket);
    socket = -1;
    state = Idle;
    if (!failureReported)
        std::cerr << "RocketClient: cannot connect to the editor at " << name << " (" << why
                  << "); trying again every second" << std::endl;
    // Stays true across later failures until finishConnecting succeeds.
    failureReported = true;
}
