/*
 * Turns a language name into a compiled source-highlight lexer and runs lines of text through it.
 * A name is lower-cased, mapped to a ".lang" file by the registry, and that file's lexer is
 * compiled or taken from the cache, all under one lock. The tokenising calls then work on the
 * lexer outside the lock, through a BlockLexer of their own that holds the state between lines.
 * Failure at any stage of the lookup shows up as an unknown language, not as an error.
 */
#include "app/markdown/code_lexer.h"

#include "app/markdown/block_lexer.h"

#include <srchilite/highlightstate.h>
#include <srchilite/langdefmanager.h>
#include <srchilite/langmap.h>
#include <srchilite/regexrulefactory.h>
#include <srchilite/settings.h>

#include <QFileInfo>
#include <QHash>
#include <map>
#include <memory>
#include <mutex>

namespace {

using srchilite::HighlightStatePtr;

// Names people write after a fence that source-highlight's own map lacks or maps elsewhere,
// pointing at the closest definition it ships.
const QHash<QString, QString> &aliases()
{
    // Keys must be in lower case, because lookups lower-case the name first: " C++ " becomes "c++"
    // and finds "cpp.lang". The values are file names inside source-highlight's data folder.
    static const QHash<QString, QString> table = {
        {"c++", "cpp.lang"},         {"cuda", "cpp.lang"},         {"cu", "cpp.lang"},
        {"ino", "cpp.lang"},         {"arduino", "cpp.lang"},      {"objc", "cpp.lang"},
        {"objective-c", "cpp.lang"}, {"objectivec", "cpp.lang"},   {"c#", "csharp.lang"},
        {"rust", "rust.lang"},       {"golang", "go.lang"},        {"ts", "javascript.lang"},
        {"typescript", "javascript.lang"}, {"tsx", "javascript.lang"}, {"jsx", "javascript.lang"},
        {"mjs", "javascript.lang"},  {"cjs", "javascript.lang"},   {"node", "javascript.lang"},
        {"kt", "scala.lang"},        {"kotlin", "scala.lang"},     {"kts", "scala.lang"},
        {"sc", "scala.lang"},        {"dart", "java.lang"},        {"gradle", "groovy.lang"},
        {"py3", "python.lang"},      {"python3", "python.lang"},   {"pyw", "python.lang"},
        {"pl", "perl.lang"},         {"rake", "ruby.lang"},        {"elixir", "ruby.lang"},
        {"ex", "ruby.lang"},         {"exs", "ruby.lang"},         {"crystal", "ruby.lang"},
        {"shell", "sh.lang"},        {"console", "sh.lang"},       {"terminal", "sh.lang"},
        {"shellsession", "sh.lang"}, {"shell-session", "sh.lang"}, {"fish", "sh.lang"},
        {"dockerfile", "sh.lang"},   {"docker", "sh.lang"},        {"yml", "conf.lang"},
        {"yaml", "conf.lang"},       {"toml", "desktop.lang"},     {"make", "makefile.lang"},
        {"mk", "makefile.lang"},     {"mak", "makefile.lang"},     {"jsonc", "json.lang"},
        {"json5", "json.lang"},      {"geojson", "json.lang"},     {"svg", "xml.lang"},
        {"xsl", "xml.lang"},         {"xslt", "xml.lang"},         {"plist", "xml.lang"},
        {"xaml", "xml.lang"},        {"html5", "html.lang"},       {"vue", "html.lang"},
        {"svelte", "html.lang"},     {"scss", "css.lang"},         {"sass", "css.lang"},
        {"less", "css.lang"},        {"postgres", "sql.lang"},     {"postgresql", "sql.lang"},
        {"psql", "sql.lang"},        {"pgsql", "sql.lang"},        {"mysql", "sql.lang"},
        {"sqlite", "sql.lang"},      {"plsql", "sql.lang"},        {"tsql", "sql.lang"},
        {"clojure", "lisp.lang"},    {"clj", "lisp.lang"},         {"cljs", "lisp.lang"},
        {"elisp", "lisp.lang"},      {"emacs-lisp", "lisp.lang"},  {"common-lisp", "lisp.lang"},
        {"racket", "scheme.lang"},   {"rkt", "scheme.lang"},       {"ocaml", "caml.lang"},
        {"fsharp", "caml.lang"},     {"f#", "caml.lang"},          {"vb", "vbscript.lang"},
        {"vba", "vbscript.lang"},    {"vbnet", "vbscript.lang"},   {"cmd", "bat.lang"},
        {"nasm", "asm.lang"},        {"x86asm", "asm.lang"},       {"hlsl", "glsl.lang"},
        {"text", "nohilite.lang"},   {"plain", "nohilite.lang"},   {"plaintext", "nohilite.lang"},
    };
    return table;
}

// The process-wide table of languages and compiled lexers; every member is used under `mutex`.
struct Registry {
    std::mutex mutex;
    bool loaded = false;
    std::string data_dir;
    QHash<QString, QString> lang_files;                      // lower-cased name -> ".lang" file
    // An empty optional records a file that is missing or failed to compile, which differs from a
    // file with no entry yet.
    std::map<QString, std::optional<HighlightStatePtr>> lexers; // ".lang" file -> compiled lexer
    // lang_defs is built with this object's address, so the factory has to stay in place for as
    // long as lang_defs is used.
    srchilite::RegexRuleFactory rule_factory;
    std::unique_ptr<srchilite::LangDefManager> lang_defs;

    // Fills lang_files from source-highlight's map and then from the aliases. The caller must hold
    // the mutex.
    void load()
    {
        // Set before the work starts, so a language map that cannot be read is not tried again on
        // every lookup.
        loaded = true;
        data_dir = srchilite::Settings::retrieveDataDir();
        lang_defs = std::make_unique<srchilite::LangDefManager>(&rule_factory);
        try {
            srchilite::LangMap map(data_dir, "lang.map");
            map.open();
            for (auto it = map.begin(); it != map.end(); ++it) {
                const QString name = QString::fromStdString(it->first).trimmed();
                const QString file = QString::fromStdString(it->second).trimmed();
                if (name.isEmpty() || file.isEmpty())
                    continue;
                // "C" (C++ headers by extension) and "c" differ only in case; a fence name means the
                // lower-case language.
                const QString key = name.toLower();
                // The first entry for a key is kept unless a later one is written in lower case.
                // With "C" and "c" both present, "c" wins in whichever order they come.
                if (!lang_files.contains(key) || name == key)
                    lang_files.insert(key, file);
            }
        } catch (...) {
            // Without a language map only the aliases below can name a language.
        }
        // Runs after the map is read so that an alias replaces the map's own entry for the same
        // name.
        for (auto it = aliases().begin(); it != aliases().end(); ++it)
            lang_files.insert(it.key(), it.value());
    }

    // Returns the cached result for a file, or compiles it and caches the outcome. It changes the
    // cache and uses lang_defs, so the mutex must be held.
    std::optional<HighlightStatePtr> lexer_for_file(const QString &file)
    {
        auto found = lexers.find(file);
        if (found != lexers.end())
            return found->second;
        std::optional<HighlightStatePtr> lexer;
        // The name may come straight from a fence, as in "foo.lang", so the file has to exist
        // before the parser is asked for it.
        if (QFileInfo(QString::fromStdString(data_dir) + "/" + file).isFile()) {
            try {
                HighlightStatePtr state = lang_defs->getHighlightState(data_dir, file.toStdString());
                if (state)
                    lexer = state;
            } catch (...) {
                // A definition that does not parse counts as no language.
            }
        }
        // Failures are stored too; otherwise a broken definition would be parsed again for every
        // line that names it.
        lexers.emplace(file, lexer);
        return lexer;
    }

    // Gives the ".lang" file and its lexer for a user's name, or nothing when the name is blank,
    // unknown or has no working definition.
    std::optional<std::pair<QString, HighlightStatePtr>> find(const QString &name)
    {
        // Held through a first compile as well, so other lookups wait for it, and two threads
        // cannot compile the same language twice.
        std::lock_guard lock(mutex);
        if (!loaded)
            load();
        const QString key = name.trimmed().toLower();
        if (key.isEmpty())
            return std::nullopt;
        QString file = lang_files.value(key);
        // A lexer id handed back by an earlier lookup names itself.
        if (file.isEmpty() && key.endsWith(".lang") && !key.contains('/'))
            file = key;
        if (file.isEmpty())
            return std::nullopt;
        const auto lexer = lexer_for_file(file);
        if (!lexer)
            return std::nullopt;
        return std::make_pair(file, *lexer);
    }
};

// C++ runs a local static's initialiser once even when several threads arrive together, so the
// registry needs no lock for its own creation.
Registry &registry()
{
    // Never destroyed: tearing down every compiled expression of every language at exit cost the
    // process milliseconds for memory the system takes back anyway.
    static Registry *instance = new Registry;
    return *instance;
}

} // namespace

// The id returned can be passed back as a name: "cpp.lang" resolves to itself when the table has
// no such key.
std::optional<QString> CodeLexer::find_language(const QString &name)
{
    const auto found = registry().find(name);
    if (!found)
        return std::nullopt;
    return found->first;
}

std::vector<CodeToken> CodeLexer::tokenize_line(const QString &language, const QString &line)
{
    // Checked before the lookup, so a blank line never causes a language to be loaded.
    if (line.isEmpty())
        return {};
    const auto found = registry().find(language);
    if (!found)
        return {};
    // A new BlockLexer for each call is what keeps one line's state from reaching the next.
    return BlockLexer(found->second).next_line(line);
}

std::vector<std::vector<CodeToken>> CodeLexer::tokenize_lines(const QString &language,
                                                              const QStringList &lines)
{
    // Sized before the lookup, so that an unknown language still yields one empty list per line
    // and the indexes match the input.
    std::vector<std::vector<CodeToken>> result(size_t(lines.size()));
    const auto found = registry().find(language);
    if (!found)
        return result;
    BlockLexer lexer(found->second);
    // Lines must go through in order and without gaps, empty ones included, since each starts from
    // the state the one before it left.
    for (qsizetype i = 0; i < lines.size(); ++i)
        result[size_t(i)] = lexer.next_line(lines.at(i));
    return result;
}

QString CodeLexer::color_key(const QString &element)
{
    // Matching is exact and case-sensitive. Elements with no entry, such as "normal", "variable"
    // and "cbracket", get "default".
    static const QHash<QString, QString> keys = {
        {"keyword", "keyword"},         {"type", "keyword"},        {"preproc", "keyword"},
        {"string", "string"},           {"regexp", "string"},       {"specialchar", "string"},
        {"value", "string"},            {"comment", "comment"},     {"todo", "comment"},
        {"function", "function"},       {"predef_func", "function"}, {"section", "function"},
        {"classname", "class"},         {"usertype", "class"},      {"number", "number"},
        {"symbol", "operator"},         {"attribute", "decorator"}, {"predef_var", "keyword_pseudo"},
    };
    return keys.value(element, QStringLiteral("default"));
}
