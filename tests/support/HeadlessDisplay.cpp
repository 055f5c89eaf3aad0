#include <cstdlib>
#include <dlfcn.h>
#include <initializer_list>

// JUCE's X11 windows read and write window-manager properties (WM_PROTOCOLS, _NET_WM_STATE, ...) whose
// atoms it only looks up, never creates. A bare X server (Xvfb with no window manager, as the tests run)
// has none of them until some client creates them, and the first such request kills the process with
// BadAtom. Creating them here, before JUCE opens the display, lets the dialogs, message boxes and alert
// windows under test open; linking this file is enough, and it does nothing without a display. The
// connection stays open for the whole run: Xvfb resets, and forgets its atoms, whenever its last client
// disconnects.
namespace
{
    bool internWindowManagerAtoms()
    {
        if (std::getenv ("DISPLAY") == nullptr)
            return false;

        auto* x11 = ::dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
        if (x11 == nullptr)
            return false;

        using OpenDisplay = void* (*)(const char*);
        using InternAtom = unsigned long (*) (void*, const char*, int);

        auto openDisplay = reinterpret_cast<OpenDisplay> (::dlsym (x11, "XOpenDisplay"));
        auto internAtom = reinterpret_cast<InternAtom> (::dlsym (x11, "XInternAtom"));

        if (openDisplay == nullptr || internAtom == nullptr)
            return false;

        auto* display = openDisplay (nullptr);
        if (display == nullptr)
            return false;

        for (const char* name :
             { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE", "WM_STATE",
               "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN", "_NET_WM_STATE_FULLSCREEN",
               "_NET_FRAME_EXTENTS", "_NET_WORKAREA", "_MOTIF_WM_HINTS", "_NET_WM_ALLOWED_ACTIONS",
               "_NET_WM_WINDOW_TYPE_COMBO", "_NET_WM_WINDOW_TYPE_NORMAL" })
            internAtom (display, name, 0);

        return true;
    }

    [[maybe_unused]] const bool atomsReady = internWindowManagerAtoms();
} // namespace
