// The soundtrack: decoded whole by libmpg123 in `init()`, played through an
// SDL2 audio device, and timed by a MusicClock fed from the audio callback.
//
// The file is decoded up front rather than from the callback: the callback
// then only copies memory, so it can never miss its deadline on a busy
// machine, and the decode scans the whole file, which gives its exact length
// for the end of the clock. The cost is memory, about 10 MB per minute of
// 44.1 kHz 16-bit stereo (about 25 MB for the show's soundtrack).
#include "app/Music.h"

#include "app/MusicClock.h"

#include <SDL.h>
#include <mpg123.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {
const int frameRate = 44100;            // frames per second, of the output and the decoded samples
const int channelCount = 2;
const int bytesPerFrame = channelCount * static_cast<int>(sizeof(std::int16_t));
const Uint16 deviceBufferFrames = 1024; // about 23 ms per callback
const std::size_t decodeChunkFrames = 16384; // frames per read from the decoder

// One line on standard error, flushed at once.
[[gnu::format(printf, 1, 2)]] void report(const char* format, ...)
{
    std::va_list arguments;
    va_start(arguments, format);
    std::vfprintf(stderr, format, arguments);
    va_end(arguments);
    std::fflush(stderr);
}

// Closes a POSIX file descriptor when it goes out of scope.
class FileDescriptor {
public:
    explicit FileDescriptor(const std::string& path) : fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~FileDescriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd; }

private:
    int fd;
};

using Decoder = std::unique_ptr<mpg123_handle, void (*)(mpg123_handle*)>;

// Output is 16-bit stereo at `frameRate` whatever the file holds: mono is
// doubled, other rates are resampled by the decoder.
bool configure(mpg123_handle* decoder)
{
    return mpg123_param(decoder, MPG123_ADD_FLAGS, MPG123_FORCE_STEREO | MPG123_QUIET, 0.0) == MPG123_OK
        && mpg123_format_none(decoder) == MPG123_OK
        && mpg123_format(decoder, frameRate, MPG123_STEREO, MPG123_ENC_SIGNED_16) == MPG123_OK;
}

// Decodes every frame to the end of the stream, appending to `samples`. A
// frame that cannot be decoded ends the stream there with `reason` set; only
// a stream without any decoded frame fails. The room reserved for the
// stream's length has one read of slack, so the last read does not double
// the vector, and a fit within that slack is not copied again.
bool readAll(mpg123_handle* decoder, std::vector<std::int16_t>& samples, std::string& reason)
{
    const std::size_t chunkSamples = decodeChunkFrames * channelCount;
    if (mpg123_scan(decoder) == MPG123_OK && mpg123_length(decoder) > 0)
        samples.reserve(static_cast<std::size_t>(mpg123_length(decoder)) * channelCount + chunkSamples);
    for (;;) {
        std::size_t used = samples.size();
        samples.resize(used + chunkSamples);
        std::size_t bytes = 0;
        int result = mpg123_read(decoder, samples.data() + used, chunkSamples * sizeof(std::int16_t), &bytes);
        samples.resize(used + bytes / sizeof(std::int16_t));
        if (result == MPG123_DONE)
            break;
        if (result != MPG123_OK && result != MPG123_NEW_FORMAT) {
            reason = mpg123_strerror(decoder);
            if (samples.empty())
                return false;
            break; // keep what decoded; `reason` says why it ends early
        }
    }
    if (samples.empty()) {
        reason = "no MPEG audio frames found";
        return false;
    }
    if (samples.capacity() - samples.size() > chunkSamples)
        samples.shrink_to_fit();
    return true;
}

bool decodeFile(const std::string& path, std::vector<std::int16_t>& samples, std::string& reason)
{
    FileDescriptor file(path);
    if (file.get() < 0) {
        reason = std::strerror(errno);
        return false;
    }
    struct stat status {};
    if (fstat(file.get(), &status) == 0 && !S_ISREG(status.st_mode)) {
        reason = "not a regular file"; // a folder opens, and reads as no MPEG data at all
        return false;
    }
    mpg123_init(); // required by libmpg123 before 1.27, a no-op since
    int error = MPG123_OK;
    Decoder decoder(mpg123_new(nullptr, &error), mpg123_delete);
    if (!decoder) {
        reason = mpg123_plain_strerror(error);
        return false;
    }
    if (!configure(decoder.get()) || mpg123_open_fd(decoder.get(), file.get()) != MPG123_OK) {
        reason = mpg123_strerror(decoder.get());
        return false;
    }
    return readAll(decoder.get(), samples, reason);
}
} // namespace

struct Music::Stream {
    std::vector<std::int16_t> samples; // interleaved stereo frames at `frameRate`
    std::int64_t totalFrames = 0;
    SDL_AudioDeviceID device = 0;        // 0 while no output is open
    std::atomic<bool> muted{false};
    std::int64_t framesHandedOut = 0;    // touched by the audio thread only, once playing
    std::unique_ptr<MusicClock> clock;   // made with the output device
    std::optional<std::chrono::steady_clock::time_point> timerStart; // the clock without a device
    std::optional<double> pausedAt; // seconds; set while paused

    bool openOutput();
    bool openDevice(std::string& reason);
    void closeDevice();
    void fill(Uint8* out, int bytes);

    static void SDLCALL callback(void* stream, Uint8* out, int bytes)
    {
        static_cast<Stream*>(stream)->fill(out, bytes);
    }
};

// Opens the default output; when there is none (servers, CI), SDL's dummy
// driver, which consumes the stream in real time so the clock runs silently.
bool Music::Stream::openOutput()
{
    std::string reason;
    if (openDevice(reason))
        return true;
    std::string dummyReason;
    SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
    bool opened = openDevice(dummyReason);
    SDL_ResetHint(SDL_HINT_AUDIODRIVER);
    if (opened)
        report("Music::init: no audio device (%s), playing silently\n", reason.c_str());
    else
        report("Music::init: no audio device (%s), nor the dummy driver (%s); the clock runs on a timer\n",
            reason.c_str(), dummyReason.c_str());
    return opened;
}

bool Music::Stream::openDevice(std::string& reason)
{
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        reason = SDL_GetError();
        return false;
    }
    SDL_AudioSpec wanted{};
    wanted.freq = frameRate;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = channelCount;
    wanted.samples = deviceBufferFrames;
    wanted.callback = &Stream::callback;
    wanted.userdata = this;
    SDL_AudioSpec obtained{};
    device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (device == 0) {
        reason = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    clock = std::make_unique<MusicClock>(frameRate, obtained.samples);
    return true;
}

void Music::Stream::closeDevice()
{
    if (device == 0)
        return;
    SDL_PauseAudioDevice(device, 1);
    SDL_CloseAudioDevice(device); // waits for a running callback to return
    device = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// Audio thread: copies the next frames (silence past the end or when muted)
// and re-anchors the clock.
void Music::Stream::fill(Uint8* out, int bytes)
{
    std::int64_t frames = bytes / bytesPerFrame;
    std::int64_t available = std::clamp<std::int64_t>(totalFrames - framesHandedOut, 0, frames);
    std::size_t audible = muted.load(std::memory_order_relaxed) ? 0 : static_cast<std::size_t>(available * bytesPerFrame);
    if (audible > 0)
        std::memcpy(out, samples.data() + framesHandedOut * channelCount, audible);
    std::memset(out + audible, 0, static_cast<std::size_t>(bytes) - audible);
    framesHandedOut += frames;
    clock->anchor(framesHandedOut, std::chrono::steady_clock::now());
}

Music::Music(std::string path) : path(std::move(path)), stream(std::make_unique<Stream>()) {}

Music::~Music()
{
    stop();
    shutdown();
}

bool Music::init()
{
    std::string reason;
    if (!decodeFile(path, stream->samples, reason)) {
        report("Music::init: cannot open '%s': %s\n", path.c_str(), reason.c_str());
        stream->samples = {};
        return false;
    }
    stream->totalFrames = static_cast<std::int64_t>(stream->samples.size() / channelCount);
    if (!reason.empty())
        report("Music::init: '%s' stops decoding after %.1f s (%s); the show runs on in silence\n", path.c_str(),
            static_cast<double>(stream->totalFrames) / frameRate, reason.c_str());
    return stream->openOutput();
}

void Music::start()
{
    if (stream->device != 0)
        SDL_PauseAudioDevice(stream->device, 0);
    else
        stream->timerStart = std::chrono::steady_clock::now();
}

void Music::silence()
{
    stream->muted = true;
}

double Music::seconds() const
{
    if (stream->pausedAt)
        return *stream->pausedAt;
    auto now = std::chrono::steady_clock::now();
    if (stream->clock)
        return stream->clock->seconds(now);
    if (stream->timerStart)
        return std::chrono::duration<double>(now - *stream->timerStart).count();
    return 0.0;
}

void Music::seek(double seconds)
{
    const double duration = static_cast<double>(stream->totalFrames) / frameRate;
    seconds = std::clamp(seconds, 0.0, stream->device != 0 ? duration : seconds);
    if (stream->pausedAt) {
        stream->pausedAt = seconds;
        return;
    }
    if (stream->device != 0) {
        SDL_LockAudioDevice(stream->device);
        stream->framesHandedOut = static_cast<std::int64_t>(seconds * frameRate);
        stream->clock->restart(seconds);
        SDL_UnlockAudioDevice(stream->device);
    } else {
        stream->timerStart = std::chrono::steady_clock::now() -
            std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
    }
}

void Music::pause()
{
    if (stream->pausedAt)
        return;
    stream->pausedAt = seconds();
    if (stream->device != 0)
        SDL_PauseAudioDevice(stream->device, 1);
}

void Music::resume()
{
    if (!stream->pausedAt)
        return;
    const double position = *stream->pausedAt;
    stream->pausedAt.reset();
    seek(position);
    if (stream->device != 0)
        SDL_PauseAudioDevice(stream->device, 0);
}

double Music::duration() const
{
    return static_cast<double>(stream->totalFrames) / frameRate;
}

std::size_t Music::decodedBytes() const
{
    return stream->samples.capacity() * sizeof(std::int16_t);
}

bool Music::isPaused() const
{
    return stream->pausedAt.has_value();
}

void Music::stop()
{
    stream->closeDevice();
}

void Music::shutdown()
{
    stream->closeDevice();
    stream->samples = {};
}
