// The dev mode's HUD drawn with Dear ImGui: the status lines, the timeline
// strip that seeks on a click, the sync tracks plotted around the cursor
// with the selected track's keys to edit, and the unsaved keys' prompt.
#include "app/DevHud.h"

#include "timeline/SyncTracks.h"
#include "timeline/TrackEditor.h"
#include "timeline/TrackSource.h"

#include <imgui.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace {

const double secondsPerBar = 2.0;  // 120 BPM, four beats a bar
const double secondsPerBeat = 0.5;
const double rowsPerSecond = 16.0;
const double plotSpan = 8.0;       // seconds of track shown around the current time
const int plotSamples = 160;
const int keyRowsAround = 4;       // rows of the selected track shown before and after the cursor
const int focusFrames = 3;         // frames a typed value's field may take to get the keyboard
const ImVec4 failureColour(1.0f, 0.45f, 0.35f, 1.0f);

ImU32 spanColour(size_t index)
{
    const ImU32 colours[] = {IM_COL32(70, 110, 170, 255), IM_COL32(90, 140, 90, 255), IM_COL32(150, 100, 60, 255),
                             IM_COL32(130, 80, 140, 255)};
    return colours[index % std::size(colours)];
}

} // namespace

void FrameTimes::add(double seconds, double now)
{
    frames.emplace_back(now, seconds);
    while (!frames.empty() && frames.front().first < now - 1.0)
        frames.pop_front();
}

double FrameTimes::last() const
{
    return frames.empty() ? 0.0 : frames.back().second * 1000.0;
}

double FrameTimes::mean() const
{
    double sum = 0.0;
    for (const auto& frame : frames)
        sum += frame.second;
    return frames.empty() ? 0.0 : sum / frames.size() * 1000.0;
}

double FrameTimes::max() const
{
    double longest = 0.0;
    for (const auto& frame : frames)
        longest = std::max(longest, frame.second);
    return longest * 1000.0;
}

double FrameTimes::framesPerSecond() const
{
    return static_cast<double>(frames.size());
}

DevHud::DevHud(SDL_Window* window, std::vector<HudSpan> sequences, std::vector<HudSpan> transitions, double showEnd)
    : sequences(std::move(sequences)), transitions(std::move(transitions)), showEnd(showEnd)
{
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr; // nothing written next to the show
    ImGui::StyleColorsDark();
    ImGui::GetStyle().Alpha = 0.9f;
    ImGui_ImplSDL2_InitForOpenGL(window, SDL_GL_GetCurrentContext());
    ImGui_ImplOpenGL3_Init("#version 330 core");
}

DevHud::~DevHud()
{
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext();
}

void DevHud::openTracks()
{
    tracksOpening = true;
}

void DevHud::toggleTracks()
{
    tracksOpening = !trackEditorShown;
}

bool DevHud::handle(const SDL_Event& event)
{
    ImGui_ImplSDL2_ProcessEvent(&event);
    const ImGuiIO& io = ImGui::GetIO();
    const bool mouse = event.type == SDL_MOUSEBUTTONDOWN || event.type == SDL_MOUSEBUTTONUP ||
                       event.type == SDL_MOUSEWHEEL || event.type == SDL_MOUSEMOTION;
    const bool keyboard = event.type == SDL_KEYDOWN || event.type == SDL_KEYUP || event.type == SDL_TEXTINPUT;
    return (mouse && io.WantCaptureMouse) || (keyboard && io.WantTextInput);
}

void DevHud::typeValue(float value)
{
    typing = true;
    typingStarts = true;
    std::snprintf(typed, sizeof typed, "%s", trackNotation::valueText(value).c_str());
}

HudRequests DevHud::draw(const HudFrame& frame, const FrameTimes& times, HudTracks& tracks)
{
    HudRequests requests;
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(8, 8), ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSize(ImVec2(560, 0), ImGuiCond_Always); // as tall as what it shows
    ImGui::Begin("prolusa dev", nullptr, ImGuiWindowFlags_NoFocusOnAppearing);

    const int bar = static_cast<int>(std::floor(frame.time / secondsPerBar));
    const int beat = static_cast<int>(std::floor(std::fmod(frame.time, secondsPerBar) / secondsPerBeat)) + 1;
    ImGui::Text("%7.2f s  row %6.1f  bar %d:%d%s", frame.time, frame.time * rowsPerSecond, bar, beat,
                frame.paused ? "  PAUSED" : "");
    if (frame.sequence.empty())
        ImGui::TextUnformatted("the show has ended");
    else
        ImGui::Text("%s  %.2f s", frame.sequence.c_str(), frame.sequenceTime);
    if (!frame.transition.empty()) {
        ImGui::SameLine();
        ImGui::Text("  %s  %.2f s", frame.transition.c_str(), frame.transitionTime);
    }
    if (frame.looping)
        ImGui::Text("loop %.2f - %.2f s", frame.loopFrom, frame.loopTo);
    ImGui::Text("frame %.1f ms  mean %.1f  max %.1f  (1 s)  %.0f fps", times.last(), times.mean(), times.max(),
                times.framesPerSecond());

    requests.seek = drawTimelineStrip(frame.time);
    if (tracksOpening) {
        ImGui::SetNextItemOpen(*tracksOpening);
        tracksOpening.reset();
    }
    trackEditorShown = ImGui::CollapsingHeader("sync tracks");
    if (trackEditorShown)
        drawTracks(frame.time, tracks, requests);
    if (!frame.editStatus.empty()) {
        if (frame.editFailed)
            ImGui::TextColored(failureColour, "%s", frame.editStatus.c_str());
        else
            ImGui::TextDisabled("%s", frame.editStatus.c_str());
    }
    if (!frame.reloadFailure.empty())
        ImGui::TextColored(failureColour, "%s", frame.reloadFailure.c_str());
    else if (frame.reloadLog && !frame.reloadLog->empty())
        ImGui::TextDisabled("%s", frame.reloadLog->back().c_str());
    ImGui::End();
    if (frame.askingToQuit)
        requests.quit = drawQuitPrompt(tracks.editor.unsavedTracks());
    ImGui::Render();
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    return requests;
}

// The sequences as a row of boxes, the transitions as thin bars under them,
// a cursor at the current time; a click seeks to the time under the mouse.
std::optional<double> DevHud::drawTimelineStrip(double time)
{
    const float width = ImGui::GetContentRegionAvail().x;
    const float height = 34.0f;
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    ImGui::InvisibleButton("timeline", ImVec2(width, height));
    ImDrawList* draw = ImGui::GetWindowDrawList();
    auto xOf = [&](double seconds) { return origin.x + static_cast<float>(seconds / showEnd) * width; };
    for (size_t i = 0; i < sequences.size(); ++i) {
        const HudSpan& span = sequences[i];
        const ImVec2 from(xOf(span.from), origin.y);
        const ImVec2 to(xOf(span.to), origin.y + 24.0f);
        draw->AddRectFilled(from, to, spanColour(i));
        draw->PushClipRect(from, to, true);
        draw->AddText(ImVec2(from.x + 3.0f, from.y + 5.0f), IM_COL32_WHITE, span.name.c_str());
        draw->PopClipRect();
    }
    for (const HudSpan& span : transitions)
        draw->AddRectFilled(ImVec2(xOf(span.from), origin.y + 26.0f), ImVec2(xOf(span.to), origin.y + height),
                            IM_COL32(230, 200, 80, 255));
    draw->AddLine(ImVec2(xOf(time), origin.y), ImVec2(xOf(time), origin.y + height), IM_COL32(255, 60, 60, 255), 2.0f);
    if (ImGui::IsItemClicked()) {
        const double fraction = (ImGui::GetIO().MousePos.x - origin.x) / width;
        return std::clamp(fraction, 0.0, 1.0) * showEnd;
    }
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("%.2f s", (ImGui::GetIO().MousePos.x - origin.x) / width * showEnd);
    return std::nullopt;
}

// The track editor: the cursor's place and the edit buttons, the selected
// track plotted over the seconds around `time` (the cursor in the middle,
// its keys as ticks), then side by side every track with its value at the
// cursor (a click selects one) and the selected track's rows around the
// cursor. One plot rather than one a track keeps the HUD short and cheap.
void DevHud::drawTracks(double time, HudTracks& tracks, HudRequests& requests)
{
    drawEditButtons(tracks, requests);
    drawSelectedPlot(time, tracks);
    // Tight rows: on a software renderer the HUD costs about its area.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 1.0f));
    const bool table = ImGui::BeginTable("tracks", 2);
    if (!table) {
        ImGui::PopStyleVar();
        return;
    }
    ImGui::TableSetupColumn("names", ImGuiTableColumnFlags_WidthFixed, 230.0f);
    ImGui::TableNextColumn();
    const std::vector<std::string>& names = tracks.cursor.tracks();
    for (int index = 0; index < static_cast<int>(names.size()); ++index) {
        const float value = tracks.sync.getValueAt(names[index].c_str(), tracks.row);
        char line[96];
        std::snprintf(line, sizeof line, "%-20s %8.4g", names[index].c_str(), value);
        if (ImGui::Selectable(line, index == tracks.cursor.selected()))
            tracks.cursor.select(index);
    }
    ImGui::TableNextColumn();
    drawKeyRows(tracks, requests);
    ImGui::EndTable();
    ImGui::PopStyleVar();
}

// The selected track over the seconds around `time`, with a tick at each key.
void DevHud::drawSelectedPlot(double time, HudTracks& tracks)
{
    const std::string& name = tracks.cursor.track();
    if (name.empty())
        return;
    float values[plotSamples];
    const double start = time - plotSpan / 2.0;
    float low = 0.0f;
    float high = 0.0f;
    for (int i = 0; i < plotSamples; ++i) {
        const double at = start + plotSpan * i / (plotSamples - 1);
        values[i] = tracks.sync.getValueAt(name.c_str(), std::max(0.0, at) * rowsPerSecond);
        low = std::min(low, values[i]);
        high = std::max(high, values[i]);
    }
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const float width = ImGui::GetContentRegionAvail().x;
    const float height = 40.0f;
    ImGui::PlotLines("##selected", values, plotSamples, 0, nullptr, low, high > low ? high : low + 1.0f,
                     ImVec2(width, height));
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const double firstRow = start * rowsPerSecond;
    const double rowsShown = plotSpan * rowsPerSecond;
    for (const TrackKey& key : tracks.sync.editTrack(name)->keys) {
        if (key.row < firstRow || key.row > firstRow + rowsShown)
            continue;
        const float x = origin.x + static_cast<float>((key.row - firstRow) / rowsShown) * width;
        draw->AddLine(ImVec2(x, origin.y + height - 8.0f), ImVec2(x, origin.y + height), IM_COL32(250, 210, 90, 255));
    }
    const float middle = origin.x + width * 0.5f;
    draw->AddLine(ImVec2(middle, origin.y), ImVec2(middle, origin.y + height), IM_COL32(255, 60, 60, 200));
}

// The cursor's place and track, and a button for each edit the keys make.
void DevHud::drawEditButtons(HudTracks& tracks, HudRequests& requests)
{
    const std::string& name = tracks.cursor.track();
    const int row = tracks.row;
    ImGui::Text("row %d  %s  %s", row, trackNotation::positionText(row).c_str(), name.c_str());
    ImGui::SameLine();
    if (ImGui::SmallButton("insert"))
        tracks.editor.insertKey(name, row);
    ImGui::SameLine();
    if (ImGui::SmallButton("delete"))
        tracks.editor.deleteKey(name, row);
    ImGui::SameLine();
    if (ImGui::SmallButton("undo"))
        tracks.editor.undo();
    ImGui::SameLine();
    if (ImGui::SmallButton("redo"))
        tracks.editor.redo();
    ImGui::SameLine();
    const std::size_t unsaved = tracks.editor.unsavedTracks().size();
    if (ImGui::SmallButton(unsaved ? "save*" : "save"))
        requests.save = true;
}

// The rows around the cursor: position, then the key's value and
// interpolation where there is a key, else the track's value, dimmed. At the
// cursor the value drags or is typed; a click on a row moves the cursor.
void DevHud::drawKeyRows(HudTracks& tracks, HudRequests& requests)
{
    const std::string& name = tracks.cursor.track();
    if (name.empty())
        return;
    if (typing && !tracks.editor.keyAt(name, tracks.row))
        typing = false; // the key went, or the cursor moved off it
    for (int row = std::max(0, tracks.row - keyRowsAround); row <= tracks.row + keyRowsAround; ++row) {
        const std::optional<TrackKey> key = tracks.editor.keyAt(name, row);
        const bool atCursor = row == tracks.row;
        ImGui::PushID(row);
        const std::string position = trackNotation::positionText(row);
        if (ImGui::Selectable(position.c_str(), atCursor, 0, ImVec2(62.0f, 0.0f)))
            requests.row = row;
        ImGui::SameLine();
        if (atCursor && key) {
            drawValueAtCursor(tracks, key->value);
            ImGui::SameLine();
            const char* type = trackNotation::interpolationName(key->type);
            if (ImGui::SmallButton(type ? type : "?"))
                tracks.editor.cycleInterpolation(name, row);
        } else if (key) {
            ImGui::Text("%-12s %s", trackNotation::valueText(key->value).c_str(),
                        trackNotation::interpolationName(key->type) ? trackNotation::interpolationName(key->type) : "?");
        } else {
            ImGui::TextDisabled("(%.4g)", tracks.sync.getValueAt(name.c_str(), row));
        }
        ImGui::PopID();
    }
    if (!tracks.editor.historyDropped().empty())
        ImGui::TextColored(failureColour, "%s", tracks.editor.historyDropped().c_str());
}

// The value of the key at the cursor: typed (Enter sets it, Escape leaves
// it) or dragged, a drag being one edit.
void DevHud::drawValueAtCursor(HudTracks& tracks, float value)
{
    const std::string& name = tracks.cursor.track();
    ImGui::SetNextItemWidth(110.0f);
    if (typing) {
        if (typingStarts) {
            ImGui::SetKeyboardFocusHere();
            typingStarts = false;
            typingWait = focusFrames;
        }
        const bool entered = ImGui::InputText("##typed", typed, sizeof typed,
                                              ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_AutoSelectAll |
                                                  ImGuiInputTextFlags_CharsScientific);
        if (ImGui::IsItemActive())
            typingWait = 0;
        else if (typingWait > 0)
            --typingWait;
        if (entered) {
            char* end = nullptr;
            const float number = std::strtof(typed, &end);
            if (end != typed && *end == '\0')
                tracks.editor.setValue(name, tracks.row, number);
        }
        if (entered || (!ImGui::IsItemActive() && typingWait == 0))
            typing = false; // set, or left with Escape or a click elsewhere
        return;
    }
    float dragged = value;
    const bool changed = ImGui::DragFloat("##value", &dragged, 0.01f, 0.0f, 0.0f, "%.4g");
    if (ImGui::IsItemActivated())
        dragJoined = false;
    if (changed) {
        tracks.editor.setValue(name, tracks.row, dragged, dragJoined);
        dragJoined = true;
    }
}

// The unsaved keys' prompt, over the middle of the picture.
QuitAnswer DevHud::drawQuitPrompt(const std::vector<std::string>& unsaved)
{
    const ImGuiIO& io = ImGui::GetIO();
    ImGui::SetNextWindowPos(ImVec2(io.DisplaySize.x * 0.5f, io.DisplaySize.y * 0.5f), ImGuiCond_Always,
                            ImVec2(0.5f, 0.5f));
    ImGui::Begin("unsaved keys", nullptr,
                 ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoMove);
    std::string names;
    for (const std::string& name : unsaved)
        names += (names.empty() ? "" : ", ") + name;
    ImGui::Text("The keys of %s are not saved.", names.c_str());
    QuitAnswer answer = QuitAnswer::None;
    if (ImGui::Button("Save and quit (S)"))
        answer = QuitAnswer::Save;
    ImGui::SameLine();
    if (ImGui::Button("Quit without saving (D)"))
        answer = QuitAnswer::Discard;
    ImGui::SameLine();
    if (ImGui::Button("Cancel (Esc)"))
        answer = QuitAnswer::Cancel;
    ImGui::End();
    return answer;
}

std::vector<std::string> listTrackNames(const std::string& basePath)
{
    const std::filesystem::path base(basePath);
    const std::string prefix = base.filename().string() + "_";
    const std::string suffix = ".track";
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(base.parent_path(), error)) {
        const std::string file = entry.path().filename().string();
        if (file.size() > prefix.size() + suffix.size() && file.starts_with(prefix) && file.ends_with(suffix))
            names.push_back(file.substr(prefix.size(), file.size() - prefix.size() - suffix.size()));
    }
    std::sort(names.begin(), names.end());
    return names;
}
