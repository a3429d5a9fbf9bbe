#include "timeline/Timeline.h"

#include "timeline/Sequence.h"
#include "timeline/Transition.h"

namespace {

TimelineEvent& appendEvent(TimelineEvents& events, int kind, int type, Animated* object, float time)
{
    events.push_back(TimelineEvent{kind, type, object, time});
    return events.back();
}

bool isTransitionBegin(const TimelineEvent& event)
{
    return event.kind == TimelineEvent::Begin && event.type == TimelineEvent::OfTransition;
}

// One sequence's events; false when the chain is inconsistent at `s`.
// `seqBegin` is s's begin event and may become the next sequence's when the
// outgoing transition overlaps the two.
bool appendSequenceEvents(Sequence* s, TimelineEvents& events, TimelineEvent*& seqBegin,
    TimelineEvent*& pending, bool& haveBegin)
{
    if (seqBegin->object != s)
        return false;
    float end = seqBegin->time + s->duration;
    if (Transition* in = s->inTransition) {
        if (!pending || pending->object != in)
            return false;
        appendEvent(events, TimelineEvent::End, TimelineEvent::OfTransition, in, pending->time + in->duration);
        pending = nullptr;
    }
    if (Transition* out = s->outTransition) {
        if (pending)
            return false;
        float previousTime = events.back().time;
        float begin = (s->duration - out->fromShare * out->duration) + seqBegin->time;
        pending = &appendEvent(events, TimelineEvent::Begin, TimelineEvent::OfTransition, out, begin);
        if (begin < previousTime)
            return false;
        float overlap = (out->toShare * out->duration + out->fromShare * out->duration) - out->duration;
        if (s->next && overlap > 0.0f) {
            float nextBegin = (seqBegin->time + s->duration) - overlap;
            seqBegin = &appendEvent(events, TimelineEvent::Begin, TimelineEvent::OfSequence, s->next, nextBegin);
            haveBegin = true;
        }
    }
    appendEvent(events, TimelineEvent::End, TimelineEvent::OfSequence, s, end);
    return true;
}

} // namespace

bool buildEvents(Sequence* first, TimelineEvents& events)
{
    events.clear();
    float t = 0.0f; // seconds
    TimelineEvent* seqBegin = nullptr;
    TimelineEvent* pending = nullptr;
    bool haveBegin = false;
    for (Sequence* s = first; s; s = s->next) {
        if (!haveBegin)
            seqBegin = &appendEvent(events, TimelineEvent::Begin, TimelineEvent::OfSequence, s, t);
        haveBegin = false;
        if (!appendSequenceEvents(s, events, seqBegin, pending, haveBegin)) {
            events.clear();
            return false;
        }
        t = events.back().time;
    }
    if (events.size() >= 2) {
        const TimelineEvent& beforeLast = *std::prev(events.end(), 2);
        if (isTransitionBegin(beforeLast))
            appendEvent(events, TimelineEvent::End, TimelineEvent::OfTransition, beforeLast.object, t);
    }
    return true;
}
