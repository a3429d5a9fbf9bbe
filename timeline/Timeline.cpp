// Building the event list from the sequence chain, dispatching it as the
// clock advances or jumps, and rendering what is on screen.
#include "timeline/Timeline.h"

#include "timeline/Sequence.h"
#include "timeline/Transition.h"

#include <algorithm>
#include <map>

namespace {

// Returns the stored event so callers can keep pointers to it; a std::list never moves its
// elements on push_back, so seqBegin and pending stay valid while later events are appended.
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
    // The begin event handed in must name s: either the loop appended it for s, or the previous
    // sequence's overlapping transition appended it early.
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
        // The transition starts so that its fromShare part ends with s: with s beginning at 0,
        // duration 10, transition duration 2 and fromShare 0.75, it begins at 10 - 1.5 = 8.5.
        float begin = (s->duration - out->fromShare * out->duration) + seqBegin->time;
        pending = &appendEvent(events, TimelineEvent::Begin, TimelineEvent::OfTransition, out, begin);
        if (begin < previousTime)
            return false;
        // How far the two shares together exceed one whole transition is how long both sequences
        // are on screen at once: shares 0.75 and 0.75 with duration 2 give 1.5 + 1.5 - 2 = 1, so
        // the next sequence begins at 9, before s ends at 10, and its begin event is stored now,
        // ahead of s's end.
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
        // Without an overlap the next sequence begins at the last event, the previous sequence's
        // end; with one, its begin is already in the list.
        if (!haveBegin)
            seqBegin = &appendEvent(events, TimelineEvent::Begin, TimelineEvent::OfSequence, s, t);
        haveBegin = false;
        if (!appendSequenceEvents(s, events, seqBegin, pending, haveBegin)) {
            events.clear();
            return false;
        }
        t = events.back().time;
    }
    // The last sequence's outgoing transition has no following sequence whose incoming side would
    // end it, so its end is put at t, the last sequence's end.
    if (events.size() >= 2) {
        const TimelineEvent& beforeLast = *std::prev(events.end(), 2);
        if (isTransitionBegin(beforeLast))
            appendEvent(events, TimelineEvent::End, TimelineEvent::OfTransition, beforeLast.object, t);
    }
    return true;
}

bool Timeline::build(Sequence* chain)
{
    first = chain;
    bool consistent = buildEvents(first, events);
    rewind();
    return consistent;
}

void Timeline::rewind()
{
    nextEvent = events.begin();
    current = first;
    transition = nullptr;
    transitionFrom = nullptr;
    transitionTo = nullptr;
}

void Timeline::advance(float time)
{
    // Several events can fall due in one frame; they are dispatched in list order, each with the
    // frame time.
    while (nextEvent != events.end() && nextEvent->time <= time) {
        dispatch(*nextEvent, time);
        ++nextEvent;
    }
    if (transition) {
        transition->update();
        if (transitionFrom)
            transitionFrom->update();
        if (transitionTo) // none after the last sequence
            transitionTo->update();
    } else if (current) {
        current->update();
    }
}

void Timeline::dispatch(const TimelineEvent& event, float time)
{
    Animated* object = event.object;
    if (event.kind == TimelineEvent::Begin) {
        object->start();
        // Example: an event due at 8.5 dispatched at 8.52 moves the local time on by 0.02 and the
        // start back by 0.02, as if it had begun on time.
        const float lateness = time - event.time; // a late dispatch stays on schedule
        object->localTime += lateness;
        object->startTime -= lateness;
        if (event.type == TimelineEvent::OfSequence) {
            current = static_cast<Sequence*>(object);
        } else {
            transition = static_cast<Transition*>(object);
            // The transition blends the sequence on screen when it begins into the next in the
            // chain; with an overlap the next one's later begin event changes current, but
            // transitionFrom keeps the earlier one.
            transitionFrom = current;
            transitionTo = current ? current->next : nullptr;
        }
        return;
    }
    // An end clears the transition, or clears current only when the sequence on screen is the
    // chain's last; otherwise current stays until the next begin event replaces it.
    object->stop();
    if (event.type == TimelineEvent::OfTransition)
        transition = nullptr;
    else if (current && !current->next)
        current = nullptr;
}

void Timeline::seek(float time)
{
    for (const TimelineEvent& event : events)
        event.object->stop();
    rewind();
    // Each due event is dispatched with the target time, so its lateness correction gives the
    // object the local time a run would have reached.
    while (nextEvent != events.end() && nextEvent->time <= time) {
        dispatch(*nextEvent, time);
        ++nextEvent;
    }
    seekScenes(time);
}

// A scene's clock runs while one of its sequences is on screen: from the
// sequence's begin event to its end event.
void Timeline::seekScenes(float time) const
{
    std::map<const Animated*, float> begins; // sequence -> seconds of show time
    std::map<IScene*, float> sceneTimes;     // seconds on screen up to `time`
    for (const TimelineEvent& event : events) {
        if (event.type != TimelineEvent::OfSequence)
            continue;
        if (event.kind == TimelineEvent::Begin) {
            begins[event.object] = event.time;
            continue;
        }
        const auto* sequence = static_cast<const Sequence*>(event.object);
        if (!sequence->scene)
            continue;
        const float begin = begins[sequence];
        // A scene used by several sequences gets their on-screen times summed: shown from 0 to 10
        // and from 20 to 30 and sought to 25, it reads 10 + 5 = 15; a sequence not yet begun adds
        // 0.
        sceneTimes[sequence->scene] += std::max(0.0f, std::min(time, event.time) - begin);
    }
    for (auto& [scene, sceneTime] : sceneTimes)
        scene->seek(sceneTime);
}

TexturePtr Timeline::render(const TexturePtr& target)
{
    if (!current)
        return nullptr;
    if (transition)
        return transition->render(target, transitionFrom, transitionTo);
    return current->render();
}
