// The music clock: the anchoring arithmetic on a synthetic time line, then the
// whole stream on SDL's dummy audio driver (no sound card needed): smooth,
// monotonic, real-time playback, silence that keeps the clock running, the
// stop at the file's end, and the fallbacks for a missing device and for a
// soundtrack that cannot be decoded.
#include "app/Music.h"
#include "app/MusicClock.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {
using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

const char* const stereoTone = "tests/fixtures/tone-44k-stereo-3s.mp3"; // 3 s, 44.1 kHz stereo
const char* const monoTone48k = "tests/fixtures/tone-48k-mono-0.5s.mp3"; // 0.5 s, 48 kHz mono

const int rate = 44100;
const std::int64_t buffer = 441; // 10 ms
const MusicClock::TimePoint t0{};
const double oneFrame = 1.0 / rate; // seconds: framesAt() truncates

MusicClock::TimePoint at(double milliseconds)
{
    return t0 + std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double, std::milli>(milliseconds));
}

std::int64_t framesAt(double milliseconds)
{
    return static_cast<std::int64_t>(milliseconds * rate / 1000.0);
}

double elapsedSeconds(SteadyClock::time_point since)
{
    return std::chrono::duration<double>(SteadyClock::now() - since).count();
}

// Sets an environment variable for one scope and puts the old value back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name(name)
    {
        if (const char* old = std::getenv(name))
            previous = old;
        setenv(name, value, 1);
    }
    ~ScopedEnv()
    {
        if (previous)
            setenv(name, previous->c_str(), 1);
        else
            unsetenv(name);
    }

private:
    const char* name;
    std::optional<std::string> previous;
};

// One call of Music::seconds() between two steady-clock readings.
struct Reading {
    double before;   // seconds since start(), just before the call
    double position; // Music::seconds()
    double after;    // seconds since start(), just after the call
    double middle() const { return (before + after) / 2; }
};

std::vector<Reading> readFor(const Music& music, SteadyClock::time_point started, double seconds)
{
    std::vector<Reading> readings;
    while (elapsedSeconds(started) < seconds) {
        Reading reading;
        reading.before = elapsedSeconds(started);
        reading.position = music.seconds();
        reading.after = elapsedSeconds(started);
        readings.push_back(reading);
        std::this_thread::sleep_for(2ms);
    }
    return readings;
}

double median(std::vector<double> values)
{
    auto middle = values.begin() + values.size() / 2;
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

// Readings from the first one that has left 0 (the first callback).
std::vector<Reading> afterFirstCallback(const std::vector<Reading>& readings)
{
    auto moving = std::find_if(readings.begin(), readings.end(), [](const Reading& r) { return r.position > 0.0; });
    return {moving, readings.end()};
}
} // namespace

TEST(MusicClock, ZeroBeforeTheFirstCallback)
{
    MusicClock clock(rate, buffer);
    EXPECT_EQ(clock.seconds(at(0)), 0.0);
    EXPECT_EQ(clock.seconds(at(500)), 0.0);
}

TEST(MusicClock, HeardPositionExcludesTheBufferJustFilledAndAdvancesWithSteadyTime)
{
    MusicClock clock(rate, buffer);
    clock.anchor(framesAt(50), at(100)); // 40 ms heard, 10 ms still in the device
    EXPECT_NEAR(clock.seconds(at(100)), 0.040, 1e-6);
    EXPECT_NEAR(clock.seconds(at(104)), 0.044, 1e-6);
    EXPECT_NEAR(clock.seconds(at(109)), 0.049, 1e-6);
}

TEST(MusicClock, LateCallbackHoldsAtTheFramesHandedOut)
{
    MusicClock clock(rate, buffer);
    clock.anchor(framesAt(50), at(100));
    EXPECT_NEAR(clock.seconds(at(130)), 0.050, 1e-6); // not 0.070: nothing past 50 ms has been played
    clock.anchor(framesAt(60), at(130));
    EXPECT_NEAR(clock.seconds(at(135)), 0.055, 1e-6);
}

TEST(MusicClock, NeverGoesBackWhenReanchoredBehind)
{
    MusicClock clock(rate, buffer);
    clock.anchor(framesAt(50), at(100));
    double reported = clock.seconds(at(108)); // 48 ms
    clock.anchor(framesAt(55), at(108));      // a short callback: 45 ms heard
    EXPECT_GE(clock.seconds(at(108)), reported);
    EXPECT_GE(clock.seconds(at(110)), reported);
    EXPECT_NEAR(clock.seconds(at(115)), 0.052, oneFrame); // then on from the new anchor
}

TEST(MusicClock, RunsOnWithTheSilenceHandedOutPastTheEndOfTheFile)
{
    // A 100 ms file: the callback goes on handing out silence after it, and
    // the clock follows, so a show longer than its soundtrack still ends.
    MusicClock clock(rate, buffer);
    clock.anchor(framesAt(110), at(200));
    EXPECT_NEAR(clock.seconds(at(205)), 0.110 - 0.010 + 0.005, 1e-6);
    clock.anchor(framesAt(2000), at(2100));
    EXPECT_NEAR(clock.seconds(at(2105)), 2.000 - 0.010 + 0.005, 1e-6);
}

TEST(MusicClock, ReadingBeforeTheAnchorTimeDoesNotRunBackwards)
{
    // The main thread may take the time just before the audio thread anchors.
    MusicClock clock(rate, buffer);
    clock.anchor(framesAt(50), at(100));
    EXPECT_NEAR(clock.seconds(at(99)), 0.040, 1e-6);
}

class MusicOnDummyDriver : public ::testing::Test {
protected:
    ScopedEnv driver{"SDL_AUDIODRIVER", "dummy"};
};

TEST_F(MusicOnDummyDriver, ClockIsZeroUntilStart)
{
    Music music(stereoTone);
    ASSERT_TRUE(music.init());
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(music.seconds(), 0.0);
}

TEST_F(MusicOnDummyDriver, ClockIsMonotonicSmoothAndRunsInRealTime)
{
    Music music(stereoTone);
    ASSERT_TRUE(music.init());
    auto started = SteadyClock::now();
    music.start();
    std::vector<Reading> readings = afterFirstCallback(readFor(music, started, 2.0));
    ASSERT_GT(readings.size(), 100u);

    std::vector<double> rates; // clock seconds per steady second, from one reading to the next
    double worstLead = 0.0;    // seconds the clock gained on the steady clock in one step
    for (std::size_t i = 1; i < readings.size(); ++i) {
        const Reading& previous = readings[i - 1];
        const Reading& reading = readings[i];
        double step = reading.position - previous.position;
        ASSERT_GE(step, 0.0) << "reading " << i;
        rates.push_back(step / (reading.middle() - previous.middle()));
        worstLead = std::max(worstLead, step - (reading.after - previous.before));
    }
    // Between callbacks the clock follows the steady clock exactly. A clock
    // that moved once per device buffer (23 ms) would stand still over most
    // of these 2 ms steps and leap ahead at the others.
    EXPECT_NEAR(median(rates), 1.0, 0.02);
    EXPECT_LT(worstLead, 0.005);

    // Over the whole run the dummy device plays in real time. The lower bound
    // leaves room for its thread being starved on a loaded machine, when the
    // clock rightly follows the late audio.
    double overall = (readings.back().position - readings.front().position)
        / (readings.back().middle() - readings.front().middle());
    EXPECT_GT(overall, 0.8);
    EXPECT_LT(overall, 1.03);
}

TEST_F(MusicOnDummyDriver, SilenceKeepsTheClockRunning)
{
    Music music(stereoTone);
    ASSERT_TRUE(music.init());
    music.start();
    music.silence();
    std::this_thread::sleep_for(300ms);
    EXPECT_GT(music.seconds(), 0.1);
}

TEST_F(MusicOnDummyDriver, ClockRunsOnPastTheEndOfAResampledMonoFile)
{
    // 0.5 s at 48 kHz: played unresampled at 44.1 kHz it would last 0.544 s,
    // mono read as stereo 0.272 s.
    Music music(monoTone48k);
    ASSERT_TRUE(music.init());
    EXPECT_NEAR(music.duration(), 0.5, 0.003);
    auto started = SteadyClock::now();
    music.start();
    // Waits without a fixed deadline, so that a starved audio thread on a
    // loaded machine only makes the test slower.
    while (music.seconds() < 0.8 && elapsedSeconds(started) < 5.0)
        std::this_thread::sleep_for(10ms);
    EXPECT_GE(music.seconds(), 0.8) << "the clock does not stop with the sound";
}

TEST_F(MusicOnDummyDriver, StopAndShutdownAreSafeTwice)
{
    Music music(stereoTone);
    ASSERT_TRUE(music.init());
    music.start();
    music.stop();
    music.stop();
    music.shutdown();
    music.shutdown();
    double frozen = music.seconds();
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(music.seconds(), frozen);
}

TEST(MusicWithoutDevice, FallsBackToTheDummyDriverAndSaysSo)
{
    ScopedEnv driver("SDL_AUDIODRIVER", "no-such-driver");
    Music music(stereoTone);
    ::testing::internal::CaptureStderr();
    bool initialised = music.init();
    std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(initialised);
    EXPECT_EQ(errors.rfind("Music::init: no audio device (", 0), 0u) << errors;
    EXPECT_NE(errors.find("playing silently\n"), std::string::npos) << errors;
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
    music.start();
    std::this_thread::sleep_for(150ms);
    EXPECT_GT(music.seconds(), 0.02);
}

TEST(MusicWithoutSoundtrack, ReportsTheFileAndRunsOnATimer)
{
    TempDir dir;
    const std::string notAnMp3 = dir.write("notes.mp3", std::string(4096, 'x'));
    const struct {
        std::string path;
        std::string reason;
    } cases[] = {
        {"data/no-such-soundtrack.mp3", "No such file or directory"},
        {notAnMp3, "no MPEG audio frames found"},
        {dir.path().string(), "not a regular file"},
    };
    for (const auto& [path, reason] : cases) {
        SCOPED_TRACE(path);
        Music music(path);
        ::testing::internal::CaptureStderr();
        bool initialised = music.init();
        std::string errors = ::testing::internal::GetCapturedStderr();
        EXPECT_FALSE(initialised);
        EXPECT_EQ(errors, "Music::init: cannot open '" + path + "': " + reason + "\n");
        EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;

        EXPECT_EQ(music.seconds(), 0.0);
        auto started = SteadyClock::now();
        music.start();
        std::this_thread::sleep_for(30ms);
        double position = music.seconds();
        EXPECT_GE(position, 0.030);
        EXPECT_LE(position, elapsedSeconds(started));
        music.stop();
        music.stop();
        music.shutdown();
        music.shutdown();
    }
}
