// The show's schedule: the chain of sequences turned into a time-ordered list
// of begin and end events, and the `Timeline` that dispatches them as the
// show clock advances and renders what is on screen.
#pragma once

#include "timeline/IScene.h"

#include <list>

class Animated;
class Sequence;
class Transition;

struct TimelineEvent {
    enum Kind { Begin = 0, End = 1 };
    enum Type { OfSequence = 0, OfTransition = 1 };

    int kind = Begin;
    int type = OfSequence;
    Animated* object = nullptr;
    float time = 0.0f; // seconds of show time at which the event is due
};

using TimelineEvents = std::list<TimelineEvent>;

// Builds the events of the chain that starts at `first`. False (with the
// list emptied) when the chain is inconsistent: a sequence without its begin
// event, an incoming transition that is not the pending one, overlapping
// transitions, or a transition that would begin before the previous event.
bool buildEvents(Sequence* first, TimelineEvents& events);

// Where the show stands: the events of the chain, the first one not yet
// dispatched, the sequence on screen and the transition in progress. The
// driver advances it once per frame with the show time, then renders it.
class Timeline {
public:
    // Builds the events of the chain that starts at `first` and rewinds;
    // false when the chain is inconsistent (see buildEvents).
    bool build(Sequence* first);
    // Back to before the first event: the first sequence on screen, no
    // transition, every event still to come.
    void rewind();
    // Dispatches the events due at `time` (seconds of show time), then
    // updates the sequence or transition in progress.
    void advance(float time);
    // Jumps to `time` (seconds of show time; the shared state's time must
    // already read it): every object stops, the events up to `time` are
    // dispatched without drawing, so sequences and transitions have the
    // local times a run would have given them, and every scene is told the
    // clock it would have (the time its sequences were on screen).
    void seek(float time);
    // Draws the transition in progress, or the current sequence, and
    // returns the texture that holds the picture (a transition's blend
    // draws into `target`); empty when nothing is on screen any more (the
    // show ended).
    TexturePtr render(const TexturePtr& target);

    const TimelineEvents& getEvents() const { return events; }
    Sequence* getFirst() const { return first; }
    Sequence* getCurrent() const { return current; }
    Transition* getTransition() const { return transition; }
    Sequence* getTransitionFrom() const { return transitionFrom; }
    Sequence* getTransitionTo() const { return transitionTo; }
    // Seconds: the time of the last event, 0 without events.
    float endTime() const { return events.empty() ? 0.0f : events.back().time; }

private:
    void dispatch(const TimelineEvent& event, float time);
    void seekScenes(float time) const;

    Sequence* first = nullptr;
    TimelineEvents events;
    TimelineEvents::iterator nextEvent = events.end(); // first event not yet dispatched
    Sequence* current = nullptr;       // on screen; none once the last one ended
    Transition* transition = nullptr;  // in progress, or none
    Sequence* transitionFrom = nullptr;
    Sequence* transitionTo = nullptr;
};
