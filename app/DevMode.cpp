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

// "a, b, c"
std::string joined(const std::vector<std::string>& names)
{
    std::string text;
    for (const std::string& name : names)
        text += (text.empty() ? "" : ", ") + name;
    return text;
}

// Toggles that must not repeat while their key is held.
bool repeats(DevAction action)
{
    return action != DevAction::TogglePause && action != DevAction::ToggleLoop && action != DevAction::ToggleHud &&
           action != DevAction::Screenshot;
}

} // namespace

DevMode::DevMode(Demo& demo, const LaunchOptions& options, std::string frameFolder)
    : demo(demo), options(options), frameFolder(std::move(frameFolder)), transport(eventTimes(demo.getTimeline())),
      trackEditor(*demo.getState().sync), trackCursor(listTrackNames(trackBasePath))
{
    if (options.loop)
        transport.setLoop(ShowSpan{options.loopFrom, options.loopTo});
}

void DevMode::run()
{
    Window& window = *demo.getWindow();
    const Timeline& timeline = demo.getTimeline();
    DevHud hud(window.getHandle(), spansOf(timeline, TimelineEvent::OfSequence),
               spansOf(timeline, TimelineEvent::OfTransition), timeline.endTime());
    LiveReload reload(*demo.getState().sync);
    startLiveReload(reload);
    FrameTimes times;
    std::unique_ptr<RocketClient> editor;
    if (options.rocket)
        editor = std::make_unique<RocketClient>(options.rocketAddress, trackCursor.tracks());

    demo.getMusic()->start();
    if (options.mute)
        demo.getMusic()->silence();
    jump(options.at);
    if (options.paused)
        act(DevAction::TogglePause);
    WallClock::time_point previous = WallClock::now();
    while (handleEvents(hud)) {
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
    reportUnsaved();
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
        if (event.type == SDL_KEYDOWN && askingToQuit) {
            answerQuit(quitAnswerForKey(event.key.keysym.sym));
            continue;
        }
        if (event.type == SDL_KEYDOWN && transport.hud && hud.tracksOpen()) {
            if (const TrackKeyAction action = trackKeyActionForKey(event.key.keysym.sym, event.key.keysym.mod);
                action != TrackKeyAction::None) {
                editTracks(action, hud);
                continue;
            }
        }
        if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
            int width = 0;
            int height = 0;
            window.getDrawableSize(width, height);
            demo.resizeWindow(width, height);
        }
        if (event.type == SDL_KEYDOWN) {
            const DevAction action = devActionForKey(event.key.keysym.sym, event.key.keysym.mod);
            if (action == DevAction::ToggleTracks && !event.key.repeat)
                hud.toggleTracks();
            else if (!event.key.repeat || repeats(action))
                act(action);
        }
    }
    if (window.quitRequested() && !quit) {
        window.cancelQuit();
        act(DevAction::Quit);
    }
    return !quit;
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
    frame.editStatus = editStatus;
    frame.editFailed = editFailed;
    frame.askingToQuit = askingToQuit;
    return frame;
}

void DevMode::drawHud(DevHud& hud, const LiveReload& reload, const FrameTimes& times)
{
    HudTracks tracks{*demo.getState().sync, trackCursor, trackEditor, cursorRow()};
    followRequests(hud.draw(hudFrame(reload), times, tracks));
}

void DevMode::followRequests(const HudRequests& requests)
{
    if (requests.seek)
        jump(*requests.seek);
    if (requests.row)
        jump(*requests.row / rowsPerSecond);
    if (requests.save)
        saveTracks();
    if (requests.quit != QuitAnswer::None)
        answerQuit(requests.quit);
}

// The track editor's cursor row: the show's, snapped to rows.
int DevMode::cursorRow() const
{
    return rowAt(demo.clockSeconds());
}

// A tracker key: a cursor move jumps the show and the music to the row;
// Enter pauses and types a value (inserting a key first where there is
// none); Ctrl+S saves; the rest edit through the cursor.
void DevMode::editTracks(TrackKeyAction action, DevHud& hud)
{
    const int row = cursorRow();
    if (action == TrackKeyAction::Save) {
        saveTracks();
        return;
    }
    if (action == TrackKeyAction::EditValue) {
        if (!transport.paused)
            act(DevAction::TogglePause);
        trackEditor.insertKey(trackCursor.track(), row);
        if (const std::optional<TrackKey> key = trackEditor.keyAt(trackCursor.track(), row))
            hud.typeValue(key->value);
        return;
    }
    if (const std::optional<int> target = trackCursor.apply(action, row, trackEditor))
        jump(*target / rowsPerSecond);
}

// Quits, unless keys are unsaved: then the HUD asks first.
void DevMode::askToQuit()
{
    if (!trackEditor.hasUnsavedChanges()) {
        quit = true;
        return;
    }
    askingToQuit = true;
    transport.hud = true;
}

void DevMode::answerQuit(QuitAnswer answer)
{
    switch (answer) {
    case QuitAnswer::Save: quit = saveTracks(); break;
    case QuitAnswer::Discard: quit = true; break;
    case QuitAnswer::Cancel: break;
    case QuitAnswer::None: return;
    }
    askingToQuit = false;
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
        askToQuit();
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
    switch (action.kind) {
    case RocketAction::SetKey: trackEditor.setKeyFromOutside(action.track, action.key); break;
    case RocketAction::DeleteKey: trackEditor.deleteKeyFromOutside(action.track, action.key.row); break;
    case RocketAction::SetRow:
        editor.rowSetByEditor(action.row);
        jump(action.row / rowsPerSecond);
        break;
    case RocketAction::Pause:
        if (action.paused != transport.paused)
            act(DevAction::TogglePause);
        break;
    case RocketAction::SaveTracks: saveTracks(); break;
    }
}

// Writes the keys edited in the HUD or the sync editor into the tracks'
// source; live reload then compiles it into data/tracks/ as after any save.
bool DevMode::saveTracks()
{
    const std::string source = LiveReloadPaths{}.trackSource;
    const std::vector<std::string> unsaved = trackEditor.unsavedTracks();
    std::string error;
    editFailed = !trackEditor.save(source, error);
    if (editFailed) {
        editStatus = "save: " + error + "; the keys stay in the show, unsaved";
        std::cerr << "DevMode: " << editStatus << std::endl;
        return false;
    }
    editStatus = unsaved.empty() ? "nothing to save" : "saved " + joined(unsaved) + " into " + source;
    if (!unsaved.empty())
        std::cerr << "DevMode: " << editStatus << std::endl;
    return true;
}

void DevMode::reportUnsaved() const
{
    const std::string names = joined(trackEditor.unsavedTracks());
    if (!names.empty())
        std::cerr << "DevMode: the keys edited in " << names << " are not saved" << std::endl;
}
