// The sync editor protocol of GNU Rocket and the editors that speak it, from
// the demo's side, as bytes in and actions out, with no socket: the dev
// mode's RocketClient feeds it what the connection received and sends what
// it asks for, and tests feed it tables of bytes.
//
// The demo connects, sends "hello, synctracker!" and the editor answers
// "hello, demo!". The demo then asks for each of its tracks by name, and
// the editor numbers them 0, 1, ... in that order and sends their keys.
// Every message is a command byte and fields in network byte order:
//   demo -> editor   GET_TRACK  2, u32 name length, the name's bytes
//                    SET_ROW    3, u32 row (the show's row while playing)
//   editor -> demo   SET_KEY    0, u32 track, u32 row, f32 value, u8 interpolation
//                    DELETE_KEY 1, u32 track, u32 row
//                    SET_ROW    3, u32 row (seek)
//                    PAUSE      4, u8 1 pause / 0 play
//                    SAVE_TRACKS 5
// Interpolations are numbered as in the track files (0 step, 1 linear,
// 2 smooth, 3 ramp). Messages from the editor have fixed lengths, so one may
// arrive in pieces and several in one read.
#pragma once

#include "timeline/TrackFile.h"

#include <string>
#include <string_view>
#include <vector>

struct RocketAction {
    enum Kind { SetKey, DeleteKey, SetRow, Pause, SaveTracks };
    Kind kind = SetKey;
    std::string track; // SetKey, DeleteKey: the track's name
    TrackKey key;      // SetKey: the key; DeleteKey: its row
    int row = 0;       // SetRow
    bool paused = false; // Pause
};

namespace rocket {
constexpr const char* demoGreeting = "hello, synctracker!";
constexpr const char* editorGreeting = "hello, demo!";
enum Command : unsigned char { setKey = 0, deleteKey = 1, getTrack = 2, setRow = 3, pause = 4, saveTracks = 5 };
} // namespace rocket

class RocketProtocol {
public:
    // `trackNames`: the show's tracks, asked for in this order.
    explicit RocketProtocol(std::vector<std::string> trackNames);

    // Starts a new connection: forgets any partial message; the bytes to
    // send first (the demo's greeting).
    std::string start();
    // Takes bytes the editor sent. Appends what they ask of the show to
    // `actions` and what to send back to `reply` (the track requests, once
    // the greeting is in). False with `error` (one sentence) on a message
    // that is malformed or out of range: a wrong greeting, an unknown
    // command, a track never asked for, a row beyond a track's last row, an
    // unnamed interpolation, a value that is not finite, a pause flag other
    // than 0 or 1; the connection must then close. Actions decoded before it
    // stay in `actions`.
    bool receive(std::string_view bytes, std::vector<RocketAction>& actions, std::string& reply, std::string& error);
    // True once the editor's greeting has arrived.
    bool greeted() const { return isGreeted; }

    // The message that tells the editor the show is at `row`.
    static std::string setRowMessage(int row);
    // The message that asks for the track `name`.
    static std::string getTrackMessage(const std::string& name);

private:
    bool takeGreeting(std::string& reply, std::string& error);
    // Decodes the message at the front of `pending`: 1 done, 0 incomplete,
    // -1 malformed.
    int takeMessage(std::vector<RocketAction>& actions, std::string& error);
    bool trackOf(uint32_t index, std::string& name, std::string& error) const;

    std::vector<std::string> trackNames;
    std::string pending;
    bool isGreeted = false;
};
