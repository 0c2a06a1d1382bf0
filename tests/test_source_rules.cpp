// Rules the sources keep, checked on the source tree itself so that no new file slips past them:
// - every colour comes from the themes' data in src/app/themes (theme_colors.h, fixed_colors.h and the
//   themes), so a look is changed in one place and every theme can draw a surface its own way;
// - every setting is read and written through the declarations of app_settings.h, where each key's
//   spelling and default are written once.
#include "source_rules.h"
#include "test_support.h"

using namespace source_rules;

// Tries three text checks, colour_literals, without_comments and settings_access, on short samples
// and then lets two of them loose on the source tree through scan. A slot ending in _data fills a
// table, and the slot of the same name without that ending runs once per row. The samples carry
// the weight: a check that found nothing anywhere would still pass the tree tests, and only the
// rows that expect a finding would show it. A changed check therefore needs rows both for what it
// must report and for what it must leave alone.
class TestSourceRules : public QObject {
    Q_OBJECT
private slots:
    void finds_colour_literals_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QStringList>("found");
        QTest::newRow("hex in a stylesheet") << "QStringLiteral(\"color: #3b82f6;\")" << QStringList{"#3b82f6"};
        QTest::newRow("short hex") << "\"background-color: #888;\"" << QStringList{"#888"};
        QTest::newRow("hex with alpha") << "QColor(u\"#64000000\"_s)" << QStringList{"#64000000"};
        QTest::newRow("raw stylesheet line") << "    border: 1px solid #313244;" << QStringList{"#313244"};
        // The expected match ends at the first digit after the bracket, so 239 shows up as 2; the
        // QColor row below stops the same way.
        QTest::newRow("rgba") << "\"background: rgba(239, 68, 68, 0.2);\"" << QStringList{"rgba(2"};
        QTest::newRow("numbers") << "shadow->setColor(QColor(0, 0, 0, 80));" << QStringList{"QColor(0"};
        QTest::newRow("global colour") << "_pick(c, b, t, Qt::white);" << QStringList{"Qt::white"};
        // The whole literal is a colour name here, so the finding includes its quotes; in the next
        // two rows the name stands inside a longer text and is found alone.
        QTest::newRow("named colour literal") << "QColor(QStringLiteral(\"gray\"))" << QStringList{"\"gray\""};
        QTest::newRow("named colour in a property") << "\"QLabel { color: white; }\"" << QStringList{"white"};
        QTest::newRow("named colour in an inline style") << "\"<p style='color: gray;'>\""
                                                         << QStringList{"gray"};
        QTest::newRow("word colour") << "\"<w:color w:val=\\\"2563EB\\\"/>\""
                                     << QStringList{"w:color w:val=\\\"2563EB\\\""};
        QTest::newRow("word fill") << "w:fill=\\\"F4F4F5\\\"" << QStringList{"w:fill=\\\"F4F4F5\\\""};
        QTest::newRow("bare word colour")
            << "w.writeAttribute(QStringLiteral(\"w:color\"), QStringLiteral(\"A1A1AA\"));"
            << QStringList{"\"A1A1AA\""};
        // Each letter of facade is also a hex digit, so counting six of them is not enough to call
        // a text a colour.
        QTest::newRow("six letters") << "QStringLiteral(\"facade\")" << QStringList{};
        QTest::newRow("include") << "#include \"app/ui/notice_bar.h\"" << QStringList{};
        QTest::newRow("object name selector") << "\"QLabel#Title { font-size: 24px; }\"" << QStringList{};
        QTest::newRow("id selector") << "\"#NoticeRow QLabel { color: %4; }\"" << QStringList{};
        QTest::newRow("character reference") << "\"&#160;&#x2014;\"" << QStringList{};
        QTest::newRow("heading hashes") << "text.startsWith(\"###\")" << QStringList{};
        QTest::newRow("colour from data") << "QColor(colors.fence)" << QStringList{};
        QTest::newRow("transparent") << "hidden.setForeground(QColor(Qt::transparent)); \"background: transparent;\""
                                     << QStringList{};
        // This text and the next hold an English colour name, red and Gold, as one word of a
        // longer literal, and neither may be reported.
        QTest::newRow("Spanish word") << "QStringLiteral(\"Error de red: %1\")" << QStringList{};
        QTest::newRow("theme name") << "QStringLiteral(\"Midnight Gold\")" << QStringList{};
        QTest::newRow("slot") << "\"QDialog { background-color: {background}; color: {text}; }\"" << QStringList{};
    }
    void finds_colour_literals()
    {
        QFETCH(QString, code);
        QFETCH(QStringList, found);
        QCOMPARE(colour_literals(code), found);
    }

    // A comment is blanked, not cut out: its characters become spaces and its line breaks stay, so
    // the code behind it keeps its line and column.
    void comments_are_not_code_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("code");
        QTest::newRow("line comment") << "a(); // grey #52525b" << "a();                ";
        QTest::newRow("block comment") << "a /* #fff\n */ b" << "a        \n    b";
        QTest::newRow("string keeps its slashes") << "u(\"http://x\"); // y" << "u(\"http://x\");     ";
        QTest::newRow("comment marker in a string") << "\"/* #fff */\"" << "\"/* #fff */\"";
        QTest::newRow("raw string") << "R\"(// #fff\n)\" // z" << "R\"(// #fff\n)\"     ";
        // The backslash keeps the string open, so the slashes right after it are still text and
        // only those behind the closing quote start a comment.
        QTest::newRow("escaped quote") << "\"a\\\"//b\" // c" << "\"a\\\"//b\"     ";
    }
    void comments_are_not_code()
    {
        QFETCH(QString, text);
        QFETCH(QString, code);
        QCOMPARE(without_comments(text), code);
    }

    void colours_come_from_the_themes()
    {
        const QStringList findings =
            scan(QStringLiteral(TANDU_SOURCE_DIR), &colour_literals, {QStringLiteral("app/themes/")});
        QVERIFY2(findings.isEmpty(), qPrintable(QStringLiteral("colour literals outside src/app/themes (move them "
                                                               "into the theme data):\n")
                                                + findings.join('\n')));
    }

    void finds_settings_access_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("found");
        QTest::newRow("own QSettings") << "QSettings().value(\"theme\", \"Dark\")" << 1;
        QTest::newRow("include") << "#include <QSettings>" << 1;
        QTest::newRow("spelt config key") << "config_manager->get(QStringLiteral(\"theme\"), \"Dark\")" << 1;
        QTest::newRow("spelt config write") << "config.save_config(\"last_opened_note\", id)" << 1;
        QTest::newRow("declared read") << "vault_settings::theme.read(*config_manager)" << 0;
        QTest::newRow("declared write") << "app_settings::attachment_folder.write(value)" << 0;
        QTest::newRow("json value") << "value.get<std::string>()" << 0;
    }
    void finds_settings_access()
    {
        QFETCH(QString, code);
        QFETCH(int, found);
        QCOMPARE(settings_access(code).size(), found);
    }

    void settings_go_through_their_declarations()
    {
        // The dot at the end leaves the extension open, so app_settings.h and a source file of
        // that name both fit the entry.
        const QStringList findings =
            scan(QStringLiteral(TANDU_SOURCE_DIR), &settings_access, {QStringLiteral("app/storage/app_settings.")});
        QVERIFY2(findings.isEmpty(), qPrintable(QStringLiteral("settings read or written past app_settings.h "
                                                               "(declare the key there):\n")
                                                + findings.join('\n')));
    }
};

// The moc output is included after the class because a Q_OBJECT class defined in a .cpp file is
// visible to no other source; without it the meta-object would be missing at link time.
TANDU_TEST_MAIN(TestSourceRules)
#include "test_source_rules.moc"
