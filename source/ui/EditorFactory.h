#pragma once

// Makes the processor create the plug-in's own editor. The plug-in targets call it before they
// create a processor; tests and tools that never install it get a generic editor.
void installEditorFactory();
