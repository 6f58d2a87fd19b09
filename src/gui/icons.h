#pragma once

#include <QIcon>
#include <QPixmap>
#include <string_view>

#include "core/database/sorting.h"

namespace brannoc::gui {

// The 16 x 16 picture of a row's icon key ("DUP", "CORE", "CLONE", "CUT"); a null pixmap for
// any other key, so that a row without a known key shows nothing.
QPixmap SmallIconPixmap(std::string_view key);

// A transparent 16 x 16 picture: rows without an icon keep its room, so that every text of a
// list starts in one line.
const QPixmap& BlankIcon();

// The header images of the list: image 0, an upward red arrow on grey, for ascending order;
// image 1, a downward one, for descending order.
QPixmap SortArrowPixmap(SortOrder order);

// The program's own icon, for the window and the desktop entry.
QIcon AppIcon();

}  // namespace brannoc::gui
