/*
 * Encodes images as JPEG in memory with libjpeg and paints widgets into such files.
 * PaintToJpegFile renders the control to an image, passes it to EncodeJpeg and hands the bytes to
 * the atomic file writer. EncodeJpeg converts the pixels to RGB and calls encode, which alone
 * talks to libjpeg. Errors inside the library come back by longjmp and leave encode as false with
 * a message.
 */
#include "panel/jpeg_writer.h"

#include "platform/atomic_file.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

extern "C" {
#include <jpeglib.h>
}

#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QWidget>

namespace mx {

namespace {

// pub must stay the first member: libjpeg knows just that part, and jpegErrorExit casts its
// pointer back to the whole structure.
struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// libjpeg's own handler would end the process, and this callback must not return, so it stores the
// text and jumps back into encode.
extern "C" void jpegErrorExit(j_common_ptr cinfo)
{
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

extern "C" void jpegSilence(j_common_ptr, int) {}

// Everything libjpeg may jump out of lives here, with no C++ objects that need destructors on the way.
bool encode(const QImage& rgb, int quality, unsigned char** out, unsigned long* outSize, char* message)
{
    jpeg_compress_struct cinfo;
    ErrorManager err;
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = jpegErrorExit;
    err.pub.emit_message = jpegSilence;
    err.message[0] = 0;
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        // err lives on this stack frame, so its text is copied out. The caller's buffer must hold
        // JMSG_LENGTH_MAX characters.
        std::snprintf(message, JMSG_LENGTH_MAX, "%s", err.message);
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, out, outSize);
    cinfo.image_width = JDIMENSION(rgb.width());
    cinfo.image_height = JDIMENSION(rgb.height());
    // The input format must be set before jpeg_set_defaults, which picks its settings from the
    // colour space.
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        // Rows are fetched one at a time because QImage may pad them to a 4 byte boundary.
        // jpeg_write_scanlines advances next_scanline and so ends the loop.
        JSAMPROW row = const_cast<JSAMPROW>(rgb.constScanLine(int(cinfo.next_scanline)));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

} // namespace

QByteArray EncodeJpeg(const QImage& image, int quality, QString* error)
{
    if (image.isNull() || image.width() > 65500 || image.height() > 65500) {
        if (error)
            *error = QStringLiteral("The picture is empty or too large for a JPEG file.");
        return {};
    }
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    char message[JMSG_LENGTH_MAX] = {0};
    const bool ok = encode(rgb, std::clamp(quality, 0, 100), &buffer, &size, message);
    QByteArray result;
    // The bytes are copied before the buffer goes. libjpeg allocates it with malloc, hence free
    // and not delete.
    if (ok && buffer)
        result = QByteArray(reinterpret_cast<const char*>(buffer), qsizetype(size));
    std::free(buffer);
    if (!ok && error)
        *error = QStringLiteral("The JPEG encoder failed: %1").arg(QString::fromLocal8Bit(message));
    return result;
}

bool PaintToJpegFile(const QString& fileName, QWidget* control, QString* error)
{
    if (!control || control->width() <= 0 || control->height() <= 0) {
        if (error)
            *error = QStringLiteral("There is nothing to paint.");
        return false;
    }
    QImage image(control->size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        // The scope ends the painter before the image is encoded. Without the window background
        // flag, areas the control leaves unpainted keep the white fill.
        QPainter p(&image);
        control->render(&p, QPoint(0, 0), QRegion(), QWidget::DrawChildren);
    }
    const QByteArray jpeg = EncodeJpeg(image, 90, error);
    if (jpeg.isEmpty())
        return false;
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    QString why;
    if (!WriteFileAtomically(fileName, jpeg, &why)) {
        // The two-argument arg replaces both places in one pass, so a percent sign in the file
        // name is not taken for a placeholder.
        if (error)
            *error = QStringLiteral("The snapshot %1 could not be written: %2").arg(fileName, why);
        return false;
    }
    return true;
}

} // namespace mx
