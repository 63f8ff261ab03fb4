// The program's built-in resources (icons). ensureResources registers them
// once per process; safe to call from any constructor on the GUI thread.
// The resources live in the program itself: nothing is owned by the caller
// and nothing can fail to load.
#pragma once

class QIcon;

namespace korvalin {

void ensureResources();

// Icon 128, the program's icon, in every size drawn.
QIcon applicationIcon();

}  // namespace korvalin
