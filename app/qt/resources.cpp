#include "app/qt/resources.h"

#include <QIcon>

// Resources compiled into a static library must be registered by hand.
static void registerKorvalinResources() {
    Q_INIT_RESOURCE(korvalin);
}

namespace korvalin {

void ensureResources() {
    static const bool registered = (registerKorvalinResources(), true);
    (void)registered;
}

QIcon applicationIcon() {
    ensureResources();
    QIcon icon;
    for (const char* name : {":/icons/korvalin-16.png", ":/icons/korvalin-32.png",
                             ":/icons/korvalin-48.png", ":/icons/korvalin.png"}) {
        icon.addFile(QLatin1String(name));
    }
    return icon;
}

}  // namespace korvalin
