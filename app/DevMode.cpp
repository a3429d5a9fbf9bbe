// The dev mode's loop: events to the HUD and the transport, live reload,
// one show frame at the clock's time, then the HUD over it.
#include "app/DevMode.h"

#include "app/Demo.h"
#include "app/DevHud.h"
#include "app/FrameImage.h"
#include "app/LiveReload.h"
#include "app/Music.h"
#include "app/RocketClient.h"
#include "app/Window.h"
#include "timeline/Sequence.h"
#include "timeline/SyncTracks.h"
#include "timeline/TrackSource.h"
#include "timeline/Transition.h"

#include <GL/glew.h>

#include <chrono>
#include <cstdio>
#include <cmath>
#include <iostream>
#include <filesystem>
#include <map>
#include <memory>

namespace {

using WallClock = std::chrono::steady_clock;

const char* const trackBasePath = "data/tracks/sync";
const double rowsPerSecond = 16.0;

double steadySeconds()
{
    return std::chrono::duration<double>(WallClock::now().time_since_epoch()).count();
}

// The event times of the timeline, seconds.
std::vector<double> eventTimes(const Timeline& timeline)
{
    std::vector<double> times;
    for (const TimelineEvent& event : timeline.getEvents())
        times.push_back(event.time);
    return times;
}

// The spans of the timeline's sequences or transitions, from their events.
std::vector<HudSpan> spansOf(const Timeline& timeline, int type)
{
    std::map<const Animated*, double> begins;
    std::vector<HudSpan> spans;
    for (const TimelineEvent& event : timeline.getEvents()) {
        if (event.type != type)
            continue;
        if (event.kind == TimelineEvent::Begin)
            begins[event.object] = event.time;
        else
            spans.push_back({event.object->name, begins[event.object], event.time});
    }
    return spans;
}

// Watches the files when the working directory is a checkout (it holds the
// sync tracks' source); says once that reload is off otherwise.
void startLiveReload(LiveReload& reload)
{
    std::error_code error;
    if (std::filesystem::is_regular_file(LiveReloadPaths{}.trackSource, error)) {
        reload.start();
        return;
    }
    std::fprintf(stderr, "DevMode: live reload is off: it needs a checkout, and %s holds data/ but not %s\n",
                 std::filesystem::current_path(error).c_str(), LiveReloadPaths{}.trackSource.c_str());
}

// Toggles that must not repeat while their key is held.
bool repeats(DevAction action)
{
    return action != DevAction::TogglePause && action != DevAction::ToggleLoop && action != DevAction::ToggleHud &&
           action != DevAction::Screenshot;
}

} // namespace

DevMode::DevMode(Demo& demo, const LaunchOptions& options, std::string frameFolder)
    : demo(demo), options(options), frameFolder(std::move(frameFolder)), transport(eventTimes(demo.getTimeline()))
{
    if (options.loop)
        transport.setLoop(ShowSpan{options.loopFrom, options.loopTo});
}

void DevMode::run()
{
    Window& window = *demo.getWindow();
    const Timeline& timeline = demo.getTimeline();
    DevHud hud(window.getHandle(), spansOf(timeline, TimelineEvent::OfSequence),
               spansOf(timeline, TimelineEvent::OfTransition), listTrackNames(trackBasePath), timeline.endTime());
    LiveReload reload(*demo.getState().sync);
    startLiveReload(reload);
    FrameTimes times;
    std::unique_ptr<RocketClient> editor;
    if (options.rocket)
        editor = std::make_unique<RocketClient>(options.rocketAddress, listTrackNames(trackBasePath));

    demo.getMusic()->start();
    if (options.mute)
        demo.getMusic()->silence();
    jump(options.at);
    WallClock::time_point previous = WallClock::now();
    while (handleEvents(hud) && !quit && !window.quitRequested()) {
        reload.poll();
        if (editor)
            followEditor(*editor);
        drawShowFrame();
        if (transport.hud)
            drawHud(hud, reload, times);
        window.swapBuffers();
        const WallClock::time_point end = WallClock::now();
        times.add(std::chrono::duration<double>(end - previous).count(),
                  std::chrono::duration<double>(end.time_since_epoch()).count());
        previous = end;
    }
    if (!editedTracks.empty()) {
        std::string names;
        for (const std::string& name : editedTracks)
            names += (names.empty() ? "" : ", ") + name;
        std::cerr << "DevMode: the editor's changes to " << names << " are not saved (its save keeps them)"
                  << std::endl;
    }
}

// Hands the window's events to the HUD, then to the keys; a resize reaches
// the show. False when the loop should end.
bool DevMode::handleEvents(DevHud& hud)
{
    Window& window = *demo.getWindow();
    SDL_Event event;
    while (window.pollMessage(&event)) {
        if (hud.handle(event))
            continue;
        if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
            int width = 0;
            int height = 0;
            window.getDrawableSize(width, height);
            demo.resizeWindow(width, height);
        }
        if (event.type == SDL_KEYDOWN) {
            const DevAction action = devActionForKey(event.key.keysym.sym, event.key.keysym.mod);
            if (!event.key.repeat || repeats(action))
                act(action);
        }
    }
    return !quit && !window.quitRequested();
}

// The show's frame at the clock's time (the music's; back to the loop's start when the
// loop has run out); after the show's end a black picture and a pause. A
// screenshot, when asked for, is taken here, before the HUD is drawn.
void DevMode::drawShowFrame()
{
    double now = demo.clockSeconds();
    if (auto start = transport.wrap(now)) {
        jump(*start);
        now = *start;
    }
    if (demo.renderFrameAt(now) < 0) {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        if (!transport.paused)
            act(DevAction::TogglePause);
    }
    if (screenshotWanted) {
        writeScreenshot();
        screenshotWanted = false;
    }
}

// What the HUD shows of this frame: the show's place, the transport's
// state and the live reload's last word.
HudFrame DevMode::hudFrame(const LiveReload& reload) const
{
    const Timeline& timeline = demo.getTimeline();
    HudFrame frame;
    frame.time = demo.getState().time;
    frame.paused = transport.paused;
    if (const Sequence* sequence = timeline.getCurrent()) {
        frame.sequence = sequence->name;
        frame.sequenceTime = sequence->localTime;
    }
    if (const Transition* transition = timeline.getTransition()) {
        frame.transition = transition->name;
        frame.transitionTime = transition->localTime;
    }
    frame.looping = transport.loop.has_value();
    if (transport.loop) {
        frame.loopFrom = transport.loop->from;
        frame.loopTo = transport.loop->to;
    }
    frame.reloadFailure = reload.failure();
    frame.reloadLog = &reload.log();
    return frame;
}

void DevMode::drawHud(DevHud& hud, const LiveReload& reload, const FrameTimes& times)
{
    if (auto target = hud.draw(hudFrame(reload), times, *demo.getState().sync))
        jump(*target);
}

void DevMode::jump(double seconds)
{
    seconds = std::clamp(seconds, 0.0, static_cast<double>(demo.getTimeline().endTime()));
    demo.seek(seconds);
    demo.seekClock(seconds);
}

void DevMode::act(DevAction action)
{
    if (action == DevAction::Quit) {
        quit = true;
        return;
    }
    if (action == DevAction::Screenshot) {
        screenshotWanted = true;
        return;
    }
    const double now = demo.getState().time;
    const bool wasPaused = transport.paused;
    std::optional<double> target = transport.apply(action, now, currentSequenceSpan());
    if (transport.paused != wasPaused) {
        if (transport.paused)
            demo.getMusic()->pause();
        else
            demo.getMusic()->resume();
    }
    if (target)
        jump(*target);
}

// The span of the sequence on screen, from its begin and end events; the
// whole show after its end.
ShowSpan DevMode::currentSequenceSpan() const
{
    const Timeline& timeline = demo.getTimeline();
    const Sequence* current = timeline.getCurrent();
    ShowSpan span{0.0, timeline.endTime()};
    for (const TimelineEvent& event : timeline.getEvents()) {
        if (event.object != current)
            continue;
        if (event.kind == TimelineEvent::Begin)
            span.from = event.time;
        else
            span.to = event.time;
    }
    return span;
}

void DevMode::writeScreenshot() const
{
    int width = 0;
    int height = 0;
    glReadBuffer(GL_BACK);
    const std::vector<std::uint8_t> picture = readPicture(demo.getWindowWidth(), demo.getWindowHeight(), width, height);
    char name[64];
    std::snprintf(name, sizeof name, "prolusa-%07.2f.png", demo.getState().time);
    const std::string path = (std::filesystem::path(frameFolder) / name).string();
    if (writePng(path, width, height, picture.data()))
        std::fprintf(stderr, "DevMode: wrote %s\n", path.c_str());
}

// Applies what the editor sent since the last frame, then tells it the
// show's row while the show plays.
void DevMode::followEditor(RocketClient& editor)
{
    for (const RocketAction& action : editor.poll(steadySeconds()))
        applyEditorAction(editor, action);
    if (!transport.paused)
        editor.reportRow(static_cast<int>(std::floor(demo.clockSeconds() * rowsPerSecond)));
}

void DevMode::applyEditorAction(RocketClient& editor, const RocketAction& action)
{
    SyncTracks& sync = *demo.getState().sync;
    switch (action.kind) {
    case RocketAction::SetKey:
        if (Track* track = sync.editTrack(action.track)) {
            track->setKey(action.key);
            editedTracks.insert(action.track);
        }
        break;
    case RocketAction::DeleteKey:
        if (Track* track = sync.editTrack(action.track); track && track->deleteKey(action.key.row))
            editedTracks.insert(action.track);
        break;
    case RocketAction::SetRow:
        editor.rowSetByEditor(action.row);
        jump(action.row / rowsPerSecond);
        break;
    case RocketAction::Pause:
        if (action.paused != transport.paused)
            act(DevAction::TogglePause);
        break;
    case RocketAction::SaveTracks:
        saveEditedTracks();
        break;
    }
}

// Writes the keys of the tracks the editor changed into the tracks' source;
// live reload then compiles it into data/tracks/ as after any save.
void DevMode::saveEditedTracks()
{
    const std::string source = LiveReloadPaths{}.trackSource;
    TrackKeysByName tracks;
    for (const std::string& name : editedTracks)
        tracks[name] = demo.getState().sync->editTrack(name)->keys;
    std::string error;
    if (!saveTrackSource(source, tracks, error)) {
        std::cerr << "DevMode: save: " << error << "; the keys stay in the show, unsaved" << std::endl;
        return;
    }
    editedTracks.clear();
    std::cerr << "DevMode: saved the editor's keys into " << source << std::endl;
}
