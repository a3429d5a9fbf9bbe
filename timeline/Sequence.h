// A slot of music time in which one scene draws. Sequences form the show's
// chain in timeline order; each draws its scene into the shared sequence
// texture and hands that texture to its caller as its picture, which the
// caller's chain (a transition's blend, the final grade) reads as an input:
// nothing is copied on the way. A sequence whose scene failed to load leaves
// the texture black.
#pragma once

#include "timeline/Animated.h"
#include "timeline/IScene.h"

class Transition;
struct TimelineRow;

class Sequence : public Animated {
public:
    IScene* scene = nullptr;          // not owned; may be shared with other sequences
    Sequence* next = nullptr;         // chain, in timeline order
    Sequence* previous = nullptr;
    Transition* inTransition = nullptr;  // the previous sequence's outgoing transition
    Transition* outTransition = nullptr; // transition into the next sequence

    // Creates the shared sequence texture on first use.
    bool init() override;
    void update() override;
    void start() override;
    // Draws the scene into the shared sequence texture and returns that
    // texture, the sequence's picture (empty before the first `init`).
    TexturePtr render();
    void setScene(IScene* newScene) { scene = newScene; }
    // Takes duration, scene and outgoing transition from a timeline row; an
    // outgoing transition that shows this sequence for more than half its
    // duration lengthens it by the excess.
    void configure(const TimelineRow& row, IScene* rowScene, Transition* outgoing);
    // Links this sequence after `last`, the end of the chain so far (none:
    // this one starts it); an incoming transition that shows this sequence
    // for more than half its duration lengthens it by the excess.
    void linkAfter(Sequence* last);

    // The colour texture every scene draws into (viewport size).
    static TexturePtr getSharedTexture();
    // Shows nothing of its own: its picture is what the shared texture holds.
    static Sequence& empty();
};
