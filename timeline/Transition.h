// Overlaps the end of one sequence and the start of the next and blends them.
// `fromShare` is the part of the transition (a fraction of its duration, from
// its start) during which the outgoing sequence is drawn; `toShare` the part,
// up to its end, during which the incoming one is drawn. Outside its share a
// side shows the empty sequence. Both sides draw into the sequences' one
// shared texture, so the outgoing side's picture is copied out before the
// incoming side draws; the incoming one is read where it was drawn.
#pragma once

#include "timeline/Animated.h"
#include "timeline/IScene.h"

class PostProcess;
class Sequence;
struct TransitionRow;

class Transition : public Animated {
public:
    float fromShare = 0.0f; // fraction of the duration
    float toShare = 0.0f;   // fraction of the duration
    PostProcess* pass = nullptr; // the blend; from the registry, may be empty
    PostProcess* copy = nullptr; // copies a side's picture; "blit" unless set before init(); not owned

    // Creates the two process-wide transition textures on first use and
    // picks the copy pass.
    bool init() override;
    // Takes duration, shares and the blend pass from a table row.
    void configure(const TransitionRow& row, PostProcess* blend);
    // Draws both sides in their shares and returns the picture: the blend of
    // the two in `target`, or the incoming side's picture when there is no
    // blend pass.
    virtual TexturePtr render(const TexturePtr& target, Sequence* from, Sequence* to);

    static TexturePtr getFromTexture();
    static TexturePtr getToTexture();

protected:
    // The sides drawn at the current progress; the empty sequence stands in
    // for a side outside its share.
    Sequence* fromSide(Sequence* from) const;
    Sequence* toSide(Sequence* to) const;
    float progress() const { return localTime / duration; }
    // Copies `picture` into `target` with the copy pass (nothing without one).
    void copyPicture(const TexturePtr& picture, const TexturePtr& target) const;
};

// The burn scene's exit: the incoming sequence's picture is copied into the
// to-texture, which the burn scene shows inside its own picture; the
// outgoing sequence's picture is the transition's. No blend pass.
class WarehouseTransition : public Transition {
public:
    TexturePtr render(const TexturePtr& target, Sequence* from, Sequence* to) override;
};
