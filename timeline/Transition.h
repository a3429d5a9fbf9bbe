// Overlaps the end of one sequence and the start of the next and blends them.
// `fromShare` is the part of the transition (a fraction of its duration, from
// its start) during which the outgoing sequence is drawn; `toShare` the part,
// up to its end, during which the incoming one is drawn. Outside its share a
// side shows the empty sequence.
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

    // Creates the two process-wide transition textures on first use.
    bool init() override;
    // Takes duration, shares and the blend pass from a table row.
    void configure(const TransitionRow& row, PostProcess* blend);
    virtual void render(const TexturePtr& target, Sequence* from, Sequence* to);

    static TexturePtr getFromTexture();
    static TexturePtr getToTexture();

protected:
    // The sides drawn at the current progress; the empty sequence stands in
    // for a side outside its share.
    Sequence* fromSide(Sequence* from) const;
    Sequence* toSide(Sequence* to) const;
    float progress() const { return localTime / duration; }
};

// The burn scene's exit: the incoming sequence renders into the to-texture,
// which the burn scene shows inside its own picture; the outgoing sequence
// renders straight into the target. No blend pass.
class WarehouseTransition : public Transition {
public:
    void render(const TexturePtr& target, Sequence* from, Sequence* to) override;
};
