// Draws a track picture with Qt's painter: the window's Track view and the
// PNG of `kelvo plot` (Linux; the Windows command line writes SVG only).
#pragma once

#include <QPainter>

#include "trackdata/track_picture.h"

namespace kelvo {

void PaintTrackPicture(QPainter& painter, const TrackPicture& picture);

// QColor of a picture colour.
QColor PictureColour(Colour colour);

}  // namespace kelvo
