#pragma once

#include <QFont>

// The windows are laid out for Tahoma, MS Sans Serif and Segoe UI at given pixel heights.
// Where the system lacks those faces, metric look-alikes are loaded so the layout holds.
void loadWindowsFonts();

// A font of the given face and pixel height (the height of a 96 dpi point size).
QFont windowsFont(const QString& family, int pixelHeight, bool bold = false);

class QLabel;

// Labels size themselves to their text, as auto-sized labels do: a laid-out label grows
// where a substitute face is wider than the one the layout was made with, never shrinks.
void growToText(QLabel* label);
