// The show's schedule: events built from timeline rows (a small table's
// exact events; the shipped timeline's order, bar-aligned cuts and length),
// chain errors, event dispatch with late frames, and which sides a
// transition draws.
#include "tests/support/TestShow.h"
#include "timeline/ResourceTables.h"
#include "timeline/Sequence.h"
#include "timeline/Timeline.h"
#include "timeline/Transition.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace {

// Counts the frames it is asked to draw.
class CountingScene : public IScene {
public:
    void render(const TexturePtr&, Sequence*) override { ++frames; }
    int frames = 0;
};

// The test show without a context: enough for the clock and the chain.
class TimelineTest : public ::testing::Test {
protected:
    // Sets the show time and advances the timeline to it, as the driver does.
    void advanceTo(float time)
    {
        show.state.time = time;
        timeline.advance(time);
    }

    // Links `sequence` at the end of the chain, as the loader does.
    void link(std::unique_ptr<Sequence> sequence)
    {
        sequence->linkAfter(sequences.empty() ? nullptr : sequences.back().get());
        sequences.push_back(std::move(sequence));
    }

    // The chain of `timelineRows`, built as the loader does (without the
    // GPU textures); the transitions of `transitionRows` are registered by name.
    void buildChain(std::span<const TransitionRow> transitionRows, std::span<const TimelineRow> timelineRows)
    {
        for (const TransitionRow& row : transitionRows) {
            Transition* transition = row.factory ? row.factory() : new Transition;
            transition->configure(row, nullptr);
            transitions[row.name].reset(transition);
        }
        for (const TimelineRow& row : timelineRows) {
            auto sequence = std::make_unique<Sequence>();
            Transition* outgoing = row.transition ? transitions.at(row.transition).get() : nullptr;
            sequence->configure(row, nullptr, outgoing);
            names[sequence.get()] = row.sequence;
            link(std::move(sequence));
        }
        for (auto& [name, transition] : transitions)
            names[transition.get()] = name;
    }

    Sequence* addSequence(float duration, Transition* outgoing = nullptr)
    {
        auto sequence = std::make_unique<Sequence>();
        sequence->duration = duration;
        sequence->outTransition = outgoing;
        link(std::move(sequence));
        return sequences.back().get();
    }

    Transition* addFade(float duration, float fromShare, float toShare)
    {
        auto transition = std::make_unique<Transition>();
        transition->duration = duration;
        transition->fromShare = fromShare;
        transition->toShare = toShare;
        Transition* raw = transition.get();
        transitions["fade" + std::to_string(transitions.size())] = std::move(transition);
        return raw;
    }

    std::string describe(const TimelineEvent& event)
    {
        return std::string(event.kind == TimelineEvent::Begin ? "begin " : "end ") + names[event.object];
    }

    TestShow show;
    TimelineEvents events;
    Timeline timeline;
    std::map<std::string, std::unique_ptr<Transition>> transitions;
    std::vector<std::unique_ptr<Sequence>> sequences;
    std::map<const Animated*, std::string> names;
};

// Fades centred on their cuts, and a transition that shows the next
// sequence over its whole length: that one begins with the transition and is
// lengthened by what the transition shows of it beyond its half.
TEST_F(TimelineTest, TransitionsPlaceTheCutsAndLengthenTheSequenceTheyReveal)
{
    const TransitionRow transitionRows[] = {
        {"fade", "transitionFade", 2.0f, 0.5f, 0.5f, nullptr},
        {"reveal", "transitionBlend", 8.0f, 0.5f, 1.0f, nullptr},
    };
    const TimelineRow timelineRows[] = {
        {"a", "scene", 16.0f, "fade"},
        {"b", "scene", 8.0f, "reveal"},
        {"c", "scene", 16.0f, nullptr},
    };
    buildChain(transitionRows, timelineRows);
    ASSERT_TRUE(buildEvents(sequences.front().get(), events));

    struct Expected {
        float time;
        const char* event;
    };
    const Expected expected[] = {
        {0, "begin a"}, {15, "begin fade"}, {16, "end a"}, {16, "begin b"}, {17, "end fade"},
        {20, "begin reveal"}, {20, "begin c"}, {24, "end b"}, {28, "end reveal"}, {40, "end c"},
    };
    ASSERT_EQ(events.size(), std::size(expected));
    auto event = events.begin();
    for (const Expected& want : expected) {
        EXPECT_FLOAT_EQ(event->time, want.time) << want.event;
        EXPECT_EQ(describe(*event), want.event) << "at " << want.time;
        ++event;
    }
    EXPECT_FLOAT_EQ(sequences[2]->duration, 20.0f) << "c lengthened by the revealing transition";
}

// Whatever rows the shipped timeline has, they play in table order, each
// sequence begins and ends on a bar of the soundtrack, and the show ends
// with it (tools/content/soundtrack/arrangement.py: 120 BPM in 4/4, 71 bars).
TEST_F(TimelineTest, ShippedTimelineCutsOnBarsAndEndsWithTheSoundtrack)
{
    const float barSeconds = 2.0f;
    const float soundtrackSeconds = 142.0f;
    buildChain(transitionTable(), timelineTable());
    ASSERT_TRUE(buildEvents(sequences.front().get(), events));
    ASSERT_EQ(sequences.size(), timelineTable().size());

    std::vector<std::string> begun;
    float previous = 0.0f;
    for (const TimelineEvent& event : events) {
        EXPECT_GE(event.time, previous) << describe(event) << ": the events are in time order";
        previous = event.time;
        if (event.type != TimelineEvent::OfSequence)
            continue;
        if (event.kind == TimelineEvent::Begin)
            begun.push_back(names[event.object]);
        const float bars = event.time / barSeconds;
        EXPECT_FLOAT_EQ(bars, std::round(bars)) << describe(event) << " at " << event.time << " s: not on a bar";
    }
    std::vector<std::string> rows;
    for (const TimelineRow& row : timelineTable())
        rows.push_back(row.sequence);
    EXPECT_EQ(begun, rows) << "every row begins once, in table order";
    EXPECT_FLOAT_EQ(events.back().time, soundtrackSeconds);
}

TEST_F(TimelineTest, OneSequenceWithoutTransitionsGivesBeginAndEnd)
{
    Sequence* only = addSequence(6.0f);
    ASSERT_TRUE(buildEvents(only, events));
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events.front().kind, TimelineEvent::Begin);
    EXPECT_FLOAT_EQ(events.front().time, 0.0f);
    EXPECT_EQ(events.back().kind, TimelineEvent::End);
    EXPECT_FLOAT_EQ(events.back().time, 6.0f);
}

TEST_F(TimelineTest, TransitionAfterTheLastSequenceEndsWithTheShow)
{
    Transition* fade = addFade(2.0f, 0.5f, 0.5f);
    Sequence* only = addSequence(6.0f, fade);
    ASSERT_TRUE(buildEvents(only, events));
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events.back().object, fade);
    EXPECT_EQ(events.back().kind, TimelineEvent::End);
    EXPECT_FLOAT_EQ(events.back().time, 6.0f);
}

TEST_F(TimelineTest, InconsistentChainsFailWithAnEmptyList)
{
    // An incoming transition that was never the previous one's outgoing one.
    Sequence* first = addSequence(4.0f);
    Sequence* second = addSequence(4.0f);
    second->inTransition = addFade(1.0f, 0.5f, 0.5f);
    EXPECT_FALSE(buildEvents(first, events));
    EXPECT_TRUE(events.empty());

    // A transition that would begin before the event before it.
    second->inTransition = nullptr;
    first->outTransition = addFade(10.0f, 1.0f, 0.5f);
    second->inTransition = first->outTransition;
    EXPECT_FALSE(buildEvents(first, events));
    EXPECT_TRUE(events.empty());
}

TEST_F(TimelineTest, DispatchKeepsLocalTimeOnScheduleAndEndsTheShow)
{
    Transition* fade = addFade(2.0f, 0.5f, 0.5f);
    Sequence* first = addSequence(10.0f, fade);
    Sequence* second = addSequence(5.0f);
    ASSERT_TRUE(timeline.build(first));

    advanceTo(0.0f);
    EXPECT_EQ(timeline.getCurrent(), first);

    advanceTo(9.5f); // a long frame: the fade began at 9 s
    ASSERT_EQ(timeline.getTransition(), fade);
    EXPECT_EQ(timeline.getTransitionFrom(), first);
    EXPECT_EQ(timeline.getTransitionTo(), second);
    EXPECT_FLOAT_EQ(fade->localTime, 0.5f);

    advanceTo(10.75f); // late again: the second sequence began at 10 s
    EXPECT_EQ(timeline.getCurrent(), second);
    EXPECT_FLOAT_EQ(second->localTime, 0.75f);
    EXPECT_FLOAT_EQ(fade->localTime, 1.75f);

    advanceTo(11.0f);
    EXPECT_EQ(timeline.getTransition(), nullptr);
    EXPECT_EQ(fade->flags, 0) << "stopped, so its next start restarts the clock";

    advanceTo(15.0f);
    EXPECT_EQ(timeline.getCurrent(), nullptr) << "the end of the last sequence ends the show";
}

TEST_F(TimelineTest, FadeDrawsEachSideOnlyWithinItsShare)
{
    CountingScene fromScene, toScene;
    Sequence from, to;
    from.setScene(&fromScene);
    to.setScene(&toScene);
    Transition fade;
    fade.duration = 2.0f;
    fade.fromShare = 0.5f;
    fade.toShare = 0.5f;

    struct Case {
        float localTime;
        int fromFrames, toFrames;
    };
    const Case cases[] = {{0.0f, 1, 0}, {0.9f, 1, 0}, {1.0f, 1, 1}, {1.1f, 0, 1}, {2.0f, 0, 1}};
    for (const Case& c : cases) {
        fromScene.frames = toScene.frames = 0;
        fade.localTime = c.localTime;
        fade.render(nullptr, &from, &to);
        EXPECT_EQ(fromScene.frames, c.fromFrames) << "at p = " << c.localTime / 2;
        EXPECT_EQ(toScene.frames, c.toFrames) << "at p = " << c.localTime / 2;
    }
}

TEST_F(TimelineTest, SequenceWithoutSceneStartsAndUpdatesSafely)
{
    Sequence* sceneless = addSequence(3.0f);
    show.state.time = 1.0f;
    sceneless->start();
    show.state.time = 2.5f;
    sceneless->update();
    sceneless->render();
    EXPECT_FLOAT_EQ(sceneless->localTime, 1.5f);
}

} // namespace
