// The dev mode's HUD drawn with Dear ImGui: the status lines, the timeline
// strip that seeks on a click and the sync tracks plotted around the cursor.
#include "app/DevHud.h"

#include "timeline/SyncTracks.h"

#include <imgui.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace {

const double secondsPerBar = 2.0;  // 120 BPM, four beats a bar
const double secondsPerBeat = 0.5;
const double rowsPerSecond = 16.0;
const double plotSpan = 8.0;       // seconds of track shown around the current time
const int plotSamples = 160;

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

DevHud::DevHud(SDL_Window* window, std::vector<HudSpan> sequences, std::vector<HudSpan> transitions,
               std::vector<std::string> trackNames, double showEnd)
    : sequences(std::move(sequences)), transitions(std::move(transitions)), trackNames(std::move(trackNames)),
      showEnd(showEnd)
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

bool DevHud::handle(const SDL_Event& event)
{
    ImGui_ImplSDL2_ProcessEvent(&event);
    const ImGuiIO& io = ImGui::GetIO();
    const bool mouse = event.type == SDL_MOUSEBUTTONDOWN || event.type == SDL_MOUSEBUTTONUP ||
                       event.type == SDL_MOUSEWHEEL || event.type == SDL_MOUSEMOTION;
    const bool keyboard = event.type == SDL_KEYDOWN || event.type == SDL_KEYUP || event.type == SDL_TEXTINPUT;
    return (mouse && io.WantCaptureMouse) || (keyboard && io.WantTextInput);
}

std::optional<double> DevHud::draw(const HudFrame& frame, const FrameTimes& times, SyncTracks& sync)
{
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(8, 8), ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSize(ImVec2(560, 0), ImGuiCond_FirstUseEver);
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

    std::optional<double> seek = drawTimelineStrip(frame.time);
    if (tracksOpening) {
        ImGui::SetNextItemOpen(true);
        tracksOpening = false;
    }
    if (ImGui::CollapsingHeader("sync tracks"))
        drawTracks(frame.time, sync);
    if (!frame.reloadFailure.empty())
        ImGui::TextColored(ImVec4(1.0f, 0.45f, 0.35f, 1.0f), "%s", frame.reloadFailure.c_str());
    else if (frame.reloadLog && !frame.reloadLog->empty())
        ImGui::TextDisabled("%s", frame.reloadLog->back().c_str());
    ImGui::End();
    ImGui::Render();
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    return seek;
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

// Each track over the seconds around `time`, the current time in the middle.
void DevHud::drawTracks(double time, SyncTracks& sync)
{
    float values[plotSamples];
    const double start = time - plotSpan / 2.0;
    for (const std::string& name : trackNames) {
        float low = 0.0f;
        float high = 0.0f;
        for (int i = 0; i < plotSamples; ++i) {
            const double at = start + plotSpan * i / (plotSamples - 1);
            values[i] = sync.getValueAt(name.c_str(), std::max(0.0, at) * rowsPerSecond);
            low = std::min(low, values[i]);
            high = std::max(high, values[i]);
        }
        const float now = sync.getValueAt(name.c_str(), time * rowsPerSecond);
        const std::string label = name + " " + std::to_string(now).substr(0, 5);
        const ImVec2 origin = ImGui::GetCursorScreenPos();
        ImGui::PlotLines(label.c_str(), values, plotSamples, 0, nullptr, low, high > low ? high : low + 1.0f,
                         ImVec2(300.0f, 26.0f));
        const float middle = origin.x + 150.0f;
        ImGui::GetWindowDrawList()->AddLine(ImVec2(middle, origin.y), ImVec2(middle, origin.y + 26.0f),
                                            IM_COL32(255, 60, 60, 200));
    }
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
