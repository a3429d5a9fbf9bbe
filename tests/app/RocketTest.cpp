// The Rocket sync editor protocol: a table of byte sequences from the editor
// against the actions and replies they give (pieces, several messages in one
// read, big-endian fields, malformed and out-of-range messages), the demo's
// own messages, and the client on a real loopback connection with the test
// playing the editor: greeting, track requests, a key, rows both ways, the
// editor going away and the client coming back.
#include "app/RocketClient.h"
#include "app/RocketProtocol.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <sstream>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// The position in this list is the track index the editor uses in its messages: demo.flash is 0
// and room.lamp is 1.
const std::vector<std::string> names = {"demo.flash", "room.lamp"};

// Turns a list of byte values from 0 to 255 into a raw string, so messages can be written as the
// exact bytes on the wire.
std::string bytes(std::initializer_list<int> values)
{
    std::string text;
    for (int v : values)
        text.push_back(static_cast<char>(v));
    return text;
}

// Renders an action as one short line so that whole sequences can be compared as strings; a key's
// interpolation type is printed as its number.
std::string described(const RocketAction& action)
{
    std::ostringstream text;
    switch (action.kind) {
    case RocketAction::SetKey:
        text << "key " << action.track << " " << action.key.row << " " << action.key.value << " " << action.key.type;
        break;
    case RocketAction::DeleteKey:
        text << "delete " << action.track << " " << action.key.row;
        break;
    case RocketAction::SetRow:
        text << "row " << action.row;
        break;
    case RocketAction::Pause:
        text << (action.paused ? "pause" : "play");
        break;
    case RocketAction::SaveTracks:
        text << "save";
        break;
    }
    return text.str();
}

// The reply expected after a greeting: one request per track, in the order of names.
std::string trackRequests()
{
    return RocketProtocol::getTrackMessage(names[0]) + RocketProtocol::getTrackMessage(names[1]);
}

} // namespace

TEST(RocketProtocol, EditorBytesGiveActionsAndReplies)
{
    const std::string hello = "hello, demo!";
    // Command byte 0 followed by 4-byte big-endian fields and one type byte, 14 bytes in all.
    const std::string setKey = bytes({0, 0, 0, 0, 1, 0, 0, 1, 0, 0x3f, 0xc0, 0, 0, 2}); // room.lamp, row 256, 1.5, smooth
    struct Case {
        const char* what;
        std::vector<std::string> pieces; // what each read brings
        std::vector<std::string> actions;
        std::string reply;
        std::string error; // empty: all accepted
    };
    // A message cut to 13 of its 14 bytes gives neither an action nor an error, because the
    // protocol waits for more bytes. A track index is read as unsigned, so four 0xff bytes give
    // 4294967295, not -1.
    const Case cases[] = {
        {"the greeting asks for every track", {hello}, {}, trackRequests(), ""},
        {"a greeting in pieces", {"hel", "lo, de", "mo!"}, {}, trackRequests(), ""},
        {"a wrong greeting", {"hello, world"}, {}, "", "the editor's greeting is not 'hello, demo!'"},
        {"a wrong greeting fails as soon as it differs", {"help"}, {}, "", "the editor's greeting is not 'hello, demo!'"},
        {"a key, big-endian", {hello + setKey}, {"key room.lamp 256 1.5 2"}, trackRequests(), ""},
        {"a key in pieces",
         {hello, setKey.substr(0, 1), setKey.substr(1, 6), setKey.substr(7)},
         {"key room.lamp 256 1.5 2"},
         trackRequests(),
         ""},
        {"several messages in one read",
         {hello + bytes({3, 0, 1, 0, 0}) + bytes({4, 1}) + bytes({1, 0, 0, 0, 0, 0, 0, 0, 8}) + bytes({4, 0}) +
          bytes({5})},
         {"row 65536", "pause", "delete demo.flash 8", "play", "save"},
         trackRequests(),
         ""},
        {"a message cut short waits for the rest", {hello + setKey.substr(0, 13)}, {}, trackRequests(), ""},
        {"an unknown command", {hello + bytes({9})}, {}, trackRequests(), "unknown command 9"},
        {"a command the editor never sends", {hello + bytes({2, 0, 0, 0, 1, 'x'})}, {}, trackRequests(), "unknown command 2"},
        {"a track never asked for", {hello + bytes({1, 0, 0, 0, 2, 0, 0, 0, 0})}, {}, trackRequests(),
         "track 2 was never asked for (2 tracks)"},
        {"a huge track index", {hello + bytes({0, 0xff, 0xff, 0xff, 0xff, 0, 0, 0, 0, 0, 0, 0, 0, 0})}, {},
         trackRequests(), "track 4294967295 was never asked for (2 tracks)"},
        {"a row beyond a track's last", {hello + bytes({3, 0x80, 0, 0, 0})}, {}, trackRequests(),
         "row 2147483648 is beyond a track's last row"},
        {"an unnamed interpolation", {hello + bytes({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4})}, {}, trackRequests(),
         "interpolation 4 is not step, linear, smooth or ramp"},
        {"a value that is not a number", {hello + bytes({0, 0, 0, 0, 0, 0, 0, 0, 4, 0x7f, 0xc0, 0, 0, 1})}, {},
         trackRequests(), "the value of the key at row 4 is not finite"},
        {"a pause flag other than 0 or 1", {hello + bytes({4, 2})}, {}, trackRequests(), "pause flag 2 is not 0 or 1"},
        {"actions before a malformed message stay", {hello + bytes({5}) + bytes({7})}, {"save"}, trackRequests(),
         "unknown command 7"},
    };
    // A fresh protocol for each case. start() returns the greeting the demo sends first.
    for (const Case& c : cases) {
        RocketProtocol protocol(names);
        EXPECT_EQ(protocol.start(), "hello, synctracker!");
        std::vector<RocketAction> actions;
        std::string reply, error;
        bool accepted = true;
        // Pieces stop at the first rejection, but actions parsed before it stay, as the last case
        // checks.
        for (const std::string& piece : c.pieces) {
            accepted = protocol.receive(piece, actions, reply, error);
            if (!accepted)
                break;
        }
        std::vector<std::string> seen;
        for (const RocketAction& action : actions)
            seen.push_back(described(action));
        EXPECT_EQ(seen, c.actions) << c.what;
        EXPECT_EQ(reply, c.reply) << c.what;
        EXPECT_EQ(accepted, c.error.empty()) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
    }
}

TEST(RocketProtocol, ANewConnectionForgetsAPartialMessage)
{
    RocketProtocol protocol(names);
    std::vector<RocketAction> actions;
    std::string reply, error;
    protocol.start();
    // The three bytes after the greeting leave a set-key message half read.
    ASSERT_TRUE(protocol.receive("hello, demo!" + bytes({0, 0, 0}), actions, reply, error));
    EXPECT_TRUE(protocol.greeted());
    // start() resets both the greeting state and the buffered partial message. Otherwise the next
    // greeting bytes would be taken as the rest of the old key.
    protocol.start();
    EXPECT_FALSE(protocol.greeted());
    ASSERT_TRUE(protocol.receive("hello, demo!" + bytes({5}), actions, reply, error)) << error;
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(described(actions[0]), "save");
}

TEST(RocketProtocol, DemoMessagesAreBigEndian)
{
    // 0x01020304 comes out as bytes 1, 2, 3, 4, most significant first. A get-track message is
    // command 2, a 4-byte name length and then the name without a terminator.
    EXPECT_EQ(RocketProtocol::setRowMessage(0x01020304), bytes({3, 1, 2, 3, 4}));
    EXPECT_EQ(RocketProtocol::getTrackMessage("a.b"), bytes({2, 0, 0, 0, 3, 'a', '.', 'b'}));
}

// An empty host part means localhost and a missing port means 1338; a leading colon gives only the
// port.
TEST(RocketAddress, HostAndPort)
{
    const struct {
        const char* text;
        const char* host;
        int port;
    } cases[] = {{"", "localhost", 1338}, {"editor", "editor", 1338}, {"10.0.0.2:1400", "10.0.0.2", 1400},
                 {":1400", "localhost", 1400}};
    for (const auto& c : cases) {
        std::string host, error;
        int port = 0;
        ASSERT_TRUE(parseRocketAddress(c.text, host, port, error)) << c.text;
        EXPECT_EQ(host, c.host);
        EXPECT_EQ(port, c.port);
    }
}

namespace {

// The test's side of a loopback connection: a listening socket on an
// ephemeral port, and the editor's end once the client connected.
class FakeEditor {
public:
    // Port 0 lets the system pick a free port, which getsockname then reads back into port.
    // SO_REUSEADDR lets a later FakeEditor bind a port that was closed a moment ago, as the
    // late-editor test does.
    explicit FakeEditor(int wantedPort = 0)
    {
        listener = ::socket(AF_INET, SOCK_STREAM, 0);
        const int yes = 1;
        ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(wantedPort));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        EXPECT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), size), 0);
        EXPECT_EQ(::listen(listener, 1), 0);
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
        port = ntohs(address.sin_port);
    }
    ~FakeEditor()
    {
        hangUp();
        ::close(listener);
    }
    // poll with a zero timeout never blocks. A listening socket reports readable when a connection
    // is waiting to be accepted.
    bool readyToAccept() const { return ready(listener); }
    void accept() { peer = ::accept(listener, nullptr, nullptr); }
    bool hasBytes() const { return peer >= 0 && ready(peer); }
    // Reads at most 256 bytes per call and returns empty on close or error, so callers keep
    // appending until they have enough.
    std::string read() const
    {
        char buffer[256];
        const ssize_t got = ::recv(peer, buffer, sizeof buffer, 0);
        return got > 0 ? std::string(buffer, std::size_t(got)) : std::string();
    }
    // The whole string must go out in one send.
    void send(const std::string& text) const { ASSERT_EQ(::send(peer, text.data(), text.size(), 0), ssize_t(text.size())); }
    // Can be called twice; peer is -1 afterwards, so the destructor closes nothing twice.
    void hangUp()
    {
        if (peer >= 0)
            ::close(peer);
        peer = -1;
    }

    int port = 0;

private:
    static bool ready(int socket)
    {
        pollfd query{socket, POLLIN, 0};
        return ::poll(&query, 1, 0) == 1;
    }
    int listener = -1;
    int peer = -1;
};

// Polls the client frame after frame (its clock moving `step` seconds a
// frame) until `done`; false after five seconds of real time, which only a
// broken connection takes.
template <typename Done>
bool pumpUntil(RocketClient& client, double& clock, double step, std::vector<RocketAction>& actions, Done done)
{
    // done is checked before each poll, so a condition that already holds costs no poll at all.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done()) {
        if (std::chrono::steady_clock::now() > giveUp)
            return false;
        for (RocketAction& action : client.poll(clock))
            actions.push_back(std::move(action));
        // The client only sees this clock. A step of 0 freezes its time, so no reconnection
        // interval can pass.
        clock += step;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace

TEST(RocketClient, TalksToAnEditorOnLoopbackAndComesBackAfterItLeft)
{
    FakeEditor editor;
    RocketClient client("127.0.0.1:" + std::to_string(editor.port), names);
    double clock = 0.0;
    std::vector<RocketAction> actions;
    std::string received;
    // Each call returns a predicate that drains whatever the editor has into received. size is
    // captured by value because the returned lambda outlives this call.
    auto receivedAtLeast = [&](std::size_t size) {
        return [&, size] {
            if (editor.hasBytes())
                received += editor.read();
            return received.size() >= size;
        };
    };

    // The client connects from inside poll(); 19 is the length of "hello, synctracker!".
    ASSERT_TRUE(pumpUntil(client, clock, 0.0, actions, [&] { return editor.readyToAccept(); }));
    editor.accept();
    ASSERT_TRUE(pumpUntil(client, clock, 0.0, actions, receivedAtLeast(19)));
    EXPECT_EQ(received, "hello, synctracker!");
    EXPECT_TRUE(client.connected());

    received.clear();
    client.reportRow(7); // not before the greeting: the editor would take it for one
    editor.send("hello, demo!");
    ASSERT_TRUE(pumpUntil(client, clock, 0.0, actions, receivedAtLeast(trackRequests().size())));
    EXPECT_EQ(received, trackRequests());

    // A key for track 0 at row 32, followed by a set-row to 40, in one send.
    editor.send(bytes({0, 0, 0, 0, 0, 0, 0, 0, 32, 0x3f, 0x80, 0, 0, 1}) + bytes({3, 0, 0, 0, 40}));
    ASSERT_TRUE(pumpUntil(client, clock, 0.0, actions, [&] { return actions.size() >= 2; }));
    ASSERT_EQ(actions.size(), 2u);
    EXPECT_EQ(described(actions[0]), "key demo.flash 32 1 1");
    EXPECT_EQ(described(actions[1]), "row 40");

    received.clear();
    client.reportRow(41);
    client.reportRow(41); // an unchanged row is not sent again
    // 5 bytes is exactly one set-row message, so the repeated report of 41 added nothing.
    ASSERT_TRUE(pumpUntil(client, clock, 0.0, actions, receivedAtLeast(5)));
    EXPECT_EQ(received, RocketProtocol::setRowMessage(41));

    // 6 of the 14 bytes of a key message, then the connection closes.
    editor.send(bytes({0, 0, 0, 0, 1, 0})); // the editor goes away in the middle of a key
    editor.hangUp();
    ASSERT_TRUE(pumpUntil(client, clock, 0.0, actions, [&] { return !client.connected(); }));
    EXPECT_EQ(actions.size(), 2u);
    // With the client clock frozen, the client does not try to reconnect.
    EXPECT_FALSE(editor.readyToAccept()) << "no attempt within the same second";
    received.clear();
    // Advancing 0.25 s a frame moves the client clock past its retry interval within a few frames.
    ASSERT_TRUE(pumpUntil(client, clock, 0.25, actions, [&] { return editor.readyToAccept(); }));
    editor.accept();
    ASSERT_TRUE(pumpUntil(client, clock, 0.0, actions, receivedAtLeast(19)));
    EXPECT_EQ(received, "hello, synctracker!");

    editor.send("hello, demo!" + bytes({1, 0, 0, 0, 1, 0, 0, 0, 32}));
    ASSERT_TRUE(pumpUntil(client, clock, 0.0, actions, [&] { return actions.size() >= 3; }));
    // Track 1 is room.lamp. This message parses cleanly only because the six leftover bytes were
    // dropped with the old connection.
    EXPECT_EQ(described(actions[2]), "delete room.lamp 32") << "the half key of the last connection is forgotten";
}

TEST(RocketClient, WaitsForAnEditorThatComesLateSayingSoOnce)
{
    int port = 0;
    {
        // Scoped so the listener closes at once and the port then refuses connections.
        FakeEditor gone; // a port that was free a moment ago, now closed
        port = gone.port;
    }
    testing::internal::CaptureStderr();
    RocketClient client("127.0.0.1:" + std::to_string(port), names);
    double clock = 0.0;
    // 3.5 s of client time in steps of 0.25 s, with ten polls at each step. Many attempts fail,
    // yet the expected standard error holds one line.
    for (; clock < 3.5; clock += 0.25) {
        for (int frame = 0; frame < 10; ++frame) {
            EXPECT_TRUE(client.poll(clock).empty());
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(client.connected());
    EXPECT_EQ(printed, "RocketClient: cannot connect to the editor at 127.0.0.1:" + std::to_string(port) +
                           " (Connection refused); trying again every second\n");

    // Binds the same port; SO_REUSEADDR in FakeEditor lets this succeed right after the earlier
    // close.
    FakeEditor late(port);
    std::vector<RocketAction> actions;
    // The test ends as soon as the client has tried to connect again.
    ASSERT_TRUE(pumpUntil(client, clock, 0.25, actions, [&] { return late.readyToAccept(); }));
}
