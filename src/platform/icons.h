#pragma once
// The program's own icon set: drawings kept as SVG in the program's resources, rendered at the size and
// scale they are shown at, so they stay sharp at any scale and need no font.

#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QStringList>

namespace mx {

// The icon named `name` ("open", "zoom-in", ...); a null icon for a name the set does not have.
QIcon ProgramIcon(const QString& name);
// Every name of the set.
QStringList ProgramIconNames();
// The program's title picture (splash and info box) at the given size and device pixel ratio.
QPixmap ProgramTitlePicture(const QSize& size, qreal scale = 1.0);

} // namespace mx
