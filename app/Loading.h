// The loading screen: the picture data/textures/loading.jpg drawn through
// the program "loading" (loading_frag), which receives the loading progress. The
// driver draws it between resource rows, letterboxed like the show.
#pragma once

#include "timeline/DemoObject.h"

#include <memory>

namespace nolvar {
class Program;
class Texture;
} // namespace nolvar
class PostProcess;

class Loading : public DemoObject {
public:
    Loading();
    ~Loading() override;

    bool init() override;
    // Draws one frame into the window; `progress` runs from 0 to 1.
    void draw(float progress);
    void shutdown() override;

private:
    std::shared_ptr<nolvar::Texture> texture;
    std::shared_ptr<nolvar::Program> program;
    std::unique_ptr<PostProcess> screen;
};
