/*
 * Drives a batch from start to end. It checks the set-up once, lets a BatchPlan list the jobs and
 * makes the missing output folders. A pool of threads then pulls job indices from one atomic
 * counter, each thread launching the renderer executable for one job and waiting on it. Every
 * progress figure, result line and failure goes through the shared BatchProgress, and a shared
 * atomic counts failures, starting from the plan's problems. After the threads join, folders it
 * made that stayed empty are removed and a summary is printed.
 */
#include "BatchRunner.h"

#include "BatchPlan.h"
#include "BatchProgress.h"
#include "FileRenderer.h"
#include "RenderProcess.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>
#include <unistd.h>

namespace
{
    constexpr int kSomeFailed = 1;
    constexpr int kBadInput = 2;
    // A seed the runner picks itself lies in 0 to 2^30 - 1. It is printed in the summary so the
    // batch can be repeated.
    constexpr int kChosenSeeds = 1 << 30;

    int fail (const juce::String& message)
    {
        std::fprintf (stderr, "motekiln2-render: %s\n", message.toRawUTF8());
        return kBadInput;
    }

    // Creates the folders the outputs go into; returns those it created, deepest last.
    juce::Array<juce::File> createFolders (const juce::Array<juce::File>& folders)
    {
        juce::Array<juce::File> created;
        for (const auto& folder : folders)
        {
            juce::Array<juce::File> missing;
            // Walks up from the folder to the first one that exists (or to the root, which is its
            // own parent), inserting each at the front: out/a/b with only out present gives
            // [out/a, out/a/b].
            for (auto f = folder; ! f.exists() && f != f.getParentDirectory(); f = f.getParentDirectory())
                missing.insert (0, f);
            // Only folders from a successful createDirectory are recorded, so the clean-up never
            // touches a folder that existed before.
            if (folder.createDirectory().wasOk())
                created.addArray (missing);
        }
        return created;
    }
} // namespace

BatchRunner::BatchRunner (const RenderOptions& renderOptions) : options (renderOptions) {}

int BatchRunner::run()
{
    juce::String error;
    if (! FileRenderer (options).checkSetUp (error))
        return fail (error);

    const auto outputFolder = juce::File::getCurrentWorkingDirectory().getChildFile (options.output);
    if (outputFolder.existsAsFile())
        return fail ("-o wants a folder, and " + outputFolder.getFullPathName() + " is a file");

    // True when no --seed was given and the runner picks the base seed itself.
    const bool seedChosen = ! options.seed.has_value();
    const int64_t baseSeed = seedChosen ? juce::Random::getSystemRandom().nextInt (kChosenSeeds) : *options.seed;
    const BatchPlan plan (options, baseSeed);
    const auto& jobs = plan.getJobs();
    for (const auto& problem : plan.getProblems())
        std::fprintf (stderr, "motekiln2-render: %s\n", problem.toRawUTF8());
    // No jobs but some problems means every input was skipped, which exits with 1 rather than the
    // 2 of an empty batch.
    if (jobs.empty())
        return plan.getProblems().isEmpty() ? fail ("nothing to render: no audio files in the inputs") : kSomeFailed;

    const auto created = createFolders (plan.getOutputFolders());
    if (! outputFolder.isDirectory())
        return fail ("cannot create the output folder " + outputFolder.getFullPathName());

    std::vector<double> expected;
    for (const auto& job : jobs)
        expected.push_back (job.expectedSeconds);
    BatchProgress progress (expected, ! options.quiet && ::isatty (STDERR_FILENO) != 0);

    const auto renderer = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
    std::atomic<size_t> nextJob{ 0 };
    // Starts from the inputs the plan already rejected, so they count as failures in the exit code
    // and the summary.
    std::atomic<int> failed{ static_cast<int> (plan.getProblems().size()) };
    auto renderJobs = [&] {
        // Each thread claims the next index with an atomic increment until the indices run out, so
        // every job runs once whatever the number of threads.
        for (size_t index = nextJob++; index < jobs.size(); index = nextJob++)
        {
            const auto& job = jobs[index];
            juce::StringArray command{ renderer };
            command.addArray (options.renderArguments);
            // Each child gets its job's seed and --batch-job, so it prints @progress lines instead
            // of a bar and keeps an existing output unless --overwrite follows.
            command.addArray ({ "--seed", juce::String (job.seed), "--batch-job" });
            if (options.overwrite)
                command.add ("--overwrite");
            command.addArray ({ job.input.getFullPathName(), job.output.getFullPathName() });

            const auto outcome =
                RenderProcess (command).run ([&] (double seconds) { progress.setSeconds (index, seconds); });
            progress.finish (index, outcome.succeeded);
            if (outcome.succeeded)
            {
                progress.print (stdout, job.outputName + "  seed " + juce::String (job.seed));
            }
            else
            {
                ++failed;
                // The seed is added only with variations, where one input name stands for several
                // outputs.
                const auto which = job.inputName + (options.variations > 1 ? " (seed " + juce::String (job.seed) + ")"
                                                                           : juce::String());
                progress.print (stderr, "motekiln2-render: " + which + ": " + outcome.message);
            }
        }
    };

    // hardware_concurrency may report 0, and a batch never needs more threads than jobs. Example:
    // when options.jobs is not positive, 8 cores and 3 jobs give 3 threads.
    const int slots =
        std::clamp (options.jobs > 0 ? options.jobs : static_cast<int> (std::thread::hardware_concurrency()), 1,
                    static_cast<int> (jobs.size()));
    std::vector<std::thread> threads;
    for (int slot = 0; slot < slots; ++slot)
        threads.emplace_back (renderJobs);
    for (auto& thread : threads)
        thread.join();
    progress.close();

    // Folders made for outputs that all failed are taken away again.
    for (int i = created.size(); --i >= 0;)
        if (created[i].getNumberOfChildFiles (juce::File::findFilesAndDirectories) == 0)
            created[i].deleteFile();

    // failed already includes the plan's problems, so they cancel out: 5 jobs and 1 problem with 2
    // failed renders give failed = 3, and 5 + 1 - 3 = 3 rendered.
    const int rendered = static_cast<int> (jobs.size()) + static_cast<int> (plan.getProblems().size()) - failed;
    juce::String summary;
    summary << "motekiln2-render: " << rendered << " rendered, " << failed.load() << " failed; "
            << juce::String (progress.secondsDone(), 1) << " s of audio in "
            << juce::String (progress.elapsedSeconds(), 1) << " s with " << slots << (slots == 1 ? " job" : " jobs");
    if (seedChosen)
        summary << "; seed " << baseSeed << " (--seed " << baseSeed << " renders the same again)";
    std::fprintf (stderr, "%s\n", summary.toRawUTF8());
    return failed > 0 ? kSomeFailed : 0;
}
