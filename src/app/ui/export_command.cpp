/*
 * Runs a note export, or prints the help text, as a complete process with its own exit status. The
 * raw arguments are first tested for a command-line request; main then turns them into strings,
 * answers help at once, or sets up an offscreen Qt application, parses the request and runs it.
 * Parsing and running both report failure through a shared error string, which main prints as a
 * single line. While an export runs, Qt's warnings are diverted so that they do not mix with that
 * line.
 */
#include "app/ui/export_command.h"

#include "app/exporters/common/export_error.h"
#include "app/exporters/note_exporter.h"
#include "app/storage/config_manager.h"
#include "app/storage/embed_resolver.h"
#include "app/storage/vault_file_index.h"
#include "app/storage/note_text.h"
#include "app/themes/theme_manager.h"
#include "app/ui/features/image_handler.h"
#include "app/utils/diagnostics.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <cstdio>

namespace {

// Error texts can carry line breaks from a reader or an exception; simplified() also trims the
// ends and shrinks inner runs of blanks to one space.
QString one_line(QString text)
{
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text.simplified();
}

// Qt's own warnings (a missing runtime folder, a font it substitutes) are diagnostics like ours: they
// go to standard output, so that standard error holds the one line a script reads on failure.
void qt_message_to_diagnostics(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    // Debug and info messages are dropped; the remaining types, critical and fatal included, are
    // passed on under the same WARNING label.
    if (type == QtDebugMsg || type == QtInfoMsg)
        return;
    diag(QStringLiteral("WARNING: %1").arg(message));
}

void print_to(FILE *stream, const QString &text)
{
    // Encoded in the local 8-bit encoding, the counterpart of how main decodes the arguments.
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

QString usage_line()
{
    return QStringLiteral("Uso: tandu --export NOTA.md SALIDA.pdf|SALIDA.odt|SALIDA.docx [--theme NOMBRE]");
}

} // namespace

// Works on the raw argv, so it can be called before a Qt application object exists. The match is
// exact and position does not matter, but argv[0] is skipped.
bool ExportCommand::handles(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg == "--export" || arg == "--help" || arg == "-h")
            return true;
    }
    return false;
}

// Options and paths may come in any order; the first path is the note, the second the output. An
// argument with a single dash counts as a path. `error` is written without a null check, so
// callers must pass a valid pointer.
std::optional<ExportCommand::Request> ExportCommand::parse(const QStringList &args, QString *error)
{
    Request request;
    QStringList positional;
    bool exporting = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        if (arg == QLatin1String("--export")) {
            exporting = true;
        } else if (arg == QLatin1String("--theme") || arg.startsWith(QLatin1String("--theme="))) {
            if (arg.contains(QLatin1Char('='))) {
                // Cuts at the first "=" only: "--theme=a=b" yields "a=b".
                request.theme = arg.section(QLatin1Char('='), 1);
            } else if (i + 1 < args.size()) {
                // Advancing i consumes the name, so it is not counted as a path in the next pass,
                // which would make three paths and fail the check below.
                request.theme = args.at(++i);
            } else {
                *error = QStringLiteral("Falta el nombre del tema después de --theme. %1").arg(usage_line());
                return std::nullopt;
            }
        } else if (arg.startsWith(QLatin1String("--")) && arg.size() > 2) {
            *error = QStringLiteral("Opción desconocida «%1». %2").arg(arg, usage_line());
            return std::nullopt;
        } else {
            positional << arg;
        }
    }
    if (!exporting || positional.size() != 2) {
        *error = usage_line();
        return std::nullopt;
    }
    request.note = positional.at(0);
    request.output = positional.at(1);
    // Also catches the empty name left by "--theme=", unless the theme list holds one.
    if (!ThemeManager::get_available_themes().contains(request.theme)) {
        *error = QStringLiteral("Tema desconocido «%1»; los temas son: %2.")
                     .arg(request.theme, ThemeManager::get_available_themes().join(QStringLiteral(", ")));
        return std::nullopt;
    }
    return request;
}

QString ExportCommand::usage()
{
    return QStringLiteral(
               "Uso:\n"
               "  tandu                 abre la ventana con la última bóveda\n"
               "  tandu --export NOTA.md SALIDA.pdf|SALIDA.odt|SALIDA.docx [--theme NOMBRE]\n"
               "                        exporta una nota sin abrir ninguna ventana. El formato sale de la\n"
               "                        extensión de SALIDA. La bóveda de la nota es la carpeta más cercana,\n"
               "                        hacia arriba, que contiene config.json (si no hay ninguna, la carpeta\n"
               "                        de la nota); las imágenes se buscan como en la ventana. El tema\n"
               "                        colorea el PDF: %1 (por omisión Light).\n"
               "                        Sale con 0 si el archivo se escribió y con 1, y una línea de error,\n"
               "                        si no; un archivo anterior en SALIDA queda intacto.\n"
               "  tandu --help          muestra esta ayuda\n")
        .arg(ThemeManager::get_available_themes().join(QStringLiteral(", ")));
}

QString ExportCommand::find_vault(const QString &note_path)
{
    // Made absolute first, so a bare file name is looked up from the working directory and can
    // still be walked upwards. Kept apart from `dir` because it is the fallback result.
    const QDir note_dir = QFileInfo(note_path).absoluteDir();
    QDir dir = note_dir;
    while (true) {
        // For /a/b/n.md this tests /a/b, then /a, then the root, and stops at the first hit. A
        // folder named config.json does not count.
        if (QFileInfo(dir.filePath(QStringLiteral("config.json"))).isFile())
            return QDir::cleanPath(dir.absolutePath());
        // The root has no parent and cdUp() fails when the parent cannot be entered; either one
        // ends the loop.
        if (dir.isRoot() || !dir.cdUp())
            break;
    }
    return QDir::cleanPath(note_dir.absolutePath());
}

// Checks the output and the note before the vault is indexed, so a wrong argument fails without
// that walk. Each early return sets `error` first, and it must not be null.
int ExportCommand::run(const Request &request, QString *error)
{
    const QFileInfo output_info(request.output);
    if (output_info.isDir()) {
        *error = QStringLiteral("«%1» es una carpeta; indica el nombre del archivo de salida.").arg(request.output);
        return 1;
    }
    const std::optional<NoteExporter::Format> format = NoteExporter::format_for(request.output);
    if (!format) {
        const QString suffix = QFileInfo(request.output).suffix();
        *error = QStringLiteral("No se conoce el formato de «%1»%2: la salida debe terminar en .pdf, .odt o .docx.")
                     .arg(request.output, suffix.isEmpty() ? QString() : QStringLiteral(" (.%1)").arg(suffix));
        return 1;
    }
    const QFileInfo note_info(request.note);
    if (note_info.isDir()) {
        *error = QStringLiteral("«%1» es una carpeta, no una nota.").arg(request.note);
        return 1;
    }
    note_text::ReadResult read = note_text::read(note_info.absoluteFilePath());
    if (read.status == note_text::ReadStatus::missing) {
        *error = QStringLiteral("No existe la nota «%1».").arg(request.note);
        return 1;
    }
    // Any other failure passes on the reader's own explanation.
    if (read.status != note_text::ReadStatus::ok) {
        *error = QStringLiteral("No se pudo leer la nota «%1»: %2").arg(request.note, read.error);
        return 1;
    }
    // Compared as absolute paths, so a relative and a full spelling of the same file match;
    // exporting onto the note would replace its source.
    if (output_info.absoluteFilePath() == note_info.absoluteFilePath()) {
        *error = QStringLiteral("La salida no puede ser la propia nota.");
        return 1;
    }

    const QString vault = find_vault(note_info.absoluteFilePath());
    // The window's resolution over a file index of our own: one walk of the vault for the whole
    // note, not one per image, and nothing of the vault opened or watched.
    const VaultFileIndex index(vault);
    // `world` is built with a pointer to `index`, and the callback below holds `world` by
    // reference. All three are used during export_note, so both locals must stay declared ahead of
    // the note and outlive that call.
    const EmbedResolver::World world = EmbedResolver::vault_world(vault, &index);
    const QString folder = note_info.absolutePath();
    const NoteExporter::Note note{note_info.completeBaseName(), read.text, folder,
                                  [&world, vault, folder](const QString &reference) {
                                      return EmbedResolver::resolve_image(reference, folder, vault, world);
                                  },
                                  {vault, ImageHandler::attachment_folder(vault)}};
    try {
        NoteExporter::export_note(*format, note, output_info.absoluteFilePath(), request.theme);
    } catch (const std::exception &e) {
        // An ExportError brings a message as a QString; for other standard exceptions, what() is
        // read as UTF-8.
        const auto *export_error = dynamic_cast<const ExportError *>(&e);
        *error = export_error ? export_error->message() : QString::fromUtf8(e.what());
        return 1;
    }
    return 0;
}

int ExportCommand::main(int argc, char **argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    // Help wins even when --export is present, and needs no Qt application.
    if (args.contains(QLatin1String("--help")) || args.contains(QLatin1String("-h"))) {
        print_to(stdout, usage());
        return 0;
    }
    // An export needs fonts and a paint device, never a screen: it runs the same with or without
    // a display, on a server or over ssh.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The environment has to be set before QGuiApplication is constructed, because its constructor
    // picks the platform plugin.
    qputenv("QT_LOGGING_RULES", "qt.qpa.*=false");
    // Installed ahead of the application object so that warnings raised during its start-up are
    // diverted too.
    qInstallMessageHandler(qt_message_to_diagnostics);
    // A count of 1 shows Qt only the program name, so it does not interpret the export's
    // arguments; `args` already holds them. QGuiApplication keeps a reference to this variable, so
    // it must live as long as `app`.
    int qt_argc = 1;
    QGuiApplication app(qt_argc, argv);
    QGuiApplication::setOrganizationName(QStringLiteral("TanduApp"));
    QGuiApplication::setApplicationName(QStringLiteral("Tandu"));

    QString error;
    const std::optional<Request> request = parse(args, &error);
    // When parsing fails, `error` already holds the reason and run is skipped; both failures share
    // the exit status 1 and the print below.
    const int status = request ? run(*request, &error) : 1;
    if (status != 0)
        print_to(stderr, QStringLiteral("tandu: %1\n").arg(one_line(error)));
    return status;
}
