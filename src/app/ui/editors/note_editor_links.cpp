// NoteEditor: following the links of a note with Ctrl+click.
#include "app/ui/editors/note_editor.h"

#include "app/markdown/note_links.h"
#include "app/storage/embed_resolver.h"
#include "app/storage/file_manager.h"
#include "app/ui/dialogs/modern_dialog.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QMouseEvent>
#include <QTextBlock>
#include <QUrl>

std::function<bool(const QUrl &)> NoteEditor::url_opener = [](const QUrl &url) {
    return QDesktopServices::openUrl(url);
};

namespace {

bool wants_link(const QMouseEvent *event)
{
    return event->button() == Qt::LeftButton && (event->modifiers() & Qt::ControlModifier);
}

// Where a link to a missing note would put it: a wiki path from the vault root (as they are
// written), a Markdown path from the note's folder, a bare name beside the note. No value for a
// path that climbs out of the vault, names a hidden folder or a file that is not a note.
std::optional<QString> new_note_id(const NoteLink &link, const QString &context)
{
    QString path = link.path;
    if (link.kind == NoteLink::Kind::markdown)
        path = QUrl::fromPercentEncoding(path.toUtf8());
    if (path.startsWith(u'/') || path.endsWith(u'/') || path.contains(u'\\'))
        return std::nullopt;
    const QString folder = EmbedResolver::folder_of(context);
    const bool from_root = link.kind == NoteLink::Kind::wiki && path.contains(u'/');
    const std::optional<QString> id =
        EmbedResolver::clean_relative(from_root || folder.isEmpty() ? path : folder + u'/' + path);
    if (!id || id->isEmpty())
        return std::nullopt;
    for (const QString &part : id->split(u'/'))
        if (part.startsWith(u'.'))
            return std::nullopt;
    if (embed_kind_of(*id) != EmbedKind::note && embed_kind_of(*id) != EmbedKind::other)
        return std::nullopt;
    return id->endsWith(QLatin1String(".md")) ? *id : *id + QStringLiteral(".md");
}

} // namespace

std::optional<NoteLink> NoteEditor::link_at(const QPoint &viewport_pos) const
{
    const QTextCursor at = cursorForPosition(viewport_pos);
    const QTextBlock block = at.block();
    if (!block.isValid())
        return std::nullopt;
    const QList<NoteLink> links = note_links::in_line(block.text());
    const NoteLink *link = note_links::at(links, at.positionInBlock());
    if (!link)
        return std::nullopt;
    // On the link itself: a click in the blank after a line that ends with a link lands on its end.
    QTextCursor end(block);
    end.setPosition(block.position() + int(link->end));
    const QRect after = cursorRect(end);
    if (viewport_pos.y() >= after.top() && viewport_pos.y() <= after.bottom() && viewport_pos.x() > after.right() + 4)
        return std::nullopt;
    return *link;
}

void NoteEditor::mousePressEvent(QMouseEvent *event)
{
    _pressed_link.reset();
    if (wants_link(event)) {
        if (const std::optional<NoteLink> link = link_at(event->position().toPoint())) {
            const QTextBlock block = cursorForPosition(event->position().toPoint()).block();
            _pressed_link = PendingLink{block.blockNumber(), link->start, bool(event->modifiers() & Qt::ShiftModifier)};
            event->accept();
            return;
        }
    }
    QTextEdit::mousePressEvent(event);
}

void NoteEditor::mouseReleaseEvent(QMouseEvent *event)
{
    if (_pressed_link && event->button() == Qt::LeftButton) {
        const PendingLink pressed = *_pressed_link;
        _pressed_link.reset();
        event->accept();
        const std::optional<NoteLink> link = link_at(event->position().toPoint());
        const QTextBlock block = cursorForPosition(event->position().toPoint()).block();
        // Released where it was pressed: a drag away from the link follows nothing.
        if (link && block.blockNumber() == pressed.block && link->start == pressed.start)
            follow_link(*link, pressed.new_tab);
        return;
    }
    QTextEdit::mouseReleaseEvent(event);
}

void NoteEditor::mouseMoveEvent(QMouseEvent *event)
{
    if (_pressed_link) {
        event->accept();
        return;
    }
    QTextEdit::mouseMoveEvent(event);
    // A link under the mouse with Ctrl held shows that a click follows it.
    const bool over_link = (event->modifiers() & Qt::ControlModifier) && event->buttons() == Qt::NoButton
                           && link_at(event->position().toPoint());
    viewport()->setCursor(over_link ? Qt::PointingHandCursor : Qt::IBeamCursor);
}

void NoteEditor::_say_link_cannot_open(const QString &target, const QString &why)
{
    ModernAlert::show(this, QStringLiteral("No se puede abrir el enlace"),
                      QStringLiteral("No se puede abrir «%1»: %2").arg(target, why));
}

void NoteEditor::follow_link(const NoteLink &link, bool new_tab)
{
    if (link.kind == NoteLink::Kind::web) {
        const QUrl url(link.target, QUrl::StrictMode);
        const QString scheme = url.scheme().toLower();
        if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
            _say_link_cannot_open(link.target, QStringLiteral("no es una dirección web válida."));
            return;
        }
        if (!url_opener(url))
            _say_link_cannot_open(link.target, QStringLiteral("el navegador no se pudo abrir."));
        return;
    }
    if (link.path.isEmpty()) {
        if (!link.heading.isEmpty())
            scroll_to_header(link.heading);
        return;
    }
    if (!fm)
        return;
    const QString context = embed_context();
    const EmbedResolution r = fm->resolve_link(link.target, context);
    if (r.found()) {
        if (r.kind != EmbedKind::note) {
            _say_link_cannot_open(link.path, QStringLiteral("un enlace solo abre notas (.md)."));
            return;
        }
        if (r.id == context && !link.heading.isEmpty() && !new_tab) {
            scroll_to_header(link.heading);
            return;
        }
        emit note_link_activated(r.id, r.target.fragment, new_tab);
        return;
    }
    if (r.status == EmbedResolution::Status::missing) {
        const std::optional<QString> id = new_note_id(link, context);
        // A link to a folder leads nowhere a note could be made.
        if (id && !QFileInfo(fm->get_abs_path(id->chopped(3))).isDir()) {
            emit missing_note_link_activated(*id, new_tab);
            return;
        }
    }
    _say_link_cannot_open(link.path, QStringLiteral("apunta fuera de la bóveda, a una carpeta o a algo que no es una nota."));
}
