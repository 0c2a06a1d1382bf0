/*
 * Exercises ConfigManager against real config.json files in temporary folders, checking the exact
 * bytes written, the values read back and the diagnostic lines printed. Most tests plant a file or
 * start with none, build an instance, which loads the file into a cache, then call get or
 * save_config and look at the disk again, often through a second instance that sees just what was
 * saved. Since loading happens at construction, a planted file has to exist before the instance
 * does. Tests that check messages clear the DiagCapture between loading and saving when the two
 * kinds of message are to be told apart.
 */
#include "test_support.h"
#include "tmpfs_mount.h"
#include "vault_fixture.h"

#include "app/storage/config_manager.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

using test_support::DiagCapture;
using test_support::read_file;
using test_support::write_file;

using Items = QList<std::pair<QString, QVariant>>;

class TestConfigManager : public QObject {
    Q_OBJECT

    QString config_of(const QTemporaryDir &dir) const { return QDir(dir.path()).filePath("config.json"); }

private slots:
    void missing_file_reads_defaults_and_first_save_creates_it()
    {
        QTemporaryDir vault;
        ConfigManager config(vault.path());
        QCOMPARE(config.config_file, QDir(vault.path()).filePath("config.json"));
        QCOMPARE(config.vault_root, vault.path());
        QCOMPARE(config.get("theme", "Dark").toString(), QString("Dark"));
        // Without a default argument an absent key gives an invalid QVariant, which callers can
        // tell apart from a stored null or empty string.
        QVERIFY(!config.get("theme").isValid());
        // Construction and get leave no file behind; the first save creates it.
        QVERIFY(!QFileInfo::exists(config.config_file));

        config.save_config("theme", "Dracula");
        QCOMPARE(read_file(config.config_file), QByteArray("{\n    \"theme\": \"Dracula\"\n}"));
        // With no arguments the cache is written as it stands, so the bytes stay the same.
        config.save_config();
        QCOMPARE(read_file(config.config_file), QByteArray("{\n    \"theme\": \"Dracula\"\n}"));
    }

    void empty_cache_writes_an_empty_object()
    {
        QTemporaryDir vault;
        // Nothing was loaded or set, so the cache is empty; the result must still be a JSON
        // object, not null or an empty file, because an empty file counts as unreadable on the
        // next load.
        ConfigManager(vault.path()).save_config();
        QCOMPARE(read_file(config_of(vault)), QByteArray("{}"));
    }

    // The file must come out byte for byte as other tools and older versions wrote it.
    void writes_golden_bytes()
    {
        QTemporaryDir vault;
        ConfigManager config(vault.path());
        // The items cover each kind of value the writer has to render: strings with non-ASCII
        // text, quotes, a backslash and a tab, an invalid QVariant, an integer, a double, a bool,
        // a list and an empty string.
        config.save_config(Items{{"theme", "Midnight Gold"},
                                 {"last_opened_note", QString::fromUtf8("Ideas/café.md")},
                                 {"emoji", QString::fromUtf8("\xF0\x9F\x98\x80 \"x\"\\\t")},
                                 {"missing", QVariant()},
                                 {"count", 3},
                                 {"ratio", 1.5},
                                 {"flag", true},
                                 {"list", QVariantList{1, "a"}},
                                 {"empty", QString("")}});
        const QByteArray expected = "{\n"
                                    "    \"theme\": \"Midnight Gold\",\n"
                                    "    \"last_opened_note\": \"Ideas/caf\\u00e9.md\",\n"
                                    "    \"emoji\": \"\\ud83d\\ude00 \\\"x\\\"\\\\\\t\",\n"
                                    "    \"missing\": null,\n"
                                    "    \"count\": 3,\n"
                                    "    \"ratio\": 1.5,\n"
                                    "    \"flag\": true,\n"
                                    "    \"list\": [\n"
                                    "        1,\n"
                                    "        \"a\"\n"
                                    "    ],\n"
                                    "    \"empty\": \"\"\n"
                                    "}";
        QCOMPARE(read_file(config.config_file), expected);

        // And it reads back to the same values.
        ConfigManager again(vault.path());
        QCOMPARE(again.get("last_opened_note").toString(), QString::fromUtf8("Ideas/caf\xC3\xA9.md"));
        QCOMPARE(again.get("emoji").toString(), QString::fromUtf8("\xF0\x9F\x98\x80 \"x\"\\\t"));
        // A stored null counts as present, so the default is not used.
        QVERIFY(again.get("missing", "default").isNull());
        QCOMPARE(again.get("count").toInt(), 3);
        QCOMPARE(again.get("ratio").toDouble(), 1.5);
        QCOMPARE(again.get("flag").toBool(), true);
        QCOMPARE(again.get("list").toList(), (QVariantList{1, "a"}));
        // The default "x" shows that the stored empty string comes back, not the fallback for an
        // absent key.
        QCOMPARE(again.get("empty", "x").toString(), QString());
    }

    void key_without_value_is_written_as_null()
    {
        QTemporaryDir vault;
        ConfigManager config(vault.path());
        // The one-argument form stores null under the key; it neither removes the key nor leaves
        // it unchanged.
        config.save_config("theme");
        QCOMPARE(read_file(config.config_file), QByteArray("{\n    \"theme\": null\n}"));
        QVERIFY(config.get("theme", "Dark").isNull());
    }

    void keeps_file_order_then_new_keys_in_order_of_first_setting()
    {
        QTemporaryDir vault;
        // The keys are deliberately out of alphabetical order, so a writer that sorted them would
        // fail here.
        write_file(vault.path(), "config.json", "{\"zeta\": 1, \"alpha\": {\"b\": 2}, \"mid\": \"x\"}");
        ConfigManager config(vault.path());
        config.save_config("new_b", "1");
        // Overwriting keeps a key's place even when the type changes: alpha stays second although
        // an object gives way to a string. In the same way new_b, set again in the next call,
        // stays ahead of new_a because it was set first.
        config.save_config("alpha", "changed");
        config.save_config(Items{{"new_a", "2"}, {"new_b", "3"}});
        QCOMPARE(read_file(config.config_file), QByteArray("{\n"
                                                           "    \"zeta\": 1,\n"
                                                           "    \"alpha\": \"changed\",\n"
                                                           "    \"mid\": \"x\",\n"
                                                           "    \"new_b\": \"3\",\n"
                                                           "    \"new_a\": \"2\"\n"
                                                           "}"));
    }

    void window_state_is_lower_case_hex()
    {
        QTemporaryDir vault;
        ConfigManager config(vault.path());
        // One call stores both byte arrays, geometry first. The two bytes 0x01 0xab become the
        // text "01ab", keeping the leading zero.
        config.set_window_state(QByteArray::fromHex("01ab"), QByteArray::fromHex("ff00"));
        QCOMPARE(read_file(config.config_file),
                 QByteArray("{\n    \"window_geometry\": \"01ab\",\n    \"window_state\": \"ff00\"\n}"));
        QCOMPARE(config.get_window_geometry(), QByteArray::fromHex("01ab"));
        // A new instance has to decode the hex from the file, whereas the check before it may be
        // answered from the cache.
        QCOMPARE(ConfigManager(vault.path()).get_window_state(), QByteArray::fromHex("ff00"));

        // An empty string and a null both decode to an empty byte array, so callers need just one
        // check for "nothing stored".
        config.save_config("window_geometry", "");
        QCOMPARE(config.get_window_geometry(), QByteArray());
        config.save_config("window_state");
        QCOMPARE(config.get_window_state(), QByteArray());
    }

    void get_never_touches_the_disk()
    {
        QTemporaryDir vault;
        write_file(vault.path(), "config.json", "{\"theme\": \"Light\"}");
        ConfigManager config(vault.path());
        // The file changes behind the instance's back; get still answers with the value loaded at
        // construction.
        write_file(vault.path(), "config.json", "{\"theme\": \"Dracula\"}");
        QCOMPARE(config.get("theme").toString(), QString("Light"));
    }

    // Every instance writes its whole cache, so the last one to save wins.
    void last_saver_writes_its_whole_view()
    {
        QTemporaryDir vault;
        ConfigManager window_config(vault.path());
        window_config.save_config("last_opened_note", "a.md");
        // This instance loads a.md and then saves b.md, but window_config still holds a.md in its
        // own cache.
        ConfigManager editor_config(vault.path());
        editor_config.save_config("last_opened_note", "b.md");
        QCOMPARE(ConfigManager(vault.path()).get("last_opened_note").toString(), QString("b.md"));
        // Saving just the theme also writes back the stale a.md, which undoes the other instance's
        // b.md. Code that keeps several instances alive has to reckon with this.
        window_config.save_config("theme", "Light");
        const ConfigManager reread(vault.path());
        QCOMPARE(reread.get("last_opened_note").toString(), QString("a.md"));
        QCOMPARE(reread.get("theme").toString(), QString("Light"));
    }

    void unparsable_file_is_kept_before_the_first_write_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("invalid json") << QByteArray("{\"theme\": \"Dark\",");
        // Valid JSON is not enough: the top level has to be an object.
        QTest::newRow("not an object") << QByteArray("[1, 2]");
        QTest::newRow("a bare string") << QByteArray("\"Dark\"");
        // The bytes 0xff and 0xfe cannot occur in UTF-8, so the text is rejected although its JSON
        // structure is complete.
        QTest::newRow("invalid utf-8") << QByteArray("{\"theme\": \"\xff\xfe\"}");
        // An empty file is treated as damaged, unlike a missing one, which loads as defaults with
        // nothing to keep.
        QTest::newRow("empty file") << QByteArray();
    }

    void unparsable_file_is_kept_before_the_first_write()
    {
        QFETCH(QByteArray, bytes);
        QTemporaryDir vault;
        write_file(vault.path(), "config.json", bytes);
        DiagCapture capture;
        ConfigManager config(vault.path());
        // value(0) yields an empty string when nothing was captured, so a missing message fails
        // the check instead of indexing out of range.
        QVERIFY(capture.lines().value(0).startsWith("Error loading config: "));
        QVERIFY(!config.get("theme").isValid());
        QCOMPARE(read_file(config.config_file), bytes); // loading alone changes nothing

        capture.clear();
        // The first save does the moving aside: the old bytes go to .bak, one warning names that
        // path, and the new file holds just what was set since loading, as nothing could be taken
        // from the old one.
        config.save_config("theme", "Light");
        const QString bak = config.config_file + ".bak";
        QCOMPARE(read_file(bak), bytes);
        QCOMPARE(capture.lines(),
                 QStringList{"WARNING: config.json could not be read; the old file is kept as " + bak + "."});
        QCOMPARE(read_file(config.config_file), QByteArray("{\n    \"theme\": \"Light\"\n}"));

        // Only the damaged file is moved aside, once.
        capture.clear();
        config.save_config("theme", "Dark");
        QCOMPARE(read_file(bak), bytes);
        QVERIFY(capture.lines().isEmpty());
    }

    void hostile_files_are_unreadable_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reason");
        // Wraps the nesting in an object that also has a readable theme, so the later check that
        // theme is absent proves the whole file was refused and not partly read. The outer object
        // counts as one level of its own.
        const auto nested = [](int depth, const QByteArray &open, const QByteArray &close) {
            return "{\"theme\": \"Dracula\", \"x\": " + open.repeated(depth) + close.repeated(depth) + "}";
        };
        const QString too_deep = "nested deeper than 32 levels";
        QTest::newRow("100,000 nested arrays") << nested(100000, "[", "]") << too_deep;
        // Repeating the opening part leaves the innermost object as {"a":}, which is not valid
        // JSON. The replace turns that one spot into {}, so depth is the only thing wrong. At 6
        // bytes per level the text is about 600,000 bytes, below the size limit, so the size check
        // cannot answer first.
        QTest::newRow("100,000 nested objects") << nested(100000, "{\"a\":", "}").replace("{\"a\":}", "{}") << too_deep;
        QTest::newRow("20,000 nested arrays") << nested(20000, "[", "]") << too_deep;
        // 32 arrays inside the outer object make 33 levels, one over the limit; the "32 levels"
        // row further down is the matching case that is accepted.
        QTest::newRow("one level too deep") << nested(32, "[", "]") << too_deep;
        // The padding alone is 1,048,576 bytes and the text around it adds 31, so the message has
        // to report 1048607 bytes.
        const QByteArray big = "{\"theme\": \"Dracula\", \"pad\": \"" + QByteArray(1 << 20, 'x') + "\"}";
        QTest::newRow("over 1 MiB") << big << QString("larger than 1 MiB (%1 bytes)").arg(big.size());
        // No bracket is ever closed, yet the expected reason is depth and not a syntax error, so
        // the limit has to take effect before the parser reaches the end of the text.
        QTest::newRow("unterminated deep nesting") << QByteArray("[").repeated(50000) << too_deep;
    }

    void hostile_files_are_unreadable()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        QTemporaryDir vault;
        write_file(vault.path(), "config.json", bytes);
        DiagCapture capture;
        ConfigManager config(vault.path());
        // Comparing the whole list also proves that loading prints exactly one line.
        QCOMPARE(capture.lines(), QStringList{"Error loading config: " + reason});
        QVERIFY(!config.get("theme").isValid()); // defaults
        QCOMPARE(read_file(config.config_file), bytes);

        capture.clear();
        // Refused files follow the same path as broken JSON: they are kept as .bak, and none of
        // their values, such as the readable theme, is carried over.
        config.save_config("last_opened_note", "n.md");
        QCOMPARE(capture.lines(), QStringList{"WARNING: config.json could not be read; the old file is kept as "
                                              + config.config_file + ".bak."});
        QCOMPARE(read_file(config.config_file + ".bak"), bytes);
        QCOMPARE(read_file(config.config_file), QByteArray("{\n    \"last_opened_note\": \"n.md\"\n}"));
    }

    void files_within_the_limits_are_read_whole_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("keys");  // in file order
        QTest::addColumn<QString>("probe");     // a key whose value is checked
        QTest::addColumn<QVariant>("value");
        // The loop adds 31 arrays around the 1 and the object in the row adds one more, which
        // gives exactly 32 levels. The row's invalid QVariant means that no value is compared.
        QByteArray deepest = "1";
        for (int i = 1; i < 32; ++i)
            deepest = "[" + deepest + "]";
        QTest::newRow("32 levels") << "{\"deep\": " + deepest + "}" << QStringList{"deep"} << "deep" << QVariant();
        QTest::newRow("a repeated key keeps its place, takes the last value")
            << QByteArray("{\"theme\": \"Light\", \"x\": 1, \"theme\": \"Dracula\"}") << QStringList{"theme", "x"}
            << "theme" << QVariant("Dracula");
        QByteArray many = "{";
        QStringList keys;
        // Each entry takes 6 bytes plus the digits of its number, 868,891 bytes in all. Only the
        // last key holds 7, so probing it shows that reading went on to the end.
        for (int i = 0; i < 80000; ++i) {
            keys << QString("k%1").arg(i);
            many += (i ? ",\"k" : "\"k") + QByteArray::number(i) + (i == 79999 ? "\":7" : "\":0");
        }
        many += "}";
        QVERIFY(many.size() < (1 << 20));
        QTest::newRow("80,000 keys just under 1 MiB") << many << keys << "k79999" << QVariant(7);
    }

    void files_within_the_limits_are_read_whole()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, keys);
        QFETCH(QString, probe);
        QFETCH(QVariant, value);
        QTemporaryDir vault;
        write_file(vault.path(), "config.json", bytes);
        DiagCapture capture;
        ConfigManager config(vault.path());
        QCOMPARE(capture.lines(), QStringList{});
        QStringList read_keys;
        const auto &document = config.load_config();
        // Comparing the keys as a list checks their order and number at once, including that a
        // repeated key appears just once, at its first position.
        for (auto it = document.begin(); it != document.end(); ++it)
            read_keys << QString::fromStdString(it.key());
        QCOMPARE(read_keys, keys);
        // For the "Dracula" row both sides convert to 0 here, so the string comparison after it is
        // the one that checks that value.
        if (value.isValid())
            QCOMPARE(config.get(probe).toLongLong(), value.toLongLong());
        if (value.typeId() == QMetaType::QString)
            QCOMPARE(config.get(probe).toString(), value.toString());

        // What is written back reads back whole, within the limits (without indentation if need be).
        config.save_config("theme", "Light");
        // With indentation each of the 80,000 entries grows by 6 bytes, which takes the file to
        // about 1.35 million bytes. The program would then refuse its own file on the next load,
        // so the writer has to fall back to a compact form.
        QVERIFY(QFileInfo(config.config_file).size() <= (1 << 20));
        ConfigManager reread(vault.path());
        QCOMPARE(capture.lines(), QStringList{});
        // Saving theme adds a key unless the file already had one: the repeated-key row stays at
        // 2, the 80,000-key row goes to 80,001.
        QCOMPARE(int(reread.load_config().size()), keys.size() + (keys.contains("theme") ? 0 : 1));
        QCOMPARE(reread.get("theme").toString(), QString("Light"));
    }

    void two_instances_move_the_damaged_file_once()
    {
        // Every note load records the last note through an instance of its own: the first to save
        // keeps the damaged file; a later one must not move the good file it wrote.
        QTemporaryDir vault;
        write_file(vault.path(), "config.json", "[[[");
        DiagCapture capture;
        // Both instances load the damaged file, so each one has reason to move it aside at its
        // first save.
        ConfigManager window_config(vault.path());
        ConfigManager editor_config(vault.path());
        editor_config.save_config("last_opened_note", "a.md");
        // By now config.json is the good file written by editor_config, so this save must replace
        // it without a second backup or warning. The last note is lost from the result because
        // window_config never had it in its cache.
        window_config.save_config("theme", "Light");
        QCOMPARE(capture.lines().filter("WARNING").size(), 1);
        QCOMPARE(read_file(config_of(vault) + ".bak"), QByteArray("[[["));
        QVERIFY(!QFileInfo::exists(config_of(vault) + ".bak.1"));
        QCOMPARE(read_file(config_of(vault)), QByteArray("{\n    \"theme\": \"Light\"\n}"));
    }

    void a_config_linked_out_of_the_vault_is_read_but_never_written()
    {
        QTemporaryDir tmp;
        const QByteArray outside_bytes = "{\"theme\": \"Dracula\"}";
        write_file(tmp.path(), "elsewhere/settings.json", outside_bytes);
        QDir().mkpath(tmp.path() + "/vault");
        // The link lies inside the vault but its target does not. Reading follows it, while saving
        // has to fail without changing the target or replacing the link.
        QVERIFY(QFile::link(tmp.path() + "/elsewhere/settings.json", tmp.path() + "/vault/config.json"));
        DiagCapture capture;
        ConfigManager config(tmp.path() + "/vault");
        QCOMPARE(config.get("theme").toString(), QString("Dracula"));
        config.save_config("last_opened_note", "n.md");
        QCOMPARE(capture.lines(), QStringList{"Error saving config: Ruta fuera de la bóveda"});
        QCOMPARE(read_file(tmp.path() + "/elsewhere/settings.json"), outside_bytes);
        QVERIFY(QFileInfo(tmp.path() + "/vault/config.json").isSymLink());
    }

    // The first save after an unreadable file keeps it as config.json.bak. On a full disk that save
    // fails, and the vault must look exactly as before: config.json still there, no .bak beside it.
    void an_unreadable_file_on_a_full_disk_stays_as_it_is()
    {
        QTemporaryDir tmp;
        const QString disk = tmp.path() + "/disco";
        QDir().mkpath(disk);
        // Declared after tmp, the mount object is destroyed before the temporary folder that
        // contains its mount point.
        tmpfs_mount::TmpfsMount mount(disk, "size=256k");
        if (!mount.valid())
            QSKIP("cannot mount a small file system here (needs root)");
        const QString vault = disk + "/Notas";
        // The vault's files have to be written before the filler, while there is still room for
        // them.
        write_file(vault, "config.json", "[[[ roto");
        write_file(vault, "n.md", "# N\n");
        write_file(disk, "relleno", QByteArray(512 * 1024, 'r')); // cut short: the disk is full
        const auto before = vault_fixture::snapshot(vault);

        DiagCapture capture;
        ConfigManager config(vault);
        // The damaged file must not be left renamed when the new one cannot be written. The
        // snapshot comparison covers names added or gone, and the count of two lines shows that no
        // warning announces a backup that does not exist.
        config.save_config("last_opened_note", "n.md");
        QCOMPARE(vault_fixture::snapshot(vault), before);
        QCOMPARE(capture.lines().size(), 2);
        QVERIFY2(capture.lines().first().startsWith("Error loading config: "), qPrintable(capture.lines().first()));
        QCOMPARE(capture.lines().last(), QString("Error saving config: No queda espacio en el disco"));

        // With room again the next save keeps the old file and writes the whole cache.
        QVERIFY(QFile::remove(disk + "/relleno"));
        capture.clear();
        // The failed save left two things pending: the backup, which happens now, and
        // last_opened_note, which stayed in the cache and so comes out ahead of theme.
        config.save_config("theme", "Light");
        QCOMPARE(capture.lines(),
                 QStringList{"WARNING: config.json could not be read; the old file is kept as " + vault + "/config.json.bak."});
        QCOMPARE(read_file(vault + "/config.json.bak"), QByteArray("[[[ roto"));
        QCOMPARE(read_file(vault + "/config.json"),
                 QByteArray("{\n    \"last_opened_note\": \"n.md\",\n    \"theme\": \"Light\"\n}"));
    }

    // A config.json that is a link inside the vault is moved aside as the link: what it points to
    // stays as it was, and config.json becomes a file of its own.
    void an_unreadable_linked_file_keeps_its_target()
    {
        QTemporaryDir vault;
        write_file(vault.path(), "otros/roto.json", "{roto");
        // The link's target is relative to the folder that holds the link. Renaming the link
        // within that folder keeps it valid, which is why the old bytes can still be read through
        // .bak.
        QVERIFY(QFile::link("otros/roto.json", config_of(vault)));
        ConfigManager config(vault.path());
        config.save_config("theme", "Light");
        QVERIFY(QFileInfo(config_of(vault) + ".bak").isSymLink());
        QCOMPARE(read_file(config_of(vault) + ".bak"), QByteArray("{roto"));
        QVERIFY(!QFileInfo(config_of(vault)).isSymLink());
        QCOMPARE(read_file(config_of(vault)), QByteArray("{\n    \"theme\": \"Light\"\n}"));
    }

    void backup_name_is_numbered_when_taken()
    {
        QTemporaryDir vault;
        write_file(vault.path(), "config.json", "broken");
        write_file(vault.path(), "config.json.bak", "older");
        write_file(vault.path(), "config.json.bak.1", "oldest");
        ConfigManager config(vault.path());
        // Even a save that changes nothing moves the damaged file aside. As .bak and .bak.1 are
        // taken, it gets .bak.2, and the earlier backups keep their contents.
        config.save_config();
        QCOMPARE(read_file(config_of(vault) + ".bak"), QByteArray("older"));
        QCOMPARE(read_file(config_of(vault) + ".bak.1"), QByteArray("oldest"));
        QCOMPARE(read_file(config_of(vault) + ".bak.2"), QByteArray("broken"));
        QCOMPARE(read_file(config_of(vault)), QByteArray("{}"));
    }

    void write_failure_keeps_the_change_in_the_cache()
    {
        QTemporaryDir vault;
        // Both loading and saving fail here, but for the folder itself and not for bad contents,
        // so the backup step does not apply.
        QVERIFY(QDir(vault.path()).mkdir("config.json")); // a folder is in the way
        DiagCapture capture;
        ConfigManager config(vault.path());
        QCOMPARE(capture.lines(), QStringList{"Error loading config: config.json is a folder"});
        capture.clear();
        config.save_config("theme", "Light");
        QCOMPARE(capture.lines().size(), 1);
        QVERIFY(capture.lines().first().startsWith("Error saving config: "));
        // The change stays in memory after a failed write, so the running program keeps using it
        // and a later save can still write it.
        QCOMPARE(config.get("theme").toString(), QString("Light"));
        // The user's folder is never moved aside as if it were a damaged file.
        QVERIFY(QFileInfo(config.config_file).isDir());
        QVERIFY(!QFileInfo::exists(config.config_file + ".bak"));
    }

    void missing_vault_folder_fails_to_save()
    {
        QTemporaryDir parent;
        // The vault folder is never created. Saving has to report an error instead of creating it,
        // and the value still stays in the cache.
        ConfigManager config(QDir(parent.path()).filePath("gone"));
        DiagCapture capture;
        config.save_config("theme", "Light");
        QVERIFY(capture.lines().value(0).startsWith("Error saving config: "));
        QCOMPARE(config.get("theme").toString(), QString("Light"));
    }

    void last_opened_note_is_a_note_below_the_root_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("safe");
        QTest::newRow("top level") << "plan.md" << true;
        QTest::newRow("in a folder") << "Projects/2024/plan.md" << true;
        // The path is judged by where it leads: a/../plan.md comes back to plan.md below the root.
        // It is still stored exactly as given, without being shortened.
        QTest::newRow("dot segments inside") << "a/../plan.md" << true;
        QTest::newRow("non-ascii") << QString::fromUtf8("Ideas/café.md") << true;
        QTest::newRow("absolute") << "/home/user/.bashrc.md" << false;
        QTest::newRow("parent") << "../other/plan.md" << false;
        // The first .. cancels a, and the second climbs above the root, so starting with a folder
        // name does not make the id acceptable.
        QTest::newRow("escapes through a folder") << "a/../../plan.md" << false;
        QTest::newRow("not a note") << "../../.bashrc" << false;
        QTest::newRow("image") << "images/a.png" << false;
        // The extension is matched with regard to case, so .MD does not count as a note.
        QTest::newRow("upper-case extension") << "plan.MD" << false;
        QTest::newRow("only the extension dir") << "../.md" << false;
    }

    void last_opened_note_is_a_note_below_the_root()
    {
        QFETCH(QString, id);
        QFETCH(bool, safe);
        // The check is static and works on the id text alone, with no vault or existing file
        // needed.
        QCOMPARE(ConfigManager::is_safe_note_id(id), safe);

        // Read from a file that came with the vault.
        QTemporaryDir vault;
        ordered_write(vault.path(), id);
        ConfigManager config(vault.path());
        // A refused id reads as no note at all, and get falls back to its default too, so the raw
        // value cannot be reached by the generic getter.
        QCOMPARE(config.last_opened_note(), safe ? std::optional<QString>(id) : std::nullopt);
        QCOMPARE(config.get("last_opened_note", "").toString(), safe ? id : QString());

        // Written by the program: an unsafe id never reaches the file; the previous value stays.
        QTemporaryDir other;
        ConfigManager writer(other.path());
        // An accepted value is stored first, so a refused id can be seen to leave it in place
        // instead of clearing it.
        writer.save_config("last_opened_note", "first.md");
        writer.save_config("last_opened_note", id);
        const QString expected = safe ? id : QString("first.md");
        QCOMPARE(ConfigManager(other.path()).get("last_opened_note").toString(), expected);
        // Refusing the id must not cost the other items in the same call: theme is saved either
        // way.
        writer.save_config(Items{{"last_opened_note", id}, {"theme", "Light"}});
        QCOMPARE(ConfigManager(other.path()).get("theme").toString(), QString("Light"));
        QCOMPARE(ConfigManager(other.path()).get("last_opened_note").toString(), expected);
    }

    void unsafe_note_from_a_foreign_file_is_dropped_on_the_next_write()
    {
        QTemporaryDir vault;
        write_file(vault.path(), "config.json", "{\"theme\": \"Light\", \"last_opened_note\": \"/etc/passwd\"}");
        DiagCapture capture;
        ConfigManager config(vault.path());
        // Loading warns and drops the id from the cache; the file on disk changes at the next
        // save, which writes the cache without that key and keeps theme.
        QVERIFY(capture.contains("WARNING:"));
        QVERIFY(!config.last_opened_note());
        config.save_config();
        QCOMPARE(read_file(config.config_file), QByteArray("{\n    \"theme\": \"Light\"\n}"));
    }

    void clearing_the_last_note_is_allowed()
    {
        QTemporaryDir vault;
        ConfigManager config(vault.path());
        config.save_config("last_opened_note", "a.md");
        // An empty string is not a note id, but it is let through as the way to clear the value.
        // The key stays present, so get returns the empty string and not "x", while
        // last_opened_note() reports no note.
        config.save_config("last_opened_note", "");
        QCOMPARE(config.get("last_opened_note", "x").toString(), QString());
        QVERIFY(!config.last_opened_note());
    }

private:
    // Writes the file as another tool would, bypassing the program's own check.
    static void ordered_write(const QString &root, const QString &id)
    {
        // Backslashes have to be doubled before quotes are escaped. In the other order the
        // backslash added for a quote would itself be doubled, and the bare quote would then end
        // the JSON string early.
        const QByteArray escaped = QByteArray(id.toUtf8()).replace("\\", "\\\\").replace("\"", "\\\"");
        write_file(root, "config.json", "{\"last_opened_note\": \"" + escaped + "\"}");
    }
};

TANDU_TEST_MAIN(TestConfigManager)
#include "test_config_manager.moc"
