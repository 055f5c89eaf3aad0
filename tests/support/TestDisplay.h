#pragma once

#include <cstdlib>
#include <dlfcn.h>
#include <initializer_list>

// Set-up for programs that open windows on a bare virtual display (the test binaries, the idle-editor
// benchmark), called before the framework connects to it.
namespace testsupport
{
    // A bare virtual display (the Xvfb the tests run under) holds none of a window manager's atoms until
    // some client creates them. The framework only looks them up and sets window properties with what it
    // finds, so a window opened before any client created them ends the process with an X error (BadAtom)
    // - by chance, depending on which test ran first. They are created here before any test runs. Xlib is
    // loaded at run time, as the framework loads it, so the test binaries link nothing more.
    // A test binary is no JUCEApplication, so the framework leaves Xlib's default error handler in place,
    // and that one ends the process on any protocol error, however harmless. Errors are ignored instead,
    // as a host's own handler would.
    inline int ignoreXError (void*, void*)
    {
        return 0;
    }

    inline void createWindowManagerAtoms()
    {
        if (std::getenv ("DISPLAY") == nullptr)
            return;
        void* xlib = ::dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
        if (xlib == nullptr)
            return;
        using OpenDisplay = void* (*)(const char*);
        using InternAtom = unsigned long (*) (void*, const char*, int);
        auto open = reinterpret_cast<OpenDisplay> (::dlsym (xlib, "XOpenDisplay"));
        auto intern = reinterpret_cast<InternAtom> (::dlsym (xlib, "XInternAtom"));
        using ErrorHandler = int (*) (void*, void*);
        using SetErrorHandler = ErrorHandler (*) (ErrorHandler);
        if (auto setHandler = reinterpret_cast<SetErrorHandler> (::dlsym (xlib, "XSetErrorHandler")))
            setHandler (ignoreXError);
        if (open != nullptr && intern != nullptr)
        {
            if (void* display = open (nullptr))
            {
                for (const char* name : { "WM_PROTOCOLS",
                                          "WM_TAKE_FOCUS",
                                          "WM_DELETE_WINDOW",
                                          "_NET_WM_PING",
                                          "WM_CHANGE_STATE",
                                          "WM_STATE",
                                          "_NET_WM_WINDOW_TYPE",
                                          "_NET_WM_STATE",
                                          "_NET_WM_STATE_HIDDEN",
                                          "_NET_WM_STATE_FULLSCREEN",
                                          "_NET_FRAME_EXTENTS",
                                          "_NET_WORKAREA",
                                          "_MOTIF_WM_HINTS",
                                          "_WIN_HINTS",
                                          "KWM_WIN_DECORATION",
                                          "_KDE_NET_WM_WINDOW_TYPE_OVERRIDE",
                                          "_NET_WM_WINDOW_TYPE_NORMAL",
                                          "_NET_WM_WINDOW_TYPE_DIALOG",
                                          "_NET_WM_WINDOW_TYPE_TOOLTIP",
                                          "_NET_WM_WINDOW_TYPE_COMBO",
                                          "_NET_WM_WINDOW_TYPE_POPUP_MENU",
                                          "_NET_WM_ALLOWED_ACTIONS",
                                          "_NET_WM_ACTION_MOVE",
                                          "_NET_WM_ACTION_RESIZE",
                                          "_NET_WM_ACTION_FULLSCREEN",
                                          "_NET_WM_ACTION_MINIMIZE",
                                          "_NET_WM_ACTION_CLOSE",
                                          "_NET_WM_STATE_SKIP_TASKBAR" })
                    intern (display, name, 0);
                // The connection stays open for the life of the test: a virtual display that loses its last
                // client resets itself and forgets every atom, which would undo the above between this
                // connection and the framework's own.
            }
        }
        // Xlib stays loaded: the handler lives in it (the framework loads the same library again).
    }
} // namespace testsupport
