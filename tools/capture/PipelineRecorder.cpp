// Recording pipeline keys through the geometry's draw observer.
#include "tools/capture/PipelineRecorder.h"

#include "engine/gpu/Geometry.h"

#include <cerrno>
#include <cstring>
#include <fstream>

PipelineRecorder::PipelineRecorder(nolvar::PictureSize picture) : picture(picture)
{
    // drawObserver is a single static slot, so a second recorder would replace this one's
    // observer; the lambda holds `this`, which is why copies are deleted.
    nolvar::Geometry::drawObserver = [this](const nolvar::DrawCall& call, bool indexed) {
        // The keys go into a std::set as text, so a pipeline drawn on every frame is kept once and
        // the file comes out sorted.
        keys.insert(nolvar::capturePipelineKey(call, indexed, this->picture).toText());
    };
}

PipelineRecorder::~PipelineRecorder()
{
    // Clearing the slot keeps later draws from calling into a destroyed recorder.
    nolvar::Geometry::drawObserver = nullptr;
}

bool PipelineRecorder::write(const std::string& path, const std::string& howRecorded, std::string& error) const
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << "# The pipelines the show draws, one key per line, replayed while it loads so that\n"
        << "# shaders compile then and not at the cuts. Recorded by " << howRecorded << ".\n"
        << "# A change to the show's shaders, textures, targets or render states needs a new\n"
        << "# recording: prolusa-capture --record-pipelines data/pipelines.txt --size 640x360 --fps 10\n";
    for (const std::string& key : keys)
        out << key << "\n";
    out.close();
    // close flushes, so one check of the stream after it catches a failed open as well as a failed
    // write.
    if (!out) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}
