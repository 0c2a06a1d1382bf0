#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// The command line for scripts and batch work, without a window:
//   tandu --export NOTA.md SALIDA.pdf|SALIDA.odt|SALIDA.docx [--theme NOMBRE]
// The format comes from the target's extension; the note's vault is the nearest folder above it
// that holds config.json, else the note's own folder; images are found as the window finds them.
// The same exporter as the menus writes the file (NoteExporter). Exit status 0 on success; 1 with
// one line on standard error on failure, and the target as it was (never a half-written file).
class ExportCommand {
public:
    struct Request {
        QString note;
        QString output;
        QString theme = QStringLiteral("Light");
    };

    // True when the arguments ask for an export or for the help text: the process then never
    // builds a window.
    static bool handles(int argc, char **argv);

    // Parses the arguments after the program name. Nothing, with `error` set, when they do not
    // form an export request.
    static std::optional<Request> parse(const QStringList &args, QString *error);

    // The help text of the whole program (tandu --help).
    static QString usage();

    // The vault a note belongs to: the nearest folder holding config.json, walking up from the
    // note's folder, else the note's folder.
    static QString find_vault(const QString &note_path);

    // Carries out a parsed request; returns the exit status and, on failure, the line to print.
    static int run(const Request &request, QString *error);

    // The process for an argument list that handles() accepted: application object on the
    // offscreen platform, the export or the help text, the exit status.
    static int main(int argc, char **argv);
};
