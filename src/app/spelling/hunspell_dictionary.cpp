/*
 * Puts Hunspell's byte strings behind QString. load checks the files, creates the Hunspell object,
 * and then settles encoding, converter and scripts in that order, each step resting on the one
 * before. Words going to Hunspell pass through _encode and its suggestions come back through
 * _decode; both take an empty _converter to mean UTF-8.
 */
#include "app/spelling/hunspell_dictionary.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringEncoder>

#include <hunspell.hxx>

namespace {

bool is_utf8(const QString &name)
{
    return name.compare(QLatin1String("UTF-8"), Qt::CaseInsensitive) == 0
           || name.compare(QLatin1String("UTF8"), Qt::CaseInsensitive) == 0;
}

} // namespace

// Gathers the scripts from the first line that starts with TRY and stops there. The dictionary's
// _converter must be set already, because the line is decoded with it. An unreadable file or one
// without TRY gives an empty set, which switches off the script test in spell.
QSet<int> HunspellDictionary::_try_scripts(const QString &aff_path, const HunspellDictionary &dictionary)
{
    QSet<int> scripts;
    QFile aff(aff_path);
    if (!aff.open(QIODevice::ReadOnly))
        return scripts;
    while (!aff.atEnd()) {
        const QByteArray line = aff.readLine();
        if (!line.startsWith("TRY"))
            continue;
        const QString letters = dictionary._decode(line.mid(3).trimmed().toStdString());
        // Whole code points, so that a letter outside the basic plane is not seen as two surrogate
        // halves.
        for (const uint c : letters.toUcs4()) {
            // Apostrophes, hyphens and digits say nothing about the script and are left out.
            if (QChar::isLetter(c))
                scripts.insert(int(QChar::script(c)));
        }
        break;
    }
    return scripts;
}

// Case and separators are free, so "iso88591" also gives "ISO-8859-1". A name that fits neither
// pattern, such as "KOI8-R", comes back trimmed but otherwise unchanged.
QString HunspellDictionary::converter_name(const QString &hunspell_encoding)
{
    static const QRegularExpression iso(QStringLiteral("^ISO[-_ ]?8859[-_ ]?(\\d+)$"),
                                        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression microsoft(QStringLiteral("^microsoft-cp(\\d+)$"),
                                              QRegularExpression::CaseInsensitiveOption);
    const QString name = hunspell_encoding.trimmed();
    if (const QRegularExpressionMatch m = iso.match(name); m.hasMatch())
        return QStringLiteral("ISO-8859-") + m.captured(1);
    if (const QRegularExpressionMatch m = microsoft.match(name); m.hasMatch())
        return QStringLiteral("windows-") + m.captured(1);
    return name;
}

bool HunspellDictionary::can_convert(const QString &hunspell_encoding)
{
    if (is_utf8(hunspell_encoding))
        return true;
    const QByteArray name = converter_name(hunspell_encoding).toLatin1();
    // Both directions are needed: words are encoded for Hunspell and its suggestions decoded.
    return QStringEncoder(name.constData()).isValid() && QStringDecoder(name.constData()).isValid();
}

std::unique_ptr<HunspellDictionary> HunspellDictionary::load(const QString &aff_path, const QString &dic_path,
                                                             QString *error)
{
    const auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return std::unique_ptr<HunspellDictionary>();
    };
    for (const QString &path : {aff_path, dic_path}) {
        // Checked up front, because the Hunspell constructor returns no status to test.
        if (!QFileInfo(path).isFile() || !QFileInfo(path).isReadable())
            return fail(QStringLiteral("no se puede leer %1").arg(path));
    }
    // The constructor is private, which rules out make_unique here. A later failure destroys the
    // half-built object on return.
    std::unique_ptr<HunspellDictionary> dictionary(new HunspellDictionary);
    dictionary->_hunspell = std::make_unique<Hunspell>(QFile::encodeName(aff_path).constData(),
                                                       QFile::encodeName(dic_path).constData());
    // Hunspell's default, for an .aff file without SET.
    const std::string &encoding = dictionary->_hunspell->get_dict_encoding();
    dictionary->_encoding = encoding.empty() ? QStringLiteral("ISO8859-1") : QString::fromLatin1(encoding.c_str());
    if (!can_convert(dictionary->_encoding))
        return fail(QStringLiteral("codificación no admitida: %1").arg(dictionary->_encoding));
    if (!is_utf8(dictionary->_encoding))
        dictionary->_converter = converter_name(dictionary->_encoding);
    // Must follow the setting of _converter: with it still empty, the TRY line of an ISO8859-1
    // file would be decoded as UTF-8.
    dictionary->_scripts = _try_scripts(aff_path, *dictionary);
    return dictionary;
}

// Defined here, where Hunspell is a complete type; the header only declares it, and unique_ptr
// needs the full type to delete it.
HunspellDictionary::~HunspellDictionary() = default;

std::optional<std::string> HunspellDictionary::_encode(const QString &word) const
{
    if (_converter.isEmpty()) {
        const QByteArray utf8 = word.toUtf8();
        return std::string(utf8.constData(), size_t(utf8.size()));
    }
    // A converter per call: a stateless one would still keep the error flag of earlier words.
    QStringEncoder encoder(_converter.toLatin1().constData());
    const QByteArray bytes = encoder(word);
    // The word holds a character the encoding has no code for. Passing on the replacement would
    // have Hunspell judge a different word.
    if (encoder.hasError())
        return std::nullopt;
    return std::string(bytes.constData(), size_t(bytes.size()));
}

QString HunspellDictionary::_decode(const std::string &bytes) const
{
    const QByteArray data(bytes.data(), qsizetype(bytes.size()));
    if (_converter.isEmpty())
        return QString::fromUtf8(data);
    QStringDecoder decoder(_converter.toLatin1().constData());
    return decoder(data);
}

std::optional<bool> HunspellDictionary::spell(const QString &word)
{
    // UTF-8 can write every script, so _encode does not stop foreign words there; this test does.
    // With only Latin letters in TRY, one Cyrillic letter is enough for no verdict. Digits and
    // punctuation do not count.
    if (!_scripts.isEmpty()) {
        for (const uint c : word.toUcs4()) {
            if (QChar::isLetter(c) && !_scripts.contains(int(QChar::script(c))))
                return std::nullopt;
        }
    }
    const std::optional<std::string> encoded = _encode(word);
    if (!encoded)
        return std::nullopt;
    return _hunspell->spell(*encoded);
}

QStringList HunspellDictionary::suggest(const QString &word)
{
    // No script test here: only a word the encoding cannot write gets an empty list without asking
    // Hunspell.
    const std::optional<std::string> encoded = _encode(word);
    if (!encoded)
        return {};
    QStringList out;
    for (const std::string &s : _hunspell->suggest(*encoded))
        out << _decode(s);
    return out;
}

void HunspellDictionary::add(const QString &word)
{
    // A word the encoding cannot write is left out; spell gives no verdict on it either.
    if (const std::optional<std::string> encoded = _encode(word))
        _hunspell->add(*encoded);
}
