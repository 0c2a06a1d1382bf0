/*
 * Drives a NoticeBar with no window around it and reads back its keys, texts and child widgets.
 * Notices are addressed by a string key: setting a known key replaces its notice, and the bar
 * hides itself once the last one is cleared. Each test builds its own bar, so nothing carries
 * over.
 */
#include "app/ui/notice_bar.h"

#include <QLabel>
#include <QPushButton>
#include <QtTest>

class TestNoticeBar : public QObject {
    Q_OBJECT
private slots:
    void shows_and_replaces_by_key()
    {
        NoticeBar bar;
        QVERIFY(bar.isHidden());
        bar.set_notice("conflict", "uno");
        bar.set_notice("save", "dos", NoticeBar::Kind::error);
        bar.set_notice("conflict", "tres");
        // A replaced notice moves to the end: "conflict" was set first but now follows "save".
        QCOMPARE(bar.keys(), (QStringList{"save", "conflict"}));
        QCOMPARE(bar.notice_text("conflict"), QStringLiteral("tres"));
        QVERIFY(!bar.isHidden());
        bar.clear_notice("save");
        bar.clear_notice("conflict");
        QVERIFY(bar.keys().isEmpty());
        QVERIFY(bar.isHidden());
    }

    void a_button_runs_its_action_and_may_clear_its_notice()
    {
        NoticeBar bar;
        int runs = 0;
        bar.set_notice("moved", "La nota se movió", NoticeBar::Kind::warning,
                       {{"Cerrar", [&] {
                             ++runs;
                             // Clears the notice while its own button is still handling the click.
                             bar.clear_notice("moved");
                         }}});
        QPushButton *button = bar.findChild<QPushButton *>();
        QVERIFY(button);
        QCOMPARE(button->text(), QStringLiteral("Cerrar"));
        button->click();
        QCOMPARE(runs, 1);
        QVERIFY(!bar.has_notice("moved"));
        QVERIFY(bar.isHidden());
    }

    void names_from_the_disk_are_plain_text()
    {
        NoticeBar bar;
        bar.set_notice("k", "<b>nota</b>.md");
        auto *label = bar.findChild<QLabel *>();
        QVERIFY(label);
        QCOMPARE(label->textFormat(), Qt::PlainText);
    }
};

QTEST_MAIN(TestNoticeBar)
#include "test_notice_bar.moc"
