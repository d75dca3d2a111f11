#pragma once
// The room a window framed by the desktop needs to show its whole title. GUI thread only.
class QWidget;

// The width a framed window needs for its whole title in the desktop's title bar: the title as the
// desktop gets it (followed by " — " and the application's display name), in the bold title font, and
// the room of the bar's icon and buttons.
int TitleBarWidth(const QWidget& window);

// Makes the window's layout at least TitleBarWidth wide, so no size the window allows cuts its title.
// Call once the title and the layout are set.
void ReserveTitleBarWidth(QWidget& window);
