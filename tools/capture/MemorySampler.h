// Samples the resident memory of the capture as it runs, with the byte counts
// of GL storage that the engine's wrappers keep, and makes the benchmark's
// memory figures from the highest sample and the process's peak.
#pragma once

#include "tools/capture/BenchReport.h"

#include <cstdint>

class MemorySampler {
public:
    // Reads the resident set now (one small read of /proc/self/statm) and
    // keeps it with the wrappers' counts when it is the highest so far.
    // `showTime` is negative while loading.
    void sample(double showTime);

    // The figures of the run so far, with `audioBytes` of decoded sound.
    MemoryFigures figures(std::int64_t audioBytes) const;

    // The resident set of this process in bytes, 0 when it cannot be read.
    static std::int64_t residentBytes();
    // The peak resident set of this process in bytes.
    static std::int64_t peakResidentBytes();

private:
    std::int64_t highest = 0;
    MemoryFigures atHighest;
};
