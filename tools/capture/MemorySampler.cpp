// Resident set from /proc/self/statm, its peak from getrusage, and the
// breakdown by the engine's counts of GL storage.
#include "tools/capture/MemorySampler.h"

#include "engine/gpu/GpuMemory.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

std::int64_t MemorySampler::residentBytes()
{
    // The second field of statm is the resident page count; the first, the total program size, is
    // read only to get past it.
    std::FILE* file = std::fopen("/proc/self/statm", "r");
    if (!file)
        return 0;
    long long pages = 0;
    long long resident = 0;
    const bool read = std::fscanf(file, "%lld %lld", &pages, &resident) == 2;
    std::fclose(file);
    // The page count is turned into bytes with the system page size, e.g. 25000 pages of 4096
    // bytes give 102400000; a file that does not give two numbers yields 0, as a failed open does.
    return read ? resident * sysconf(_SC_PAGESIZE) : 0;
}

std::int64_t MemorySampler::peakResidentBytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<std::int64_t>(usage.ru_maxrss) * 1024; // kibibytes on Linux
}

void MemorySampler::sample(double showTime)
{
    const std::int64_t resident = residentBytes();
    // Only a new high is kept, so the GL counts stored always belong to the largest sample; a
    // reading of 0 never replaces one.
    if (resident <= highest)
        return;
    highest = resident;
    const nolvar::GpuMemoryCounts counts = nolvar::gpuMemory();
    atHighest.textures = counts.textures;
    atHighest.buffers = counts.buffers;
    atHighest.bufferCopies = counts.bufferCopies;
    atHighest.sampledAt = showTime;
}

MemoryFigures MemorySampler::figures(std::int64_t audioBytes) const
{
    MemoryFigures figures = atHighest;
    // Memory can rise and fall between two samples, so the process peak from getrusage can exceed
    // every sample; the larger one is reported.
    figures.peak = std::max(highest, peakResidentBytes());
    figures.audio = audioBytes;
    // The rest is what the peak holds beyond the GL counts of the highest sample and the sound,
    // e.g. a 500 MB peak with 200 MB textures, 100 MB buffers, 50 MB copies and 30 MB audio leaves
    // 120 MB.
    figures.rest = figures.peak - figures.textures - figures.buffers - figures.bufferCopies - figures.audio;
    return figures;
}
