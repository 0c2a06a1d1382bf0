// The status bar's offer to take a deletion back: it lasts its while, works once, and a later
// offer replaces an earlier one.
#include "app/ui/undo_offer.h"
#include "test_support.h"

#include <QPushButton>

class TestUndoOffer : public QObject {
    Q_OBJECT
private slots:
    void lasts_ten_seconds_by_default() { QCOMPARE(UndoOffer::default_timeout_ms, 10000); }

    void goes_when_its_time_is_up()
    {
        UndoOffer offer;
        int undone = 0;
        offer.offer("«a» se movió a la papelera.", [&] { ++undone; }, 30);
        QVERIFY(offer.is_offered());
        QVERIFY(!offer.isHidden());
        QTRY_VERIFY(offer.isHidden());
        QVERIFY(!offer.is_offered());
        offer.button->click(); // a click that arrives late does nothing
        QCOMPARE(undone, 0);
    }

    void the_button_undoes_once()
    {
        UndoOffer offer;
        int undone = 0;
        offer.offer("x", [&] { ++undone; });
        offer.button->click();
        offer.button->click();
        QCOMPARE(undone, 1);
        QVERIFY(offer.isHidden());
        QCOMPARE(offer.button->text(), QString("Deshacer"));
    }

    void a_later_offer_replaces_an_earlier_one()
    {
        UndoOffer offer;
        QStringList undone;
        offer.offer("primera", [&] { undone << "primera"; });
        offer.offer("segunda", [&] { undone << "segunda"; });
        QCOMPARE(offer.text(), QString("segunda"));
        offer.button->click();
        QCOMPARE(undone, QStringList{"segunda"});
    }
};

TANDU_TEST_MAIN(TestUndoOffer)
#include "test_undo_offer.moc"
