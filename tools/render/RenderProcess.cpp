/*
 * Starts one child render with posix_spawn, with stdin from /dev/null and both stdout and stderr
 * on the writing end of one pipe. It then reads that pipe until it ends, splitting the bytes into
 * lines. Progress lines update seconds and call the callback on the calling thread; the first
 * other non-empty line, stripped of the program's prefix, becomes the message. The child is reaped
 * once the pipe ends, and an unsuccessful end with no message is described from its wait status.
 */
#include "RenderProcess.h"

#include "io/StrictNumber.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace
{
    const juce::String kProgressPrefix ("@progress ");
    const juce::String kMessagePrefix ("motekiln2-render: ");

    // A signal is reported first; otherwise the exit status is, e.g. "failed with exit status 2"
    // for a child that rejected its input.
    juce::String describeEnd (int status)
    {
        if (WIFSIGNALED (status))
            return "ended by signal " + juce::String (WTERMSIG (status)) + " (" +
                   juce::String (::strsignal (WTERMSIG (status))) + ")";
        return "failed with exit status " + juce::String (WEXITSTATUS (status));
    }
} // namespace

RenderProcess::RenderProcess (const juce::StringArray& commandLine) : command (commandLine) {}

RenderProcess::Outcome RenderProcess::run (const std::function<void (double)>& onProgress)
{
    Outcome outcome;
    std::vector<std::string> arguments;
    // The strings stay in arguments for the whole call because argv points into their buffers;
    // argv[0] is used as the program's path, with no PATH search.
    for (const auto& argument : command)
        arguments.push_back (argument.toStdString());
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back (argument.data());
    argv.push_back (nullptr);

    // The pipe is made, marked close-on-exec and handed to its child while no other thread of the batch
    // starts one, so that no child holds another's writing end (which would keep that pipe from ending).
    int pipeEnds[2];
    pid_t child = 0;
    int spawned = 0;
    {
        static std::mutex spawnLock;
        const std::lock_guard<std::mutex> guard (spawnLock);
        if (::pipe (pipeEnds) != 0)
        {
            outcome.message = "cannot start a render: " + juce::String (::strerror (errno));
            return outcome;
        }
        // With close-on-exec on both ends, the child keeps only the copies that dup2 places on its
        // descriptors 1 and 2.
        for (const int end : pipeEnds)
            ::fcntl (end, F_SETFD, FD_CLOEXEC);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_addopen (&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2 (&actions, pipeEnds[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2 (&actions, pipeEnds[1], STDERR_FILENO);
        spawned = ::posix_spawn (&child, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy (&actions);
        ::close (pipeEnds[1]);
    }
    // posix_spawn returns its error number instead of setting errno, hence strerror (spawned).
    if (spawned != 0)
    {
        ::close (pipeEnds[0]);
        outcome.message = "cannot start a render: " + juce::String (::strerror (spawned));
        return outcome;
    }

    juce::MemoryOutputStream pending;
    // A progress line whose number does not parse is dropped rather than taken as the message.
    auto takeLine = [&] (const juce::String& line) {
        if (line.startsWith (kProgressPrefix))
        {
            if (const auto seconds = parseStrictNumber (line.substring (kProgressPrefix.length())))
            {
                outcome.seconds = *seconds;
                onProgress (outcome.seconds);
            }
        }
        else if (outcome.message.isEmpty() && line.isNotEmpty())
        {
            outcome.message = line.startsWith (kMessagePrefix) ? line.substring (kMessagePrefix.length()) : line;
        }
    };

    char buffer[4096];
    for (;;)
    {
        // EINTR retries; zero, once every writer has closed, or any other error ends the reading.
        const auto count = ::read (pipeEnds[0], buffer, sizeof (buffer));
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        for (ssize_t i = 0; i < count; ++i)
        {
            if (buffer[i] == '\n')
            {
                takeLine (pending.toUTF8());
                pending.reset();
            }
            else
            {
                pending.writeByte (buffer[i]);
            }
        }
    }
    // Handles a last line that had no newline; an empty one is ignored by takeLine.
    takeLine (pending.toUTF8());
    ::close (pipeEnds[0]);

    int status = 0;
    // Waiting after the pipe has ended reaps the child so it does not linger as a zombie; EINTR
    // retries the wait.
    while (::waitpid (child, &status, 0) < 0 && errno == EINTR)
    {
    }
    outcome.succeeded = WIFEXITED (status) && WEXITSTATUS (status) == 0;
    if (! outcome.succeeded && outcome.message.isEmpty())
        outcome.message = describeEnd (status);
    return outcome;
}
