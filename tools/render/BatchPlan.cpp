/*
 * Turns the render options' inputs into a list of jobs. A file argument is taken as given; a
 * folder is searched recursively in sorted order, skipping hidden paths, files without an audio
 * extension and anything inside the output folder. Each input gives one job per variation, with
 * seeds counting up from the base seed and output names that follow the input's relative path
 * under the output folder. Jobs that would write an output already claimed are dropped with a note
 * in problems, keeping the first. outputFolders then lists the output folder and each folder the
 * remaining jobs write into.
 */
#include "BatchPlan.h"

#include <map>

namespace
{
    // A relative argument is resolved against the working directory, while an absolute one is used
    // as it is.
    juce::File fileFromArgument (const juce::String& path)
    {
        return juce::File::getCurrentWorkingDirectory().getChildFile (path);
    }

    // A path is hidden if any of its parts starts with '.', as in "a/.cache/x.wav" or ".x.wav".
    bool isHidden (const juce::String& relativePath)
    {
        for (const auto& part : juce::StringArray::fromTokens (relativePath, "/", ""))
            if (part.startsWithChar ('.'))
                return true;
        return false;
    }

    // The output keeps the input's extension where the renderer writes it.
    juce::String outputExtension (const juce::File& input)
    {
        // The comparison is on the lowercased extension: ".WAV" gives ".wav", and an extension not
        // in the list, such as ".mp3", also gives ".wav".
        const auto extension = input.getFileExtension().toLowerCase();
        return juce::StringArray{ ".wav", ".aif", ".aiff", ".flac" }.contains (extension) ? extension : ".wav";
    }

    // Seconds in the input as its header says, or 0 when it cannot be read (its render will say why).
    double headerSeconds (AudioFileDecoder& decoder, const juce::File& input)
    {
        const auto reader = decoder.openFile (input);
        // For example, 96000 samples at 48000 Hz give 2.0 seconds.
        return reader != nullptr ? static_cast<double> (reader->lengthInSamples) / reader->sampleRate : 0.0;
    }
} // namespace

BatchPlan::BatchPlan (const RenderOptions& renderOptions, int64_t seed)
    : options (renderOptions), outputFolder (fileFromArgument (renderOptions.output)), baseSeed (seed)
{
    // Listed first, even when no job ends up writing to it.
    outputFolders.add (outputFolder);
    for (const auto& argument : options.inputs)
    {
        const auto input = fileFromArgument (argument);
        if (input.existsAsFile())
        {
            addInput (input, argument, input.getFileName());
        }
        else if (input.isDirectory())
        {
            auto found = input.findChildFiles (juce::File::findFiles, true, "*", juce::File::FollowSymlinks::noCycles);
            // Sorting makes the job order, and so which of two clashing jobs keeps its output, the
            // same on every run.
            found.sort();
            // The display name uses the argument as typed: "loops/" and "a/b.wav" give
            // "loops/a/b.wav".
            const auto folderName = argument.trimCharactersAtEnd ("/");
            for (const auto& file : found)
            {
                const auto relative = file.getRelativePathFrom (input);
                // The output-folder check keeps earlier renders from being picked up as inputs
                // when the output folder lies inside an input folder.
                if (AudioFileDecoder::hasAudioFileExtension (file.getFileName()) && ! isHidden (relative) &&
                    ! file.isAChildOf (outputFolder))
                    addInput (file, folderName + "/" + relative, relative);
            }
        }
        else
        {
            problems.add (argument + ": no such file or folder");
        }
    }

    std::map<juce::String, size_t> owners;
    std::vector<BatchJob> distinct;
    for (auto& job : jobs)
    {
        // Keyed by full output path. The same file given twice, or "x.wav" next to "x.aif" in one
        // folder, only clashes when the paths are equal after the extension has been mapped.
        const auto [owner, added] = owners.emplace (job.output.getFullPathName(), distinct.size());
        if (added)
            distinct.push_back (std::move (job));
        else
            problems.add (job.inputName + ": not rendered, " + distinct[owner->second].inputName +
                          " goes to the same output " + job.outputName);
    }
    jobs = std::move (distinct);

    for (const auto& job : jobs)
        outputFolders.addIfNotAlreadyThere (job.output.getParentDirectory());
}

void BatchPlan::addInput (const juce::File& input, const juce::String& inputName, const juce::String& relativePath)
{
    // With tailAuto nothing is added here; otherwise the fixed tail is added to the expected
    // length.
    const double seconds = headerSeconds (decoder, input) + (options.tailAuto ? 0.0 : options.tailSeconds);
    // The stem keeps the relative folders, so outputs mirror the input tree: "a/b.flac" gives the
    // stem "a/b".
    const auto stem = relativePath.dropLastCharacters (input.getFileExtension().length());
    const auto extension = outputExtension (input);
    const auto folderName = options.output.trimCharactersAtEnd ("/");

    for (int variation = 1; variation <= options.variations; ++variation)
    {
        // With three variations this gives "a/b.v1.flac", "a/b.v2.flac" and "a/b.v3.flac"; a
        // single variation adds no suffix, and zero or fewer variations give no jobs at all.
        const auto name =
            stem + (options.variations > 1 ? ".v" + juce::String (variation) : juce::String()) + extension;
        BatchJob job;
        job.input = input;
        job.output = outputFolder.getChildFile (name);
        job.inputName = inputName;
        job.outputName = folderName + "/" + name;
        // Every input starts from the same base seed, so variation k of each input gets the seed
        // base + k - 1.
        job.seed = baseSeed + variation - 1;
        job.expectedSeconds = seconds;
        jobs.push_back (std::move (job));
    }
}
