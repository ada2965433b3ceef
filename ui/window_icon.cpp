#include "ui/window_icon.h"

#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QString>
#include <QStyle>
#include <QStyleOption>

namespace decayfit {

namespace {

// The sizes the package installs; the same pictures as the theme's.
constexpr int embeddedSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

QString embeddedFile(int size)
{
    return QStringLiteral(":/icons/decayfit-%1.png").arg(size);
}

// The pictures built into the program, each read when a size is asked for
// and not kept. Qt's own engine (QIcon::addFile) reads all eight at once and
// keeps them, 0.4 MB for as long as the window is open, while the window
// system takes them once (X11 every size, as each window is made). Sizes
// are chosen and scaled as Qt's engine does for sizes added as files.
class EmbeddedIconEngine final : public QIconEngine {
public:
    EmbeddedIconEngine()
    {
        // A build without the packaging's icons has none (a null icon).
        for (const int size : embeddedSizes)
            if (QFile::exists(embeddedFile(size)))
                sizes_.append(QSize(size, size));
    }

    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return mode == QIcon::Normal && state == QIcon::Off ? sizes_ : QList<QSize>();
    }

    bool isNull() override { return sizes_.isEmpty(); }

    QSize actualSize(const QSize& size, QIcon::Mode /*mode*/, QIcon::State /*state*/) override
    {
        if (sizes_.isEmpty())
            return {};
        QSize actual = nearestSize(size);
        if (actual.width() > size.width() || actual.height() > size.height())
            actual.scale(size, Qt::KeepAspectRatio);
        return actual;
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        if (sizes_.isEmpty() || size.isEmpty())
            return {};
        // Through an image: a pixmap read from a file stays in QPixmapCache.
        QPixmap picture = QPixmap::fromImage(QImage(embeddedFile(nearestSize(size).width())));
        const QSize actual = actualSize(size, mode, state);
        if (!picture.isNull() && picture.size() != actual)
            picture = picture.scaled(actual, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        if (mode == QIcon::Normal || picture.isNull())
            return picture;
        // Disabled, active and selected as the style draws them.
        QStyleOption option;
        option.palette = QGuiApplication::palette();
        const QPixmap generated =
            QApplication::style()->generatedIconPixmap(mode, picture, &option);
        return generated.isNull() ? picture : generated;
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        painter->drawPixmap(rect, pixmap(rect.size() * qGuiApp->devicePixelRatio(), mode, state));
    }

    QIconEngine* clone() const override { return new EmbeddedIconEngine(*this); }

    QString key() const override { return QStringLiteral("decayfit-embedded"); }

private:
    // The smallest that covers the size asked for, else the largest.
    QSize nearestSize(const QSize& size) const
    {
        const qint64 asked = qint64(size.width()) * size.height();
        for (const QSize& candidate : sizes_)
            if (qint64(candidate.width()) * candidate.height() >= asked)
                return candidate;
        return sizes_.back();
    }

    QList<QSize> sizes_;
};

}  // namespace

QIcon windowIcon()
{
    return QIcon::fromTheme(QStringLiteral("decayfit"), QIcon(new EmbeddedIconEngine));
}

}  // namespace decayfit
