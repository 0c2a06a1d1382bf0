#pragma once

// A small vault in a temporary folder with its file store, for the editor area and tab tests.

#include "app/storage/file_manager.h"
#include "app/ui/editor_area.h"
#include "app/ui/notice_bar.h"
#include "app/ui/dialogs/modern_dialog.h"
#include "test_support.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTemporaryDir>
#include <memory>

namespace editor_vault {

struct Vault {
    QTemporaryDir dir;
    std::unique_ptr<FileManager> fm;

    Vault() : fm(std::make_unique<FileManager>(dir.path())) {}
    QString path(const QString &id) const { return dir.filePath(id); }
    void write(const QString &id, const QByteArray &bytes) const { test_support::write_file(dir.path(), id, bytes); }
    QByteArray read(const QString &id) const { return test_support::read_file(path(id)); }
    bool exists(const QString &id) const { return QFileInfo::exists(path(id)); }

    // Sets the file's modification time far back, so any later write shows in its time stamp.
    void age(const QString &id) const
    {
        QFile f(path(id));
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.setFileTime(QDateTime(QDate(2020, 1, 1), QTime(0, 0)), QFileDevice::FileModificationTime));
    }
    bool aged(const QString &id) const
    {
        return QFileInfo(path(id)).lastModified() == QDateTime(QDate(2020, 1, 1), QTime(0, 0));
    }
};

// Answers every modern dialog while it lives (alerts are closed at once) and records them.
struct DialogRecorder {
    DialogRecorder()
    {
        ModernDialog::set_test_responder([](const DialogRequest &) { return DialogAnswer::accept(); });
    }
    ~DialogRecorder() { ModernDialog::set_test_responder({}); }
    QStringList messages() const
    {
        QStringList result;
        for (const DialogRequest &r : ModernDialog::test_shown())
            result << r.message;
        return result;
    }
};

// A button of one of the area's notices, by its text.
inline QPushButton *notice_button(EditorArea &area, const QString &text)
{
    for (QPushButton *button : area.notice_bar->findChildren<QPushButton *>())
        if (button->text() == text && button->isVisibleTo(area.notice_bar))
            return button;
    qFatal("no notice button %s", qPrintable(text));
}

} // namespace editor_vault
