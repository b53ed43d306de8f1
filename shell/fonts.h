#pragma once

#include <QFont>

// The windows are laid out for Tahoma, MS Sans Serif and Segoe UI at given pixel heights.
// Where the system lacks those faces, metric look-alikes are loaded so the layout holds.
void loadWindowsFonts();

// A font of the given face and pixel height (the height of a 96 dpi point size).
QFont windowsFont(const QString& family, int pixelHeight, bool bold = false);

// The face that draws text laid out for `family`: the family itself where it scales smoothly
// and holds every Romanian letter, else a scalable face of its metrics that does (MS Sans Serif
// is a bitmap face: Microsoft Sans Serif on Windows, Liberation Sans elsewhere), else the family.
QString scalableFace(const QString& family);

// windowsFont drawn in scalableFace(family), so it is as crisp at every screen scale as at
// 100%, each letter in one face and size.
QFont scalableFont(const QString& family, int pixelHeight, bool bold = false);

// The height of a line of the font as the windows were laid out for it: a face standing in for
// another keeps the line of the face it stands for, where that is taller than its own.
int layoutLineHeight(const QFont& font);

class QLabel;

// Labels size themselves to their text, as auto-sized labels do: a laid-out label grows
// where a substitute face is wider than the one the layout was made with, never shrinks.
void growToText(QLabel* label);
