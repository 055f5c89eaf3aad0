#include <gtest/gtest.h>

#include <dlfcn.h>

// Test displays (xvfb-run) have no window manager, so the window-manager atoms that JUCE looks up
// without creating them do not exist, and JUCE then sets window properties under atom 0, which
// kills the process with BadAtom as soon as a top-level window (an AlertWindow, say) is created.
// Interning the atoms first, as a window manager would, lets such windows be built. Linking this
// file is enough; it does nothing without a display. The connection stays open on purpose: Xvfb
// resets, forgetting the atoms, when its last client disconnects.
namespace
{
    class WindowManagerAtoms : public ::testing::Environment
    {
    public:
        void SetUp() override
        {
            void* x11 = ::dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
            if (x11 == nullptr)
                return;

            using OpenDisplay = void* (*) (const char*);
            using InternAtom = unsigned long (*) (void*, const char*, int);
            auto open = reinterpret_cast<OpenDisplay> (::dlsym (x11, "XOpenDisplay"));
            auto intern = reinterpret_cast<InternAtom> (::dlsym (x11, "XInternAtom"));
            if (open == nullptr || intern == nullptr)
                return;

            if (void* display = open (nullptr))
                for (const char* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING",
                                          "WM_CHANGE_STATE", "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE",
                                          "_NET_WM_STATE_HIDDEN" })
                    intern (display, name, 0);
        }
    };

    [[maybe_unused]] auto* const registered = ::testing::AddGlobalTestEnvironment (new WindowManagerAtoms());
} // namespace
