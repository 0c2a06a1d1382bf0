#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <utility>
#include <vector>

class QVBoxLayout;

// The bar above a note's editor for what the user must not miss and a status message would hide:
// a conflict with the file on disk, a note moved away, a save that keeps failing. Each notice has a
// key; setting a key again replaces its notice, so one cause never shows twice. Notices stay until
// cleared: a button's action decides whether its notice goes.
class NoticeBar : public QWidget {
    Q_OBJECT
public:
    enum class Kind { info, warning, error };
    using Action = std::function<void()>;
    using Button = std::pair<QString, Action>;

    explicit NoticeBar(QWidget *parent = nullptr);

    void set_notice(const QString &key, const QString &text, Kind kind = Kind::warning,
                    const std::vector<Button> &buttons = {});
    void clear_notice(const QString &key);
    void clear_all();

    bool has_notice(const QString &key) const;
    // The text of a notice, empty when the key has none.
    QString notice_text(const QString &key) const;
    // The keys shown, top to bottom.
    QStringList keys() const;

signals:
    void notices_changed();

protected:
    void changeEvent(QEvent *event) override;

private:
    struct Row {
        QString key;
        Kind kind;
        QWidget *widget;
        QString text;
    };
    void _restyle(Row &row);

    QVBoxLayout *_layout;
    std::vector<Row> _rows;
};
