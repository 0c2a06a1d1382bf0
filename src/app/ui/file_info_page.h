#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;

// What a tab shows instead of the text editor for a file that is no note to edit: an image chosen
// in the tree, scaled to fit, or the page "No es una nota" (binary data, another kind of file, a note
// too large to open) with the file's size. Either way "Abrir con…" opens the file with the desktop's
// default application. Nothing here reads the file: the image arrives decoded and size-limited from
// the image loader.
class FileInfoPage : public QWidget {
    Q_OBJECT
public:
    explicit FileInfoPage(QWidget *parent = nullptr);

    // An image whose decoding has started; set_image shows it when it arrives.
    void show_image(const QString &abs_path, qint64 size);
    // The decoded image (null when it could not be decoded or is too large to load).
    void set_image(const QImage &image);
    // The page for a file that is no note, with the reason in one sentence.
    void show_not_a_note(const QString &abs_path, qint64 size, const QString &reason);

    // Opens the file shown with the desktop's default application.
    void open_with_default_application();

    QString file_path() const { return _path; }
    bool showing_image() const { return !_image.isNull(); }

    // "2,0 GB", "512 bytes": the size as the page writes it.
    static QString size_text(qint64 size);

    QLabel *image_label = nullptr;
    QLabel *heading_label = nullptr;
    QLabel *details_label = nullptr;
    QPushButton *open_button = nullptr;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void _show_scaled_image();

    QString _path;
    QImage _image;
};
