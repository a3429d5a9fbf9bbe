// Decoding the editor's messages and encoding the demo's, byte by byte in
// network order, whatever the host's order.
#include "app/RocketProtocol.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

namespace {

// Reads four bytes high byte first: 00 00 01 02 gives 258. The caller must have at least offset +
// 4 bytes; takeMessage checks the full length first.
uint32_t bigEndian32(std::string_view bytes, std::size_t offset)
{
    uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
        value = value << 8 | static_cast<unsigned char>(bytes[offset + i]);
    return value;
}

// 258 becomes 00 00 01 02.
void appendBigEndian32(std::string& bytes, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.push_back(static_cast<char>(value >> shift & 0xFF));
}

// The length of the editor's message that starts with `command`; 0 for a
// command the editor never sends.
std::size_t messageLength(unsigned char command)
{
    // A SET_KEY is 14 bytes: command, track, row, value, interpolation. getTrack and any unlisted
    // byte give 0, which takeMessage treats as malformed.
    switch (command) {
    case rocket::setKey:
        return 1 + 4 + 4 + 4 + 1;
    case rocket::deleteKey:
        return 1 + 4 + 4;
    case rocket::setRow:
        return 1 + 4;
    case rocket::pause:
        return 1 + 1;
    case rocket::saveTracks:
        return 1;
    default:
        return 0;
    }
}

bool rowOf(uint32_t value, int& row, std::string& error)
{
    // Rows from 0x80000000 up do not fit in an int and are refused.
    if (value > uint32_t(std::numeric_limits<int32_t>::max())) {
        error = "row " + std::to_string(value) + " is beyond a track's last row";
        return false;
    }
    row = static_cast<int>(value);
    return true;
}

} // namespace

RocketProtocol::RocketProtocol(std::vector<std::string> trackNames) : trackNames(std::move(trackNames)) {}

std::string RocketProtocol::start()
{
    // Clearing pending keeps a half message from the previous connection from being decoded.
    pending.clear();
    isGreeted = false;
    return rocket::demoGreeting;
}

bool RocketProtocol::receive(std::string_view bytes, std::vector<RocketAction>& actions, std::string& reply,
                             std::string& error)
{
    pending.append(bytes);
    if (!isGreeted && !takeGreeting(reply, error))
        return false;
    // Decodes as many whole messages as pending holds and stops at the first incomplete one.
    while (isGreeted && !pending.empty()) {
        const int taken = takeMessage(actions, error);
        if (taken < 0)
            return false;
        if (taken == 0)
            break;
    }
    return true;
}

bool RocketProtocol::takeGreeting(std::string& reply, std::string& error)
{
    const std::string_view expected = rocket::editorGreeting;
    // Only the bytes received so far are compared, so "hello" waits for more while "hi" fails at
    // once.
    const std::size_t compared = std::min(pending.size(), expected.size());
    if (pending.compare(0, compared, expected.substr(0, compared)) != 0) {
        error = "the editor's greeting is not '" + std::string(expected) + "'";
        return false;
    }
    if (pending.size() < expected.size())
        return true;
    // Bytes after the greeting stay in pending and are decoded in the same call.
    pending.erase(0, expected.size());
    isGreeted = true;
    // Requests go out in trackNames order, so the editor's track i is trackNames[i], which trackOf
    // relies on.
    for (const std::string& name : trackNames)
        reply += getTrackMessage(name);
    return true;
}

int RocketProtocol::takeMessage(std::vector<RocketAction>& actions, std::string& error)
{
    const auto command = static_cast<unsigned char>(pending[0]);
    const std::size_t length = messageLength(command);
    if (length == 0) {
        error = "unknown command " + std::to_string(command);
        return -1;
    }
    // An incomplete message is left in pending for the next read.
    if (pending.size() < length)
        return 0;
    const std::string_view message = std::string_view(pending).substr(0, length);
    RocketAction action;
    switch (command) {
    case rocket::setKey: {
        action.kind = RocketAction::SetKey;
        // Value bits sit at offset 9, track at 1, row at 5, interpolation at 13.
        action.key.value = std::bit_cast<float>(bigEndian32(message, 9));
        action.key.type = static_cast<unsigned char>(message[13]);
        if (!trackOf(bigEndian32(message, 1), action.track, error) ||
            !rowOf(bigEndian32(message, 5), action.key.row, error))
            return -1;
        // NaN and infinities are refused.
        if (!std::isfinite(action.key.value)) {
            error = "the value of the key at row " + std::to_string(action.key.row) + " is not finite";
            return -1;
        }
        if (action.key.type > 3) {
            error = "interpolation " + std::to_string(action.key.type) + " is not step, linear, smooth or ramp";
            return -1;
        }
        break;
    }
    case rocket::deleteKey:
        action.kind = RocketAction::DeleteKey;
        if (!trackOf(bigEndian32(message, 1), action.track, error) ||
            !rowOf(bigEndian32(message, 5), action.key.row, error))
            return -1;
        break;
    case rocket::setRow:
        action.kind = RocketAction::SetRow;
        if (!rowOf(bigEndian32(message, 1), action.row, error))
            return -1;
        break;
    case rocket::pause:
        action.kind = RocketAction::Pause;
        if (static_cast<unsigned char>(message[1]) > 1) {
            error = "pause flag " + std::to_string(static_cast<unsigned char>(message[1])) + " is not 0 or 1";
            return -1;
        }
        action.paused = message[1] == 1;
        break;
    // Only saveTracks reaches here, since every other command without a case got length 0.
    default:
        action.kind = RocketAction::SaveTracks;
        break;
    }
    actions.push_back(std::move(action));
    // pending is trimmed only on success; after -1 the bad message stays and the connection must
    // close.
    pending.erase(0, length);
    return 1;
}

bool RocketProtocol::trackOf(uint32_t index, std::string& name, std::string& error) const
{
    if (index >= trackNames.size()) {
        error = "track " + std::to_string(index) + " was never asked for (" + std::to_string(trackNames.size()) +
                " tracks)";
        return false;
    }
    name = trackNames[index];
    return true;
}

std::string RocketProtocol::setRowMessage(int row)
{
    std::string bytes(1, static_cast<char>(rocket::setRow));
    appendBigEndian32(bytes, static_cast<uint32_t>(row));
    return bytes;
}

std::string RocketProtocol::getTrackMessage(const std::string& name)
{
    std::string bytes(1, static_cast<char>(rocket::getTrack));
    appendBigEndian32(bytes, static_cast<uint32_t>(name.size()));
    // "cam" becomes 02 00 00 00 03 followed by the three name bytes.
    return bytes + name;
}
