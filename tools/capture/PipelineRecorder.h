// Records the pipeline key of every draw the show makes while it is alive,
// each key once, and writes them as the list the show's loading replays
// (data/pipelines.txt, see engine/gpu/PipelineWarmup.h).
#pragma once

#include "engine/gpu/PipelineKey.h"

#include <set>
#include <string>

class PipelineRecorder {
public:
    // Starts recording; texture sizes are measured against a picture of `picture`'s size.
    explicit PipelineRecorder(nolvar::PictureSize picture);
    ~PipelineRecorder(); // stops recording
    PipelineRecorder(const PipelineRecorder&) = delete;
    PipelineRecorder& operator=(const PipelineRecorder&) = delete;

    const std::set<std::string>& getKeys() const { return keys; } // text form, sorted

    // Writes the keys under a comment saying how they were recorded; false,
    // with `error` set, when the file cannot be written.
    bool write(const std::string& path, const std::string& howRecorded, std::string& error) const;

private:
    nolvar::PictureSize picture;
    std::set<std::string> keys;
};
