/*
 * Turns SVG drawings from the compiled-in resources into QIcon and QPixmap objects. Each public
 * function first makes sure the resources are registered; two of them do so by calling ProgramIcon
 * with an empty name and ignoring the null icon. An icon carries an engine that renders the vector
 * data anew for a requested size, while the title picture is rendered straight into one pixmap.
 */
#include "platform/icons.h"

#include <QDir>
#include <QFile>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

#include <memory>

// Stands outside namespace mx because Q_INIT_RESOURCE declares the resource's init function, which
// inside a namespace would be a different symbol and fail to link.
static void initIconResources()
{
    // The resources live in a static library: referenced here, so that the linker keeps them.
    Q_INIT_RESOURCE(icons);
}

namespace mx {

namespace {

// Renders the drawing at the requested size and device pixel ratio.
class SvgIconEngine : public QIconEngine {
public:
    explicit SvgIconEngine(const QString& path)
        : m_path(path), m_renderer(std::make_shared<QSvgRenderer>(path))
    {
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override
    {
        if (mode == QIcon::Disabled) {
            painter->save();
            // The save and restore around this keep the lowered opacity from reaching what the
            // caller paints next.
            painter->setOpacity(0.35);
            m_renderer->render(painter, QRectF(rect));
            painter->restore();
            return;
        }
        m_renderer->render(painter, QRectF(rect));
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }

    // `size` is in device pixels already; the caller sets the pixmap's ratio.
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal) override
    {
        QPixmap pixmap(size);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        paint(&p, QRect(QPoint(0, 0), size), mode, state);
        return pixmap;
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }
    // The copy shares the parsed renderer, so copying an icon's engine does not parse the SVG
    // again.
    QIconEngine* clone() const override { return new SvgIconEngine(*this); }
    QString key() const override { return QStringLiteral("mx-svg"); }
    bool isNull() override { return !m_renderer->isValid(); }

private:
    QString m_path;
    std::shared_ptr<QSvgRenderer> m_renderer;
};

QString iconPath(const QString& name)
{
    return QStringLiteral(":/icons/") + name + QStringLiteral(".svg");
}

} // namespace

QIcon ProgramIcon(const QString& name)
{
    static const bool initialised = (initIconResources(), true);
    Q_UNUSED(initialised);
    const QString path = iconPath(name);
    if (name.isEmpty() || !QFile::exists(path))
        return QIcon();
    return QIcon(new SvgIconEngine(path));
}

QPixmap ProgramTitlePicture(const QSize& size, qreal scale)
{
    ProgramIcon(QString()); // the resources are registered
    QSvgRenderer renderer(QStringLiteral(":/pictures/title.svg"));
    QPixmap picture(size * scale);
    picture.fill(Qt::transparent);
    // Set before the painter opens, so that it works in logical units: 400x300 at scale 1.5 gives
    // 600x450 pixels, yet the target rectangle stays 400x300.
    picture.setDevicePixelRatio(scale);
    QPainter p(&picture);
    renderer.render(&p, QRectF(QPointF(0, 0), QSizeF(size)));
    return picture;
}

QStringList ProgramIconNames()
{
    ProgramIcon(QString()); // the resources are registered
    QStringList names;
    // Dropping four characters removes ".svg": "open.svg" yields "open", a name ProgramIcon
    // accepts.
    for (const QString& file :
         QDir(QStringLiteral(":/icons")).entryList({QStringLiteral("*.svg")}, QDir::Files))
        names << file.chopped(4);
    return names;
}

} // namespace mx
