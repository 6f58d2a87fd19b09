#pragma once

namespace brannoc::gui {

// What the desktop program sets up on its QApplication before the first window: its name
// (which also names the user's configuration and data folders), its desktop entry, the
// style and the window icon. No display name is set: the platform would append it to every
// window title, and the titles are to read exactly as designed.
void ConfigureApplication();

}  // namespace brannoc::gui
