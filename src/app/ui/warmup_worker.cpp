#include "app/ui/warmup_worker.h"

#include "app/markdown/code_lexer.h"
#include "app/markdown/markdown_renderer.h"
#include "app/utils/diagnostics.h"

#include <QRegularExpression>
#include <exception>
#include <stdexcept>

void WarmupWorker::run()
{
    try {
        emit status(QStringLiteral("Cargando librerías gráficas..."));
        emit progress(10);

        initialise_rendering_components();

        emit progress(30);
        emit status(QStringLiteral("Iniciando motor de renderizado..."));
        emit progress(50);

        emit status(QStringLiteral("Optimizando editor..."));
        // The editor's hottest patterns; compiling them here keeps their first use off the GUI thread's
        // critical path.
        static const char *const patterns[] = {
            R"(^#{1,6}\s.*)", R"((\*\*|__)(.*?)\1)", R"((\*|_)(.*?)\1)", R"(!\[.*?\]\((.*?)\))", R"(!\[\[(.*?)\]\])",
        };
        for (const char *pattern : patterns) {
            QRegularExpression re(QString::fromLatin1(pattern));
            re.optimize();
            if (!re.isValid())
                throw std::runtime_error(re.errorString().toStdString());
        }

        emit progress(80);
        emit status(QStringLiteral("Listo."));
        emit progress(100);
        msleep(200);
    } catch (const std::exception &e) {
        diag(QStringLiteral("Warmup Error: %1").arg(QString::fromUtf8(e.what())));
    } catch (...) {
        diag(QStringLiteral("Warmup Error: unknown failure"));
    }
    emit finished_warmup();
}

void WarmupWorker::initialise_rendering_components()
{
    // One small conversion registers the converter's extensions and compiles the lexer of the most
    // common fence language, so neither cost lands on the first export or the first code block
    // typed. PDF rendering (QTextDocument/QPdfWriter) needs no start-up work.
    MarkdownRenderer::process_markdown_content(QStringLiteral("# Tandu\n\n| a |\n|---|\n| b |\n\n"
                                                              "```python\ndef f():\n    return 1\n```\n"));
    CodeLexer::find_language(QStringLiteral("python"));
}
