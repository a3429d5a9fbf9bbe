// The show's schedule: events built from the shipped tables, chain errors,
// event dispatch with late frames, and which sides a transition draws.
#include "tests/support/TestShow.h"
#include "timeline/ResourceTables.h"
#include "timeline/Sequence.h"
#include "timeline/Timeline.h"
#include "timeline/Transition.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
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

    // The chain of the shipped timeline, built as the loader does (without
    // the GPU textures); transitions are registered by name.
    void buildShippedChain()
    {
        for (const TransitionRow& row : transitionTable()) {
            Transition* transition = row.factory ? row.factory() : new Transition;
            transition->configure(row, nullptr);
            transitions[row.name].reset(transition);
        }
        for (const TimelineRow& row : timelineTable()) {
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

TEST_F(TimelineTest, ShippedTablesGiveTheThirtyFourEventsInOrder)
{
    buildShippedChain();
    ASSERT_TRUE(buildEvents(sequences.front().get(), events));

    struct Expected {
        float time;
        const char* event;
    };
    const Expected expected[] = {
        {0, "begin intro"},
        {15, "begin fadeBlack2"}, {16, "end intro"}, {16, "begin room1"}, {17, "end fadeBlack2"},
        {39, "begin fadeBlack2"}, {40, "end room1"}, {40, "begin fractal1"}, {41, "end fadeBlack2"},
        {55.5f, "begin fadeBlack1"}, {56, "end fractal1"}, {56, "begin greetings1"}, {56.5f, "end fadeBlack1"},
        {72, "end greetings1"}, {72, "begin burn1"},
        {79.5f, "begin fadeBlack1"}, {80, "end burn1"}, {80, "begin burn2"}, {80.5f, "end fadeBlack1"},
        {87.5f, "begin fadeBlack1"}, {88, "end burn2"}, {88, "begin burn3"}, {88.5f, "end fadeBlack1"},
        {92, "begin warehouse"}, {92, "begin cubes1"}, {96, "end burn3"}, {100, "end warehouse"},
        {111, "begin fadeBlack2"}, {112, "end cubes1"}, {112, "begin fractal2"}, {113, "end fadeBlack2"},
        {136, "end fractal2"}, {136, "begin outro"}, {142, "end outro"},
    };
    ASSERT_EQ(events.size(), std::size(expected));
    auto event = events.begin();
    for (const Expected& want : expected) {
        EXPECT_FLOAT_EQ(event->time, want.time) << want.event;
        EXPECT_EQ(describe(*event), want.event) << "at " << want.time;
        ++event;
    }
    EXPECT_FLOAT_EQ(sequences[7]->duration, 20.0f) << "cubes1 lengthened by the warehouse transition";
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
    sceneless->render(nullptr);
    EXPECT_FLOAT_EQ(sceneless->localTime, 1.5f);
}

} // namespace
