// Summaries of frame times and the text and JSON forms of the benchmark.
#include "tools/capture/BenchReport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <utility>

// The times are taken by value, so sorting leaves the caller's vector unchanged. With no times,
// only frames is set, to 0.
FrameTimeSummary summarizeFrameTimes(std::vector<double> milliseconds)
{
    FrameTimeSummary summary;
    summary.frames = milliseconds.size();
    if (milliseconds.empty())
        return summary;
    // The first frame is read before sorting, while it is still the first recorded.
    summary.first = milliseconds.front();
    std::sort(milliseconds.begin(), milliseconds.end());
    size_t count = milliseconds.size();
    // With an odd count the median is the middle value; with an even count it is the mean of the
    // two middle values, so {1, 2, 3, 4} gives (2 + 3) / 2 = 2.5.
    summary.median = count % 2 ? milliseconds[count / 2] : (milliseconds[count / 2 - 1] + milliseconds[count / 2]) / 2.0;
    // Nearest-rank 95th percentile: 20 frames give rank ceil(19.0) = 19, which is index 18. One
    // frame gives rank 1, which is index 0.
    size_t rank = static_cast<size_t>(std::ceil(0.95 * static_cast<double>(count)));
    summary.p95 = milliseconds[std::max<size_t>(rank, 1) - 1];
    summary.max = milliseconds.back();
    return summary;
}

namespace {

// Column widths match the header line in formatBenchTable. A name longer than 20 characters shifts
// the later columns, and snprintf cuts the row at 159 characters.
std::string formatRow(const char* name, const FrameTimeSummary& summary)
{
    char line[160];
    std::snprintf(line, sizeof line, "%-20s %7zu %10.2f %10.2f %10.2f %10.2f\n", name, summary.frames,
        summary.first, summary.median, summary.p95, summary.max);
    return line;
}

std::string formatSeconds(const char* name, double seconds)
{
    char line[96];
    std::snprintf(line, sizeof line, "%-16s %8.3f s\n", name, seconds);
    return line;
}

std::string jsonString(const std::string& text)
{
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            quoted += escaped;
        } else {
            quoted += c;
        }
    }
    return quoted + "\"";
}

std::string jsonSummary(const FrameTimeSummary& summary)
{
    char text[200];
    std::snprintf(text, sizeof text,
        "{\"frames\": %zu, \"first_ms\": %.3f, \"median_ms\": %.3f, \"p95_ms\": %.3f, \"max_ms\": %.3f}",
        summary.frames, summary.first, summary.median, summary.p95, summary.max);
    return text;
}

// 1048576 bytes give 1.0.
double mebibytes(long long bytes)
{
    return static_cast<double>(bytes) / (1024.0 * 1024.0);
}

std::string formatMemory(const MemoryFigures& memory)
{
    const std::pair<const char*, long long> rows[] = {{"textures", memory.textures}, {"buffers", memory.buffers},
        {"buffer CPU copies", memory.bufferCopies}, {"decoded audio", memory.audio}, {"rest", memory.rest}};
    // A negative sampledAt means the highest sample was taken while loading; otherwise the show
    // time of that sample is printed.
    char when[48] = "while loading";
    if (memory.sampledAt >= 0.0)
        std::snprintf(when, sizeof when, "show time %.1f s", memory.sampledAt);
    char line[160];
    std::snprintf(line, sizeof line, "\nPeak resident memory %.1f MiB; at the highest sample (%s):\n",
        mebibytes(memory.peak), when);
    std::string text = line;
    for (const auto& [name, bytes] : rows) {
        std::snprintf(line, sizeof line, "%-18s %8.1f MiB\n", name, mebibytes(bytes));
        text += line;
    }
    return text;
}

} // namespace

// Prints the run's settings, then a row for each sequence and the "all" row, then the loading
// phases in seconds, and finally the memory figures in MiB.
std::string formatBenchTable(const BenchReport& report)
{
    std::ostringstream out;
    char header[240];
    std::snprintf(header, sizeof header, "Renderer: %s; %dx%d, %g fps, show time %.2f s to %.2f s\n",
        report.renderer.c_str(), report.width, report.height, report.fps, report.from, report.to);
    out << header << "Time per frame is wall time, rendering closed by glFinish().\n\n";
    out << "sequence              frames   first ms  median ms     p95 ms     max ms\n";
    for (const SequenceTimes& sequence : report.sequences)
        out << formatRow(sequence.name.c_str(), sequence.summary);
    out << formatRow("all", report.all);
    out << "\nLoading\n";
    out << formatSeconds("shader compile", report.loading.shaderCompile);
    out << formatSeconds("mesh import", report.loading.meshImport);
    out << formatSeconds("texture decode", report.loading.textureDecode);
    out << formatSeconds("scene init", report.loading.sceneInit);
    out << formatSeconds("pipeline warm-up", report.loading.warmup);
    out << formatSeconds("other", report.loading.other);
    out << formatSeconds("total", report.loading.total);
    out << formatMemory(report.memory);
    return out.str();
}

std::string formatBenchJson(const BenchReport& report)
{
    std::ostringstream out;
    // The renderer and sequence names go through jsonString. The numbers fps, from and to use the
    // stream's default formatting of six significant digits.
    out << "{\n  \"renderer\": " << jsonString(report.renderer) << ",\n";
    out << "  \"width\": " << report.width << ",\n  \"height\": " << report.height << ",\n";
    out << "  \"fps\": " << report.fps << ",\n  \"from_s\": " << report.from << ",\n  \"to_s\": " << report.to << ",\n";
    out << "  \"sequences\": [";
    for (size_t i = 0; i < report.sequences.size(); ++i) {
        const SequenceTimes& sequence = report.sequences[i];
        // Every entry after the first is preceded by a comma. An empty sequence list is written as
        // "[\n  ]".
        out << (i ? ",\n    " : "\n    ") << "{\"name\": " << jsonString(sequence.name)
            << ", \"times\": " << jsonSummary(sequence.summary) << "}";
    }
    out << "\n  ],\n  \"all\": " << jsonSummary(report.all) << ",\n";
    const LoadingTimes& loading = report.loading;
    char text[400];
    std::snprintf(text, sizeof text,
        "  \"loading_s\": {\"shader_compile\": %.4f, \"mesh_import\": %.4f, \"texture_decode\": %.4f, "
        "\"scene_init\": %.4f, \"warmup\": %.4f, \"other\": %.4f, \"total\": %.4f},\n",
        loading.shaderCompile, loading.meshImport, loading.textureDecode, loading.sceneInit, loading.warmup, loading.other,
        loading.total);
    out << text;
    const MemoryFigures& memory = report.memory;
    char sampledAt[32];
    // A negative sampledAt, which the table shows as "while loading", appears here as that
    // negative number.
    std::snprintf(sampledAt, sizeof sampledAt, "%.2f", memory.sampledAt);
    // Memory is written in bytes, not in the MiB the table uses.
    out << "  \"memory_bytes\": {\"peak_resident\": " << memory.peak << ", \"textures\": " << memory.textures
        << ", \"buffers\": " << memory.buffers << ", \"buffer_cpu_copies\": " << memory.bufferCopies
        << ", \"decoded_audio\": " << memory.audio << ", \"rest\": " << memory.rest
        << ", \"sampled_at_s\": " << sampledAt << "}\n}\n";
    return out.str();
}
