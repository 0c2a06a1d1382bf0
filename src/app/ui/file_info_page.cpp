/*
 * Shows either an image or a message page for one file, with its name, its size and a button that
 * opens it elsewhere. show_image puts up a loading text and set_image later fills in the picture
 * or turns to an error heading, so show_image has to come first; show_not_a_note needs no second
 * step. The methods share _path, which the button uses, and _image, which is null unless a picture
 * is on screen.
 */
#include "app/ui/file_info_page.h"

#include "app/utils/diagnostics.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QPixmap>
#include <QPushButton>
#include <QResizeEvent>
#include <QUrl>
#include <QVBoxLayout>

FileInfoPage::FileInfoPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FileInfoPage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(30, 30, 30, 30);
    layout->setSpacing(12);
    layout->addStretch(1);

    image_label = new QLabel(this);
    image_label->setAlignment(Qt::AlignCenter);
    image_label->setMinimumSize(1, 1); // the pixmap is scaled to the page, never the page to the pixmap
    layout->addWidget(image_label, 0, Qt::AlignHCenter);

    // File names come from the disk: never read them as markup.
    heading_label = new QLabel(this);
    heading_label->setTextFormat(Qt::PlainText);
    heading_label->setAlignment(Qt::AlignCenter);
    QFont heading_font = heading_label->font();
    heading_font.setPointSize(heading_font.pointSize() + 6);
    heading_font.setBold(true);
    heading_label->setFont(heading_font);
    layout->addWidget(heading_label);

    details_label = new QLabel(this);
    details_label->setTextFormat(Qt::PlainText);
    details_label->setAlignment(Qt::AlignCenter);
    details_label->setWordWrap(true);
    details_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(details_label);

    open_button = new QPushButton(QStringLiteral("Abrir con…"), this);
    open_button->setCursor(Qt::PointingHandCursor);
    open_button->setAutoDefault(false);
    connect(open_button, &QPushButton::clicked, this, &FileInfoPage::open_with_default_application);
    layout->addWidget(open_button, 0, Qt::AlignHCenter);
    layout->addStretch(2);
}

QString FileInfoPage::size_text(qint64 size)
{
    // The traditional format counts in steps of 1024, so 1536 bytes gives 1,5 kilobytes.
    return QLocale(QLocale::Spanish, QLocale::Spain).formattedDataSize(size, 1, QLocale::DataSizeTraditionalFormat);
}

void FileInfoPage::show_image(const QString &abs_path, qint64 size)
{
    _path = abs_path;
    // Dropping the old image keeps a resize during loading from drawing it over the loading text.
    _image = QImage();
    image_label->clear();
    image_label->setText(QStringLiteral("Cargando imagen…"));
    image_label->show();
    heading_label->hide();
    // Both values go in through one arg call, so a file name that contains %2 is kept as it is and
    // not filled with the size.
    details_label->setText(QStringLiteral("%1 · %2").arg(QFileInfo(abs_path).fileName(), size_text(size)));
}

void FileInfoPage::set_image(const QImage &image)
{
    _image = image;
    if (image.isNull()) {
        image_label->hide();
        heading_label->setText(QStringLiteral("No se puede mostrar la imagen"));
        heading_label->show();
        return;
    }
    _show_scaled_image();
}

void FileInfoPage::show_not_a_note(const QString &abs_path, qint64 size, const QString &reason)
{
    _path = abs_path;
    _image = QImage();
    image_label->clear();
    image_label->hide();
    heading_label->setText(QStringLiteral("No es una nota"));
    heading_label->show();
    details_label->setText(QStringLiteral("%1 · %2\n%3").arg(QFileInfo(abs_path).fileName(), size_text(size), reason));
}

void FileInfoPage::open_with_default_application()
{
    if (_path.isEmpty())
        return;
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(_path)))
        diag(QStringLiteral("Error opening %1 with the default application").arg(_path));
}

void FileInfoPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A null image means the loading text or a heading page is up; drawing then would wipe the
    // text or bring the hidden label back.
    if (!_image.isNull())
        _show_scaled_image();
}

void FileInfoPage::_show_scaled_image()
{
    // Fits the room left beside the caption and the button, and is never enlarged.
    const QMargins margins = layout()->contentsMargins();
    const int room_w = std::max(1, width() - margins.left() - margins.right());
    // The 3 * 12 repeats the layout spacing of 12 and must change with it. On a page of 860 x 660
    // with a caption 20 high and a button 30 high, reserved is 86 and the room 800 x 514, so an
    // image of 1600 x 1028 is shown at half size.
    const int reserved = details_label->sizeHint().height() + open_button->sizeHint().height() + 3 * 12;
    const int room_h = std::max(1, height() - margins.top() - margins.bottom() - reserved);
    // Scaling starts from the full image, not from the last pixmap, so enlarging the window brings
    // detail back.
    QImage shown = _image;
    if (shown.width() > room_w || shown.height() > room_h)
        shown = shown.scaled(room_w, room_h, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    image_label->setPixmap(QPixmap::fromImage(shown));
    image_label->show();
}
