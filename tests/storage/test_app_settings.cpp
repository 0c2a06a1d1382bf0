// The declarations of both settings stores: each key's spelling, default and stored form. Other
// tools and older vaults read these files, so the tests state them independently of the header.
#include "test_support.h"

#include "app/storage/app_settings.h"
#include "app/storage/config_manager.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

using test_support::read_file;
using test_support::write_file;

using AppKey = const AppSetting<QString> *;
using VaultKey = const VaultSetting<QString> *;
// The tables hold pointers to the declarations themselves, so a row tests the very object the
// application uses. Qt Test needs both pointer types registered to keep them in a column.
Q_DECLARE_METATYPE(AppKey)
Q_DECLARE_METATYPE(VaultKey)

class TestAppSettings : public QObject {
    Q_OBJECT

    static QByteArray settings_file()
    {
        // Gives the raw bytes on disk. sync() comes first because QSettings may hold changes in
        // memory, and the file could otherwise be read before they are written.
        QSettings settings;
        settings.sync();
        return read_file(settings.fileName());
    }

private slots:
    // Runs before each test and each data row. Without the clearing, a value written by one row
    // would hide the declared default that the next one expects to read.
    void init()
    {
        QSettings settings;
        settings.clear();
        settings.sync();
    }

    // Names and defaults are spelt out as literals instead of being taken from the declarations.
    // Renaming a key in the header then fails here, rather than silently losing what users have
    // stored.
    void app_keys_have_their_names_and_defaults_data()
    {
        QTest::addColumn<AppKey>("setting");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("fallback");
        QTest::newRow("theme") << &app_settings::theme << "theme" << "Dark";
        QTest::newRow("editor background") << &app_settings::theme_custom_editor_bg << "theme_custom_editor_bg" << "";
        QTest::newRow("sidebar background") << &app_settings::theme_custom_sidebar_bg << "theme_custom_sidebar_bg"
                                            << "";
        QTest::newRow("text colour") << &app_settings::theme_custom_text_color << "theme_custom_text_color" << "";
        QTest::newRow("global background") << &app_settings::theme_custom_global_bg << "theme_custom_global_bg" << "";
        QTest::newRow("last vault") << &app_settings::last_vault_path << "last_vault_path" << "";
        // The one row besides the theme whose default is not empty, so a missing entry reads as
        // "/".
        QTest::newRow("attachment folder") << &app_settings::attachment_folder << "attachment_folder" << "/";
    }

    void app_keys_have_their_names_and_defaults()
    {
        QFETCH(AppKey, setting);
        QFETCH(QString, key);
        QFETCH(QString, fallback);
        QCOMPARE(setting->name(), key);
        // Relies on init() having emptied the store: with nothing saved, the read has to give the
        // declared default.
        QCOMPARE(setting->read(), fallback);

        setting->write("capturas/2024");
        QCOMPARE(setting->read(), QString("capturas/2024"));
        // Stored as text under its own key, where another reader of the file finds it.
        QCOMPARE(QSettings().value(key).typeId(), int(QMetaType::QString));
        // The line break in the searched text pins the end of the value, so quotes or anything
        // else added after it would fail.
        QVERIFY(settings_file().contains((key + "=capturas/2024\n").toUtf8()));

        // A value that another tool wrote reads back through the declaration too.
        QSettings().setValue(key, "Light");
        // The setting was read a moment ago with another value, so a declaration that kept its own
        // copy would fail here.
        QCOMPARE(setting->read(), QString("Light"));
    }

    // The whole file as earlier versions wrote it: text values, the general section, sorted keys.
    void app_settings_file_keeps_its_format()
    {
        // Written in an order other than the sorted one expected below, so the comparison also
        // proves the sorting: theme goes in first and comes out third.
        app_settings::theme.write("Midnight Gold");
        app_settings::attachment_folder.write("/");
        app_settings::theme_custom_editor_bg.write("#1e1e2e");
        app_settings::last_vault_path.write("/home/ana/Notas");
        // The whole file is compared, so a default written for a key that nobody set, such as the
        // sidebar background, would fail as well.
        QCOMPARE(settings_file(), QByteArray("[General]\n"
                                             "attachment_folder=/\n"
                                             "last_vault_path=/home/ana/Notas\n"
                                             "theme=Midnight Gold\n"
                                             "theme_custom_editor_bg=#1e1e2e\n"));
    }

    void app_settings_live_under_the_application_names()
    {
        app_settings::last_vault_path.write("/tmp/v");
        // A default-constructed QSettings takes its location from the organisation and application
        // names, which become the folder and the file name checked below.
        const QString file = QSettings().fileName();
        QVERIFY(file.startsWith(qEnvironmentVariable("HOME")));
        QVERIFY(file.endsWith("TanduApp/Tandu.conf"));
        // Written through at once, before any QSettings of the reader's own is synced.
        QVERIFY(read_file(file).contains("last_vault_path=/tmp/v"));
    }

    // The template serves settings that are not text too: what QSettings makes of a bool or an int
    // on disk, read back in its type, and the declared default when absent.
    void settings_of_other_types()
    {
        // Keys made up for this test. Each default differs from the value written later, so a read
        // that fell back to the default could not pass for a stored one.
        static constexpr AppSetting<bool> flag{"test_flag", true};
        static constexpr AppSetting<int> count{"test_count", 3};
        QCOMPARE(flag.read(), true);
        QCOMPARE(count.read(), 3);
        flag.write(false);
        count.write(12);
        // In the file the value is the text "false". It has to be converted back to a bool, not
        // taken as true for being a non-empty string.
        QCOMPARE(flag.read(), false);
        QCOMPARE(count.read(), 12);
        QVERIFY(settings_file().contains("test_flag=false\n"));
        QVERIFY(settings_file().contains("test_count=12\n"));

        static constexpr VaultSetting<bool> vault_flag{"test_flag", false};
        QTemporaryDir vault;
        ConfigManager config(vault.path());
        // The folder is new and has no config.json, so this is the declared default.
        QCOMPARE(vault_flag.read(config), false);
        vault_flag.write(config, true);
        // In JSON the bool stands without quotes. The exact text also fixes the indent of four
        // spaces and the absence of a final line break.
        QCOMPARE(read_file(config.config_file), QByteArray("{\n    \"test_flag\": true\n}"));
        // A second ConfigManager on the same folder has to read the file, so the value cannot come
        // from the memory of the first one.
        QCOMPARE(vault_flag.read(ConfigManager(vault.path())), true);
    }

    // The theme keys repeat the names of the application store, but these are separate
    // declarations with their own rows, and the last three rows exist only for a vault.
    void vault_keys_have_their_names_and_defaults_data()
    {
        QTest::addColumn<VaultKey>("setting");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("fallback");
        QTest::newRow("theme") << &vault_settings::theme << "theme" << "Dark";
        QTest::newRow("editor background") << &vault_settings::theme_custom_editor_bg << "theme_custom_editor_bg"
                                           << "";
        QTest::newRow("sidebar background") << &vault_settings::theme_custom_sidebar_bg
                                            << "theme_custom_sidebar_bg" << "";
        QTest::newRow("text colour") << &vault_settings::theme_custom_text_color << "theme_custom_text_color" << "";
        QTest::newRow("global background") << &vault_settings::theme_custom_global_bg << "theme_custom_global_bg"
                                           << "";
        QTest::newRow("last note") << &vault_settings::last_opened_note << "last_opened_note" << "";
        QTest::newRow("window geometry") << &vault_settings::window_geometry << "window_geometry" << "";
        QTest::newRow("window state") << &vault_settings::window_state << "window_state" << "";
    }

    void vault_keys_have_their_names_and_defaults()
    {
        QFETCH(VaultKey, setting);
        QFETCH(QString, key);
        QFETCH(QString, fallback);
        QCOMPARE(setting->name(), key);
        QTemporaryDir vault;
        ConfigManager config(vault.path());
        // The default comes from the declaration, not from a file created with defaults, as the
        // next line confirms.
        QCOMPARE(setting->read(config), fallback);
        QVERIFY(!QFileInfo::exists(config.config_file)); // reading never writes

        setting->write(config, QString::fromUtf8("Ideas/café.md"));
        QCOMPARE(read_file(config.config_file),
                 QByteArray("{\n    \"" + key.toUtf8() + "\": \"Ideas/caf\\u00e9.md\"\n}"));
        QCOMPARE(setting->read(ConfigManager(vault.path())), QString::fromUtf8("Ideas/café.md"));
    }

    // The theme dialog's single write of the five theme keys.
    void theme_keys_go_out_in_one_write_in_their_order()
    {
        QTemporaryDir vault;
        // The key already in the file has to survive the write, and to keep its place ahead of the
        // new ones.
        write_file(vault.path(), "config.json", "{\"last_opened_note\": \"a.md\"}");
        ConfigManager config(vault.path());
        const QString values[] = {"Dracula", "#282a36", "", "#f8f8f2", ""};
        QList<std::pair<QString, QVariant>> items;
        // Values are paired with keys by index alone, so this array has to follow the order of
        // theme_keys: "#f8f8f2" at index 3 ends up under the text colour.
        for (int i = 0; i < 5; ++i)
            items.append(vault_settings::theme_keys[i].item(values[i]));
        config.save_config(items);
        // New keys follow in the order given and are not sorted: the text colour stands before the
        // global background. Empty values are written too, so a colour that was reset replaces an
        // older one.
        QCOMPARE(read_file(config.config_file), QByteArray("{\n"
                                                           "    \"last_opened_note\": \"a.md\",\n"
                                                           "    \"theme\": \"Dracula\",\n"
                                                           "    \"theme_custom_editor_bg\": \"#282a36\",\n"
                                                           "    \"theme_custom_sidebar_bg\": \"\",\n"
                                                           "    \"theme_custom_text_color\": \"#f8f8f2\",\n"
                                                           "    \"theme_custom_global_bg\": \"\"\n"
                                                           "}"));
        // The two key lists must agree index by index, or one array of values could not serve both
        // stores.
        for (int i = 0; i < 5; ++i)
            QCOMPARE(app_settings::theme_keys[i].name(), vault_settings::theme_keys[i].name());
    }

    // A hand-edited file may hold any JSON: read() gives text as before, stored() the value as it
    // is, so a colour reader can refuse what is not a string.
    void vault_values_of_another_type_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("type");
        // A null gives empty text when read, and an invalid QVariant, type UnknownType, when taken
        // as stored.
        QTest::newRow("null") << QByteArray("null") << "" << int(QMetaType::UnknownType);
        // read() turns the number into "12", which could pass for a setting typed as text. Only
        // the type from stored() tells them apart.
        QTest::newRow("number") << QByteArray("12") << "12" << int(QMetaType::ULongLong);
        QTest::newRow("true") << QByteArray("true") << "true" << int(QMetaType::Bool);
        QTest::newRow("text") << QByteArray("\"#fff\"") << "#fff" << int(QMetaType::QString);
    }

    void vault_values_of_another_type()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, text);
        QFETCH(int, type);
        QTemporaryDir vault;
        // The fragment is spliced in without added quotes, so the row decides the JSON type. That
        // is why the text row brings its own.
        write_file(vault.path(), "config.json", "{\"theme_custom_text_color\": " + json + "}");
        const ConfigManager config(vault.path());
        QCOMPARE(vault_settings::theme_custom_text_color.read(config), text);
        QCOMPARE(vault_settings::theme_custom_text_color.stored(config).typeId(), type);
    }

    // Each vault's session is its own entry in the application settings: written and read back
    // whole, kept apart from another vault's, and never in the vault's config.json.
    void vault_sessions_are_kept_per_vault()
    {
        QTemporaryDir first, second;
        // Three tabs, one of them with letters outside ASCII in its path, so the round trip covers
        // the encoding as well as the structure.
        const VaultSession one{{{"a.md", false, 12, 3}, {"Sub", true, 0, 0}, {"Sub/ñandú.md", false, 0, 40}}, 2, 260};
        const VaultSession two{{{"x.md", false, 1, 0}}, 0, 0};
        // A vault never saved gives an empty optional, which callers can tell from a saved session
        // without tabs.
        QVERIFY(!app_settings::vault_session.read(first.path()));
        app_settings::vault_session.write(first.path(), one);
        app_settings::vault_session.write(second.path(), two);
        // Read only after the second vault was written, so an entry shared by both would show up
        // here as the wrong session.
        QCOMPARE(app_settings::vault_session.read(first.path()), std::optional<VaultSession>(one));
        QCOMPARE(app_settings::vault_session.read(second.path()), std::optional<VaultSession>(two));
        // The key is derived from the vault's path, which is what keeps two vaults from
        // overwriting each other.
        QVERIFY(app_settings::vault_session.key_for(first.path()) != app_settings::vault_session.key_for(second.path()));
        QVERIFY(settings_file().contains("[vault_sessions]"));
        QVERIFY(!QFileInfo::exists(QDir(first.path()).filePath("config.json")));
        // Written again, an entry is replaced, not added to.
        app_settings::vault_session.write(first.path(), two);
        // The new session has one tab where the old one had three; leftovers of the old entry
        // would break the equality.
        QCOMPARE(app_settings::vault_session.read(first.path()), std::optional<VaultSession>(two));
    }

    // An entry that does not read as a session of this vault (edited by hand, another program's,
    // another vault's under the same key) is no session; numbers out of range are brought in.
    void vault_session_entries_that_do_not_fit_data()
    {
        // $V in a row stands for the path of the temporary vault, which is known only when the
        // test runs. The three numeric columns matter only where read is true.
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("read");
        QTest::addColumn<int>("tabs");
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("cursor");
        QTest::newRow("not JSON") << "{tabs" << false << 0 << 0 << 0;
        QTest::newRow("a list") << "[1, 2]" << false << 0 << 0 << 0;
        // Well-formed, but the path recorded inside is not that of the vault asking, so the entry
        // is refused as a whole.
        QTest::newRow("another vault") << "{\"vault\": \"/elsewhere\", \"tabs\": []}" << false << 0 << 0 << 0;
        // Index 7 with a single tab falls back to 0; the session itself is kept.
        QTest::newRow("current past the end") << "{\"vault\": \"$V\", \"tabs\": [{\"note\": \"a.md\"}], \"current\": 7}"
                                              << true << 1 << 0 << 0;
        QTest::newRow("negative cursor") << "{\"vault\": \"$V\", \"tabs\": [{\"note\": \"a.md\", \"cursor\": -5}]}"
                                         << true << 1 << 0 << 0;
        // The entry without a note is dropped and the other stays, so one tab remains and its
        // cursor of 3 is that of b.md.
        QTest::newRow("a tab without a note") << "{\"vault\": \"$V\", \"tabs\": [{\"cursor\": 3}, {\"note\": \"b.md\", \"cursor\": 3}]}"
                                              << true << 1 << 0 << 3;
    }

    void vault_session_entries_that_do_not_fit()
    {
        QFETCH(QString, text);
        QFETCH(bool, read);
        QFETCH(int, tabs);
        QFETCH(int, current);
        QFETCH(int, cursor);
        QTemporaryDir vault;
        {
            QSettings settings;
            // Goes around write(), which could not produce such entries. key_for() puts the text
            // exactly where read() will look, and the block ends the QSettings object before that
            // happens.
            settings.setValue(app_settings::vault_session.key_for(vault.path()), text.replace("$V", vault.path()));
        }
        const std::optional<VaultSession> session = app_settings::vault_session.read(vault.path());
        QCOMPARE(session.has_value(), read);
        // Rows that expect no session end here; going on would dereference an empty optional.
        if (!session)
            return;
        QCOMPARE(session->tabs.size(), tabs);
        QCOMPARE(session->current, current);
        // first() needs a list that is not empty. The size check above ensures it, as each row
        // that gets this far expects one tab.
        QCOMPARE(session->tabs.first().cursor, cursor);
    }

    void text_size_is_an_application_setting()
    {
        // init() has emptied the store, so 14 is the declared default and not a saved size.
        QCOMPARE(app_settings::text_font_size.read(), 14);
        app_settings::text_font_size.write(18);
        // Stored as a bare number under its own key; the line break in the search keeps a longer
        // value such as 180 from matching.
        QVERIFY(settings_file().contains("text_font_size=18\n"));
    }
};

TANDU_TEST_MAIN(TestAppSettings)
#include "test_app_settings.moc"
