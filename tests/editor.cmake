# The plug-in window: layout, painting, bindings, source buttons, preset bar and dialogs.
# Needs a display (xvfb-run).
motekiln2_add_test (editor_tests
    SOURCES EditorTest.cpp EditorControlsTest.cpp EditorPresetBarTest.cpp EditorFinishTest.cpp EditorZoomTest.cpp
            EditorFirstHourTest.cpp RepaintClockTest.cpp support/EditorFixture.cpp support/HeadlessDisplay.cpp
    LIBRARIES motekiln2_ui)
