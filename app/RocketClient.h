// The dev mode's connection to a sync editor speaking the Rocket protocol
// (RocketProtocol.h) over TCP. poll() runs once a frame and never waits: the
// socket is non-blocking, a connection is attempted at most once a second
// while there is none (one line on standard error for the first failure,
// quiet after), and a malformed message or a closed connection drops it with
// one line; the show goes on with the keys it has.
#pragma once

#include "app/RocketProtocol.h"

#include <string>
#include <vector>

class RocketClient {
public:
    // `address` is "HOST", "HOST:PORT" or empty (localhost:1338); the name
    // is resolved here, once. `trackNames` are asked for on each connection.
    RocketClient(const std::string& address, std::vector<std::string> trackNames);
    ~RocketClient();
    RocketClient(const RocketClient&) = delete;
    RocketClient& operator=(const RocketClient&) = delete;

    // Connects or reconnects when due (`nowSeconds` on any steady clock),
    // sends what is waiting, reads what the editor sent; its requests, in
    // order.
    std::vector<RocketAction> poll(double nowSeconds);
    // Tells the editor the show's row, when connected and the row changed
    // since the last report (or since the editor set it).
    void reportRow(int row);
    // The row the editor last set, so that it is not reported back.
    void rowSetByEditor(int row) { reportedRow = row; }

    bool connected() const { return state == Connected; }
    // "HOST:PORT" as given, for messages.
    const std::string& endpoint() const { return name; }

private:
    enum State { Idle, Connecting, Connected };

    void startConnecting(double nowSeconds);
    void finishConnecting();
    void receive(std::vector<RocketAction>& actions);
    void flush();
    void drop(const std::string& why);
    void failedToConnect(const std::string& why);

    std::string name;
    RocketProtocol protocol;
    std::vector<unsigned char> address; // a resolved sockaddr, empty when the host did not resolve
    int socket = -1;
    State state = Idle;
    double lastAttempt = -1e9;
    bool failureReported = false;
    std::string outgoing;
    int reportedRow = -1;
};

// Splits "HOST[:PORT]" (empty: localhost:1338); false with `error` on a port
// that is not 1 to 65535.
bool parseRocketAddress(const std::string& address, std::string& host, int& port, std::string& error);
