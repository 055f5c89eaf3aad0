/*
 * Drives GranulatorAudioProcessor through ProcessorFixture to check how parameter changes reach
 * the two grain banks: link and mono coupling of the two positions, automation from other threads,
 * voice-count changes, the region end, the per-stream handlers and restoring a linked state. SetUp
 * prepares the processor and loads a 48000-sample sine as the source. Most tests set parameters,
 * run blocks so the changes are applied, and then read the banks through the fixture's internals
 * accessor, comparing positions in samples via mapped.
 */
#include "support/ProcessorFixture.h"

#include <thread>

using testsupport::ProcessorFixture;

namespace
{
    class ParameterRoutingTest : public ProcessorFixture
    {
    protected:
        void SetUp() override
        {
            prepare();
            loadSource (48000, [] (int i) { return 0.25f * std::sin (0.01f * static_cast<float> (i)); });
        }

        void runBlocks (int count)
        {
            // Each processed block gives pending parameter changes a chance to reach the banks
            // before the tests read them.
            for (int b = 0; b < count; ++b)
            {
                auto buffer = block (2, kBlock);
                process (buffer);
            }
        }

        // Reads only the first granulator's position, in samples.
        int32_t positionOf (const GranulatorVoices& bank) { return bank.granulators[0].position.load(); }
        // Scales a percentage, clamped to 0..100, onto the 48000-sample source loaded in SetUp:
        // mapped(60) is 28800.
        static int32_t mapped (float percent)
        {
            return static_cast<int32_t> (48000.0f * juce::jlimit (0.0f, 1.0f, percent / 100.0f));
        }
    };
} // namespace

TEST_F (ParameterRoutingTest, LinkKeepsTheOffsetAndClampsTheOtherSide)
{
    set ("positionL", 30);
    set ("positionR", 50);
    set ("link", 1);
    // Turning link on records positionL minus positionR as the offset: 30 - 50 = -20.
    EXPECT_FLOAT_EQ (internals (processor).linkOffset(), -20.0f);

    set ("positionL", 40);
    // With the -20 offset, positionL 40 drags positionR to 40 + 20 = 60.
    EXPECT_FLOAT_EQ (processor.rawValue ("positionR"), 60.0f);
    runBlocks (1);
    EXPECT_EQ (positionOf (internals (processor).voicesR()), mapped (60));
    EXPECT_EQ (positionOf (internals (processor).voicesL()), mapped (40));

    set ("positionR", 10);
    // positionR 10 would put positionL at 10 - 20 = -10, which clamps to 0 while positionR stays
    // at 10, so the offset is not kept at the edge.
    EXPECT_FLOAT_EQ (processor.rawValue ("positionL"), 0.0f);
    runBlocks (1);
    EXPECT_EQ (positionOf (internals (processor).voicesL()), 0);
    EXPECT_EQ (positionOf (internals (processor).voicesR()), mapped (10));
}

TEST_F (ParameterRoutingTest, MonoCopiesPositionAndMonoOffLeavesLinkLocked)
{
    set ("positionL", 25);
    set ("positionR", 70);
    set ("link", 1);
    set ("mono", 1);
    // Mono copies positionL onto positionR, here 25, and from then on moving either side sets the
    // other to the same value.
    EXPECT_FLOAT_EQ (processor.rawValue ("positionR"), 25.0f);

    set ("positionR", 55);
    EXPECT_FLOAT_EQ (processor.rawValue ("positionL"), 55.0f);
    set ("positionL", 35);
    EXPECT_FLOAT_EQ (processor.rawValue ("positionR"), 35.0f);

    set ("mono", 0);
    // Turning mono off leaves link on with a zero offset, so the sides stay equal rather than
    // going back to the earlier -20.
    EXPECT_FLOAT_EQ (internals (processor).linkOffset(), 0.0f);
    set ("positionL", 45);
    EXPECT_FLOAT_EQ (processor.rawValue ("positionR"), 45.0f);
    runBlocks (1);
    EXPECT_EQ (positionOf (internals (processor).voicesR()), mapped (45));
}

TEST_F (ParameterRoutingTest, AutomationOffTheMessageThreadMovesTheBankButNotTheOtherParameter)
{
    set ("positionL", 30);
    set ("positionR", 50);
    set ("link", 1);
    // A set from a thread other than the message thread does not write positionR, yet after one
    // block bank R plays at the linked 40 + 20 = 60 %.
    std::thread automation ([this] { set ("positionL", 40); });
    automation.join();
    EXPECT_FLOAT_EQ (processor.rawValue ("positionR"), 50.0f);
    runBlocks (1);
    EXPECT_EQ (positionOf (internals (processor).voicesR()), mapped (60));
}

TEST_F (ParameterRoutingTest, MoreVoicesKeepTheRunningStreams)
{
    set ("voices", 4);
    ASSERT_EQ (internals (processor).voicesL().granulators.size(), 4u);
    // Fixed seeds let the check below tell whether anything drew from these generators while the
    // bank grew.
    for (int i = 0; i < 4; ++i)
        internals (processor).voicesL().granulators[static_cast<size_t> (i)].setSeed (100 + i);

    set ("voices", 6);
    ASSERT_EQ (internals (processor).voicesL().granulators.size(), 6u);
    ASSERT_EQ (internals (processor).numVoices(), 6u);

    // The survivors keep playing their grains: no restart has drawn from their generators.
    for (int i = 0; i < 4; ++i)
    {
        juce::Random expected (100 + i);
        EXPECT_EQ (internals (processor).voicesL().granulators[static_cast<size_t> (i)].random.nextFloat(),
                   expected.nextFloat())
            << i;
    }
    // The two added voices must not share a generator sequence.
    EXPECT_NE (internals (processor).voicesL().granulators[4].random.nextInt(),
               internals (processor).voicesL().granulators[5].random.nextInt());
    for (auto& g : internals (processor).voicesL().granulators)
        EXPECT_TRUE (g.isActive.load());
}

TEST_F (ParameterRoutingTest, VoicesChangeIsIgnoredWhileTheSourceIsClear)
{
    // With live input switched on the source is clear, and a voice count set in that state leaves
    // the bank size unchanged.
    processor.switchLiveInputOn();
    const auto before = internals (processor).voicesL().granulators.size();
    set ("voices", 7);
    EXPECT_EQ (internals (processor).voicesL().granulators.size(), before);
}

TEST_F (ParameterRoutingTest, LoweredRegionEndMovesTheNextGrainBack)
{
    set ("grainLen", 10); // 480 samples
    set ("positionL", 90);
    runBlocks (2);
    // 10 ms at 48 kHz is 480 samples, and position 90 % puts the grain at 0.9 × 48000 = 43200.
    EXPECT_EQ (internals (processor).voicesL().granulators[0].grainStart, 43200);

    set ("regionEnd", 50);
    runBlocks (3);
    // With the region ending at 50 %, sample 24000, the next grain starts 480 samples earlier so
    // it ends at the region end, and the position follows to 23520.
    EXPECT_EQ (internals (processor).voicesL().granulators[0].grainStart, 24000 - 480);
    EXPECT_EQ (positionOf (internals (processor).voicesL()), 24000 - 480);
}

TEST_F (ParameterRoutingTest, HandlersReachEveryStream)
{
    set ("voices", 3);
    set ("deltaPitch", 200);
    set ("deltaPos", 50);
    set ("deltaLen", 20);
    set ("windowType", 3);
    set ("reverseChance", 40);
    set ("panScatter", 60);
    set ("random", 1);
    set ("grainLen", 123);
    set ("grainPitch", -50);
    set ("regionStart", 10);
    runBlocks (1);

    for (auto* bank : { &internals (processor).voicesL(), &internals (processor).voicesR() })
    {
        for (size_t i = 0; i < bank->granulators.size(); ++i)
        {
            const auto& g = bank->granulators[i];
            // Granulator 0 is expected to carry no variation; the others get the percentages as
            // fractions, e.g. deltaPitch 200 gives 2.0 and deltaPos 50 gives 0.5, while reverse
            // chance and pan scatter stay in percent.
            const bool steady = i == 0;
            EXPECT_FLOAT_EQ (g.pitchVariation, steady ? 0.0f : 2.0f);
            EXPECT_FLOAT_EQ (g.positionVariation, steady ? 0.0f : 0.5f);
            EXPECT_FLOAT_EQ (g.lengthVariation, steady ? 0.0f : 0.2f);
            EXPECT_EQ (g.windowType.load(), 3);
            EXPECT_FLOAT_EQ (g.reverseChance, 40.0f);
            EXPECT_FLOAT_EQ (g.panScatter, 60.0f);
            EXPECT_TRUE (g.randomPosition);
            EXPECT_FLOAT_EQ (g.grainLength.load(), 123.0f);
            // grainPitch -50 % becomes -0.5, and regionStart 10 % becomes 0.1 while regionEnd
            // keeps its default 1.0.
            EXPECT_FLOAT_EQ (g.basePitch.load(), -0.5f);
            EXPECT_FLOAT_EQ (g.regionStart, 0.1f);
            EXPECT_FLOAT_EQ (g.regionEnd, 1.0f);
        }
    }

    set ("onOff", 0);
    runBlocks (1);
    // onOff is checked only after a block has run, on the last stream of bank R; spread is read
    // straight after the set, without a block.
    EXPECT_FALSE (internals (processor).voicesR().granulators[2].isEnabled.load());
    set ("spread", 80);
    EXPECT_FLOAT_EQ (internals (processor).spread(), 0.8f);
}

TEST_F (ParameterRoutingTest, RestoredLinkedPositionsComeBackAsStored)
{
    set ("positionL", 30);
    set ("positionR", 50);
    set ("link", 1);
    juce::MemoryBlock linkedState;
    processor.getStateInformation (linkedState);

    GranulatorAudioProcessor other;
    other.setRawParameter ("positionL", 10);
    other.setRawParameter ("positionR", 80);
    other.setStateInformation (linkedState.getData(), static_cast<int> (linkedState.getSize()));

    EXPECT_FLOAT_EQ (other.rawValue ("positionL"), 30.0f);
    EXPECT_FLOAT_EQ (other.rawValue ("positionR"), 50.0f);
    EXPECT_FLOAT_EQ (other.rawValue ("link"), 1.0f);
    EXPECT_FLOAT_EQ (internals (other).linkOffset(), -20.0f);
    // Restoring must not leave the guard set, and the stored offset of -20 comes back with the
    // positions, so the values set on this processor beforehand have no effect.
    EXPECT_FALSE (internals (other).linkGuard().load());

    // Linked as stored: moving one side keeps the stored distance.
    other.setRawParameter ("positionL", 40);
    EXPECT_FLOAT_EQ (other.rawValue ("positionR"), 60.0f);
}

TEST_F (ParameterRoutingTest, VoicesAutomationOnAnAudioThreadIsRebuiltByTheMessageThread)
{
    // Hosts that process from a pool of threads may deliver automation on any of them, not only on the one
    // that ran the last block: the change is only flagged there, and the message thread rebuilds when the
    // parameter tree brings the value into its state (within half a second).
    runBlocks (1);
    std::thread pooled ([this] { set ("voices", 5); });
    pooled.join();
    // Right after the off-thread set the bank still has one voice; the loop pumps the message loop
    // in 20 ms slices for up to 2000 ms until bank L reaches five.
    EXPECT_EQ (internals (processor).voicesL().granulators.size(), 1u);
    for (int waited = 0; waited < 2000 && internals (processor).voicesL().granulators.size() != 5u; waited += 20)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (internals (processor).voicesL().granulators.size(), 5u);
    EXPECT_EQ (internals (processor).voicesR().granulators.size(), 5u);
}
