/*
 * Renders a long note away from the GUI thread and hands it over as parsed documents. The markdown
 * becomes HTML, the view's thread answers which images can be shown, and the page is cut into
 * pieces that are queued one by one as they are parsed. Cancellation is looked at between these
 * steps.
 */
#include "app/ui/editors/read_view_build.h"

#include "app/exporters/common/export_html.h"
#include "app/markdown/markdown_renderer.h"

#include <QTextBlock>
#include <QTextDocument>

namespace read_view_build {
namespace {

Piece parse(const Job &job, int index, const QString &html)
{
    // The view's document parses with the same stylesheet and font, so sizes given in em and the
    // theme's rules come out the same.
    auto doc = std::make_shared<QTextDocument>();
    doc->setDefaultFont(job.font);
    doc->setDefaultStyleSheet(job.stylesheet);
    doc->setHtml(html);
    Piece piece;
    piece.index = index;
    // The view sets these again block by block after inserting the fragment, so every block needs
    // its entry, in document order.
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next())
        piece.states << block.userState();
    piece.first_block = doc->begin().blockFormat();
    piece.first_chars = doc->begin().charFormat();
    // Only the thread an object lives in may push it to another, so this follows the worker's last
    // read of it.
    doc->moveToThread(job.gui_thread);
    piece.doc = std::move(doc);
    return piece;
}

} // namespace

void run(const std::shared_ptr<Job> &job)
{
    const QString rendered = MarkdownRenderer::render_with_source_lines(job->markdown);
    if (job->cancelled)
        return;

    QSet<QString> shown;
    if (QStringList images = read_view_html::image_sources(rendered); !images.isEmpty()) {
        std::unique_lock lock(job->mutex);
        job->images_asked = std::move(images);
        // Waiting releases the mutex, which the view needs to answer; cancelling must also end the
        // wait.
        job->answered.wait(lock, [&] { return job->cancelled || job->images_shown.has_value(); });
        if (job->cancelled)
            return;
        shown = *job->images_shown;
    }
    read_view_html::Page page =
        read_view_html::page_of_html(rendered, [&shown](const QString &src) { return shown.contains(src); }, job->look);
    if (job->cancelled)
        return;

    const QStringList parts = read_view_html::pieces(page.html, job->piece_size);
    {
        // Set before the first piece is queued, because the view may read the headings before the
        // last one arrives.
        std::lock_guard lock(job->mutex);
        job->headings = std::move(page.headings);
        job->piece_count = int(parts.size());
    }
    for (int i = 0; i < parts.size(); ++i) {
        if (job->cancelled)
            return;
        Piece piece = parse(*job, i, parts[i]);
        std::lock_guard lock(job->mutex);
        job->ready.push_back(std::move(piece));
    }
    std::lock_guard lock(job->mutex);
    job->finished = true;
}

} // namespace read_view_build
