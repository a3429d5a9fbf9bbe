// A slot of music time in which one scene draws. Sequences form the show's
// chain in timeline order; each draws its scene into the shared sequence
// texture and copies the result with its pass into the texture its caller
// names. A sequence whose scene failed to load skips the scene calls and
// copies whatever the shared texture holds.
#pragma once

#include "timeline/Animated.h"
#include "timeline/IScene.h"

class PostProcess;
class Transition;
struct TimelineRow;

class Sequence : public Animated {
public:
    IScene* scene = nullptr;          // not owned; may be shared with other sequences
    PostProcess* pass = nullptr;      // the copy pass; "blit" unless set before init(); not owned
    Sequence* next = nullptr;         // chain, in timeline order
    Sequence* previous = nullptr;
    Transition* inTransition = nullptr;  // the previous sequence's outgoing transition
    Transition* outTransition = nullptr; // transition into the next sequence

    // Creates the shared sequence texture on first use and picks the pass.
    bool init() override;
    void update() override;
    void start() override;
    void render(const TexturePtr& target);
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
    // Shows nothing of its own: rendering it copies the shared texture.
    static Sequence& empty();
};
