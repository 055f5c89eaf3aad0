#pragma once

#include "RenderOptions.h"

// Runs a batch (INPUT... -o DIR): checks the set-up once, plans the renders, runs them --jobs at a time,
// each in a process of its own (the renderer itself, one render each, so every output is byte for byte
// what a single render with its seed gives), with one progress bar over the whole batch. Each output is
// printed on stdout with its seed, each failure on stderr in one line, and a summary ends the run.
//
// Threads: run() on the main thread; it starts one thread per job slot, each waiting on its render's
// process, and joins them before it returns.
class BatchRunner
{
public:
    explicit BatchRunner (const RenderOptions& options);

    // 0 when every output was written, 1 when any input failed, 2 when nothing could start.
    int run();

private:
    const RenderOptions& options;
};
