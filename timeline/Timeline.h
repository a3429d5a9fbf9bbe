// The show's schedule: the chain of sequences turned into a time-ordered list
// of begin and end events, dispatched by the driver every frame.
#pragma once

#include <list>

class Animated;
class Sequence;

struct TimelineEvent {
    enum Kind { Begin = 0, End = 1 };
    enum Type { OfSequence = 0, OfTransition = 1 };

    int kind = Begin;
    int type = OfSequence;
    Animated* object = nullptr;
    float time = 0.0f; // seconds of Demo::time at which the event is due
};

using TimelineEvents = std::list<TimelineEvent>;

// Builds the events of the chain that starts at `first`. False (with the
// list emptied) when the chain is inconsistent: a sequence without its begin
// event, an incoming transition that is not the pending one, overlapping
// transitions, or a transition that would begin before the previous event.
bool buildEvents(Sequence* first, TimelineEvents& events);
