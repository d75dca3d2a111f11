#pragma once
// The pictures of the small title-bar buttons of Tessivo and Dranmoor, drawn at run time: a glyph on a
// square whose shade marks rest, hover and press.
#include <QPixmap>

class TImageBtn;

enum class ButtonGlyph { Close, Minimise };

// Gives the button its rest, hover, press and disabled pictures, `size` pixels square.
void SetButtonPictures(TImageBtn& button, ButtonGlyph glyph, int size = 20);
