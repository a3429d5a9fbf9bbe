// Progress of a capture on the terminal.
#include "tools/capture/ProgressBar.h"

#include <cstdio>

namespace {
const int barWidth = 30; // characters
const double redrawInterval = 0.1; // seconds
} // namespace

ProgressBar::ProgressBar(bool enabled) : enabled(enabled), start(Clock::now()), lastDraw(start) {}

std::string ProgressBar::format(size_t done, size_t total, double elapsed)
{
    // With no frames planned the bar shows full instead of dividing by zero.
    double share = total ? static_cast<double>(done) / static_cast<double>(total) : 1.0;
    // The share is truncated, e.g. 45 of 100 frames gives 13 of 30 marks, and the bar is only full
    // at the end.
    int filled = static_cast<int>(share * barWidth);
    std::string bar = "[" + std::string(filled, '#') + std::string(barWidth - filled, '-') + "]";
    double rate = elapsed > 0.0 ? static_cast<double>(done) / elapsed : 0.0; // frames per second
    // The time left is the remaining frames at the average rate so far, rounded to whole seconds,
    // e.g. 300 frames left at 12 fps gives 25 s, shown as 0:25.
    long left = rate > 0.0 ? static_cast<long>(static_cast<double>(total - done) / rate + 0.5) : 0; // seconds
    char text[160];
    std::snprintf(text, sizeof text, "%s %zu/%zu frames, %.1f fps, %ld:%02ld left", bar.c_str(), done, total, rate,
        left / 60, left % 60);
    return text;
}

void ProgressBar::update(size_t done, size_t total)
{
    if (!enabled)
        return;
    Clock::time_point now = Clock::now();
    // The last frame draws even inside the interval, so the bar always ends at done equal to
    // total.
    if (done < total && std::chrono::duration<double>(now - lastDraw).count() < redrawInterval)
        return;
    lastDraw = now;
    std::string text = format(done, total, std::chrono::duration<double>(now - start).count());
    // The carriage return goes back to the line start and the escape erases to its end, so a
    // shorter text leaves nothing of the last one behind.
    std::fprintf(stderr, "\r%s\033[K", text.c_str());
    std::fflush(stderr);
    drawn = true;
}

void ProgressBar::finish()
{
    // Only a bar that was drawn is erased, so a disabled bar writes nothing at all.
    if (drawn)
        std::fprintf(stderr, "\r\033[K");
    drawn = false;
    std::fflush(stderr);
}
