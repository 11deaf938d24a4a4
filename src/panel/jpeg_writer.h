#pragma once
// JPEG snapshots of panel elements, encoded with libjpeg.

#include <QByteArray>
#include <QImage>
#include <QString>

class QWidget;

namespace mx {

// Baseline JPEG of the image (quality 0..100); empty with a reason in *error when encoding failed.
QByteArray EncodeJpeg(const QImage& image, int quality = 90, QString* error = nullptr);

// Paints the control as shown (children included) into an image of its size and writes it as JPEG. The file
// is replaced atomically, so a reader never sees half a picture. False when painting or writing failed.
bool PaintToJpegFile(const QString& fileName, QWidget* control, QString* error = nullptr);

} // namespace mx
