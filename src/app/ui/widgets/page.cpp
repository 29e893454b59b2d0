/*
 * Blocks the signals of an object's descendants, but not its own; a null owner is left alone.
 */
#include "app/ui/widgets/page.h"

namespace app::ui::widgets {

void quiet_children(QObject* owner)
{
    if (!owner)
        return;
    const QList<QObject*> below = owner->findChildren<QObject*>();
    for (QObject* object : below)
        object->blockSignals(true);
}

Page::~Page() { quiet_children(this); }

}  // namespace app::ui::widgets
