/*
 * Keeps the temporary file's path in a fixed buffer that the SIGINT, SIGTERM and SIGHUP handlers
 * read, so an interrupted process unlinks it before dying of the same signal. The constructor
 * publishes the path and installs the handlers. commit moves the file to the output name, with or
 * without replacing, and both commit and the destructor clear the flag so the handler leaves the
 * path alone afterwards.
 */
#include "PartialOutput.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace
{
    // The temporary file's path for the signal handler, which may only call async-signal-safe functions.
    char pendingPath[4096];
    volatile std::sig_atomic_t hasPendingPath = 0;
    constexpr int kCleanedSignals[] = { SIGINT, SIGTERM, SIGHUP };

    extern "C" void removePendingAndDie (int signal)
    {
        if (hasPendingPath != 0)
            ::unlink (pendingPath);
        // Restoring the default action before raising makes the process end as the signal would
        // have, instead of entering this handler again.
        std::signal (signal, SIG_DFL);
        std::raise (signal);
    }
} // namespace

PartialOutput::PartialOutput (const juce::File& outputFile)
    : output (outputFile), temporary (outputFile.getSiblingFile ("." + outputFile.getFileName() + ".partial"))
{
    const auto path = temporary.getFullPathName().toStdString();
    // A path that does not fit with its terminator is not published, and no handlers are installed
    // for it.
    if (path.size() < sizeof (pendingPath))
    {
        std::memcpy (pendingPath, path.c_str(), path.size() + 1);
        hasPendingPath = 1;
        for (const int signal : kCleanedSignals)
            std::signal (signal, removePendingAndDie);
    }
    // Removes any leftover temporary file from an earlier run under the same name.
    temporary.deleteFile();
}

PartialOutput::~PartialOutput()
{
    if (pending)
        temporary.deleteFile();
    forget();
}

PartialOutput::Commit PartialOutput::commit (bool replaceExisting)
{
    const auto from = temporary.getFullPathName().toStdString();
    const auto to = output.getFullPathName().toStdString();
    int result = -1;
    if (replaceExisting)
    {
        result = std::rename (from.c_str(), to.c_str());
    }
    else
    {
#if defined(__linux__)
        result = ::renameat2 (AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
        // EINVAL or ENOSYS means the kernel or file system cannot honour RENAME_NOREPLACE, so the
        // link-and-unlink path below is tried; any other failure, such as EEXIST, is kept as it
        // is.
        if (result != 0 && (errno == EINVAL || errno == ENOSYS))
#endif
        {
            // A hard link fails on an existing name just the same, where there is no RENAME_NOREPLACE.
            result = ::link (from.c_str(), to.c_str());
            if (result == 0)
                ::unlink (from.c_str());
        }
    }

    // Read before deleteFile, which may change errno.
    const bool exists = result != 0 && errno == EEXIST;
    if (result != 0)
        temporary.deleteFile();
    pending = false;
    forget();
    return result == 0 ? Commit::done : exists ? Commit::exists : Commit::failed;
}

void PartialOutput::forget()
{
    hasPendingPath = 0;
}
