/*
 * Lays out, paints and handles input for one transfer row of the transfers list. layout() works
 * out every rectangle and text of a row from the style option and the model's roles. Both paint()
 * and editorEvent() call it, so drawing and hit testing use the same geometry. sizeHint gives
 * every row one height, whatever its state, with room for the tallest second line. Clicks and the
 * space bar on a row's Cancel or Retry button become cancelRequested or retryRequested signals
 * carrying its Transfer. The static helpers also build the progress text and the spoken text that
 * the list's proxy serves for accessibility.
 */
#include "TransferRowView.h"

#include "Transfer.h"
#include "TransferListModel.h"
#include "service/DisplayFormat.h"
#include "widgets/ColorRole.h"
#include "widgets/SymbolIcon.h"
#include "widgets/TextStyle.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <algorithm>

namespace {

// Pixel geometry. rowInsetX and rowInsetY inset the row from its cell, and paddingY adds room
// above and below the content. sizeHint adds back exactly what layout() takes off, so the content
// block fits the row.
constexpr int rowInsetX = 10;
constexpr int rowInsetY = 2;
constexpr int paddingY = 4;
constexpr int spacing = 10;
constexpr int stackSpacing = 3;
constexpr int minimumGap = 4;
constexpr int symbolFrame = 20;
constexpr int symbolSize = 17;
constexpr int buttonSize = 22;
constexpr int buttonSymbol = 16;
constexpr int barHeight = 4;
constexpr int labelSpacing = 4;

QFont nameFont(const QFont& base) {
    return TextStyle::font(TextStyle::callout, QFont::Medium, base);
}

QFont captionFont(const QFont& base) {
    return TextStyle::font(TextStyle::caption, QFont::Normal, base);
}

QFont progressFont(const QFont& base) {
    return TextStyle::monospaced(TextStyle::caption, QFont::Normal, base);
}

bool isDark(const QPalette& palette) {
    // A window colour below mid lightness (under 128 of 255) counts as a dark theme, which picks
    // the dark variants of the tint colours below.
    return palette.color(QPalette::Window).lightness() < 128;
}

QColor blue(const QPalette& palette) {
    return isDark(palette) ? QColor(10, 132, 255) : QColor(0, 122, 255);
}

QColor green(const QPalette& palette) {
    return isDark(palette) ? QColor(48, 209, 88) : QColor(52, 199, 89);
}

QColor red(const QPalette& palette) {
    return isDark(palette) ? QColor(255, 69, 58) : QColor(255, 59, 48);
}

// Room for the tallest second line, two lines of a failure or the bar above the byte counts, so
// that every row has one height.
int secondLineHeight(const QFont& base) {
    const QFontMetrics caption(captionFont(base));
    const QFontMetrics progress(progressFont(base));
    // Example: a caption 14 high with line spacing 16 needs 30 for two lines. A progress font 14
    // high needs 4 + 3 + 14 = 21 for the bar stack. So 30 is used.
    return std::max(caption.lineSpacing() + caption.height(),
                    barHeight + stackSpacing + progress.height());
}

void drawSymbol(QPainter* painter, const QRect& frame, const QString& symbol, int size,
                const QColor& color) {
    // The pixmap is made at the device's pixel ratio so the symbol stays sharp on high-density
    // screens, then centred in the frame. A 17 symbol in a 20 frame sits 1.5 pixels in on each
    // side.
    const QPixmap pixmap =
        SymbolIcon::tinted(symbol, size, color, painter->device()->devicePixelRatioF());
    painter->drawPixmap(QPointF(frame.left() + (frame.width() - size) / 2.0,
                                frame.top() + (frame.height() - size) / 2.0),
                        pixmap);
}

// Queued and active transfers can be cancelled, and cancelled and failed ones retried. Completed
// ones, and any state not listed, get no button.
TransferRowView::Button buttonFor(Transfer::State state) {
    switch (state) {
    case Transfer::State::queued:
    case Transfer::State::active:
        return TransferRowView::Button::cancel;
    case Transfer::State::cancelled:
    case Transfer::State::failed:
        return TransferRowView::Button::retry;
    case Transfer::State::completed:
        break;
    }
    return TransferRowView::Button::none;
}

// The second line's texts by state, into `layout`; returns the height they take.
int fillSecondLine(TransferRowView::Layout& layout, Transfer::State state, const QModelIndex& index,
                   const QFont& base, int width) {
    const QFontMetrics caption(captionFont(base));
    switch (state) {
    case Transfer::State::queued:
        layout.secondLines << QStringLiteral("Queued");
        break;
    case Transfer::State::active: {
        // Active rows show byte counts under a bar. A missing fraction draws an empty track, and
        // clamping keeps the fill inside the track. The height returned is the bar, the gap and
        // one progress line.
        layout.secondLines << TransferRowView::progressText(
            index.data(TransferListModel::BytesCompletedRole).toLongLong(),
            index.data(TransferListModel::BytesTotalRole).toLongLong());
        const QVariant fraction = index.data(TransferListModel::FractionRole);
        layout.barValue = fraction.isValid() ? std::clamp(fraction.toDouble(), 0.0, 1.0) : 0.0;
        return barHeight + stackSpacing + QFontMetrics(progressFont(base)).height();
    }
    case Transfer::State::completed:
        layout.secondLines << QStringLiteral("Completed");
        break;
    case Transfer::State::cancelled:
        layout.secondLines << QStringLiteral("Cancelled");
        break;
    case Transfer::State::failed:
        // The failure message may wrap to two lines. The width is narrowed by the symbol and gap
        // that drawSecondLabel puts before the text; that symbol is as wide as a caption line is
        // high.
        layout.secondLines =
            TransferRowView::twoLines(index.data(TransferListModel::FailureMessageRole).toString(),
                                      captionFont(base), width - caption.height() - labelSpacing);
        if (layout.secondLines.size() > 1)
            return caption.lineSpacing() * (layout.secondLines.size() - 1) + caption.height();
        break;
    }
    return caption.height();
}

// The second line's texts from `left`, one below the other.
void drawSecondLines(QPainter* painter, const TransferRowView::Layout& layout, int left,
                     const QColor& color, const QFont& base) {
    const QFont caption = captionFont(base);
    const QFontMetrics metrics(caption);
    painter->setFont(caption);
    painter->setPen(color);
    // Each line steps down by the font's line spacing. The right edge is the name's right edge, so
    // text that starts after a symbol is narrower but ends in the same place.
    for (int line = 0; line < layout.secondLines.size(); ++line)
        painter->drawText(QRect(left, layout.secondLine.top() + line * metrics.lineSpacing(),
                                layout.name.right() + 1 - left, metrics.height()),
                          Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                          layout.secondLines[line]);
}

// The second line with a symbol before the text, as a label draws it.
void drawSecondLabel(QPainter* painter, const TransferRowView::Layout& layout,
                     const QString& symbol, const QColor& color, const QFont& base) {
    // The symbol is a square as tall as a caption line, so it lines up with the first line of
    // text.
    const int size = QFontMetrics(captionFont(base)).height();
    drawSymbol(painter, QRect(layout.name.left(), layout.secondLine.top(), size, size), symbol,
               size, color);
    drawSecondLines(painter, layout, layout.name.left() + size + labelSpacing, color, base);
}

// The progress bar with the byte counts below it.
void drawProgress(QPainter* painter, const TransferRowView::Layout& layout, const QPalette& palette,
                  const QFont& base) {
    const qreal radius = barHeight / 2.0;
    QPainterPath trackShape;
    trackShape.addRoundedRect(QRectF(layout.bar), radius, radius);
    painter->fillPath(trackShape, ColorRole::withAlpha(palette.color(QPalette::Text), 0.12));
    if (layout.barValue > 0) {
        QRectF filled(layout.bar);
        // The fill is at least barHeight wide, so a tiny fraction still shows a round dot rather
        // than a sliver. At width 200 and value 0.01, the computed 2 pixels become 4.
        filled.setWidth(std::max(qreal(barHeight), filled.width() * layout.barValue));
        QPainterPath fillShape;
        fillShape.addRoundedRect(filled, radius, radius);
        painter->fillPath(fillShape, palette.color(QPalette::Highlight));
    }
    const QFont font = progressFont(base);
    painter->setFont(font);
    painter->setPen(ColorRole::secondary(palette));
    // The byte counts sit one spacing below the bar, using the text that fillSecondLine stored as
    // the first second-line entry.
    painter->drawText(QRect(layout.bar.left(), layout.bar.bottom() + 1 + stackSpacing,
                            layout.bar.width(), QFontMetrics(font).height()),
                      Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      layout.secondLines.value(0));
}

// The Cancel or Retry symbol, and the focus ring of the current row of a focused list (the space
// bar presses its button).
void drawButton(QPainter* painter, const TransferRowView::Layout& layout,
                const QStyleOptionViewItem& option) {
    const QPalette& palette = option.palette;
    if (layout.button == TransferRowView::Button::cancel)
        drawSymbol(painter, layout.buttonRect, QStringLiteral("xmark.circle.fill"), buttonSymbol,
                   ColorRole::secondary(palette));
    else if (layout.button == TransferRowView::Button::retry)
        drawSymbol(painter, layout.buttonRect, QStringLiteral("arrow.clockwise"), buttonSymbol,
                   palette.color(QPalette::Highlight));
    // The ring is drawn only on the row that has focus. It wraps the button when there is one,
    // since that is what the space bar presses. Otherwise it wraps the row, inset by half the
    // row's side inset.
    if (!(option.state & QStyle::State_HasFocus))
        return;
    painter->setPen(QPen(palette.color(QPalette::Highlight), 1.5));
    painter->setBrush(Qt::NoBrush);
    const QRectF around =
        layout.button != TransferRowView::Button::none
            ? QRectF(layout.buttonRect).adjusted(1, 1, -1, -1)
            : QRectF(option.rect).adjusted(rowInsetX / 2.0, 1.5, -rowInsetX / 2.0, -1.5);
    painter->drawRoundedRect(around, 5, 5);
}

} // namespace

TransferRowView::TransferRowView(QObject* parent)
    : QStyledItemDelegate(parent) {}

QString TransferRowView::progressText(qint64 bytesCompleted, qint64 bytesTotal) {
    QString text = DisplayFormat::byteCount(quint64(bytesCompleted));
    // A total below 1 is treated as an unknown size, and only the completed count is shown.
    if (bytesTotal >= 1)
        text += QStringLiteral(" / ") + DisplayFormat::byteCount(quint64(bytesTotal));
    return text;
}

QString TransferRowView::spokenState(const Transfer& transfer) {
    switch (transfer.state()) {
    case Transfer::State::queued:
        return QStringLiteral("queued");
    case Transfer::State::active: {
        // From the byte counts, since the fraction times 100 in floating point can land just
        // below a whole number (29 of 100 bytes gives 28.999…). No known size: 0.
        qint64 percent = 0;
        if (transfer.bytesTotal() >= 1)
            percent =
                std::min<qint64>(100, transfer.bytesCompleted() * 100 / transfer.bytesTotal());
        return QStringLiteral("in progress %1 percent").arg(percent);
    }
    case Transfer::State::completed:
        return QStringLiteral("completed");
    case Transfer::State::cancelled:
        return QStringLiteral("cancelled");
    case Transfer::State::failed:
        return QStringLiteral("failed");
    }
    return {};
}

QString TransferRowView::accessibleText(const Transfer& transfer) {
    const QString direction = transfer.direction() == Transfer::Direction::download
                                  ? QStringLiteral("Download")
                                  : QStringLiteral("Upload");
    // Gives, for example, "Download report.pdf, in progress 42 percent"; the proxy serves it as
    // the row's accessible text.
    return direction + QLatin1Char(' ') + transfer.name() + QStringLiteral(", ") +
           spokenState(transfer);
}

QStringList TransferRowView::twoLines(const QString& text, const QFont& font, int width) {
    // A width below 1 is raised to 1 so the layout always breaks against a positive width.
    width = std::max(width, 1);
    // Line breaks in the message break lines here too.
    QString flow = text;
    // CRLF is replaced first so it becomes one break rather than two; QTextLayout breaks lines at
    // QChar::LineSeparator.
    flow.replace(QLatin1String("\r\n"), QString(QChar::LineSeparator));
    flow.replace(QLatin1Char('\r'), QChar::LineSeparator);
    flow.replace(QLatin1Char('\n'), QChar::LineSeparator);
    // Trailing whitespace is dropped from each shown line, including the separator that ends a
    // forced break, since QChar::isSpace counts separators.
    const auto trimmedEnd = [](QString line) {
        while (!line.isEmpty() && line.back().isSpace())
            line.chop(1);
        return line;
    };

    QStringList lines;
    QTextLayout layout(flow, font);
    QTextOption option;
    // Words wrap at spaces, and a word longer than the width breaks anywhere, so a long path still
    // fits.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    // At most two lines come out. An invalid line from createLine means the text is used up.
    while (lines.size() < 2) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        const int end = line.textStart() + line.textLength();
        if (lines.size() == 1 && end < flow.size()) {
            // The second line takes what is left, cut at its end.
            QString rest = flow.mid(line.textStart());
            // Forced breaks inside the rest become spaces so the elided second line stays on one
            // line. For a three-line message, the second line shows the last two lines joined and
            // cut with an ellipsis.
            rest.replace(QChar::LineSeparator, QLatin1Char(' '));
            lines << QFontMetrics(font).elidedText(trimmedEnd(rest), Qt::ElideRight, width);
            break;
        }
        lines << trimmedEnd(flow.mid(line.textStart(), line.textLength()));
    }
    layout.endLayout();
    return lines;
}

TransferRowView::Layout TransferRowView::layout(const QStyleOptionViewItem& option,
                                                const QModelIndex& index) const {
    Layout layout;
    const auto state = index.data(TransferListModel::StateRole).value<Transfer::State>();
    const QRect row =
        option.rect.adjusted(rowInsetX, rowInsetY + paddingY, -rowInsetX, -rowInsetY - paddingY);
    const int middle = row.top() + row.height() / 2;
    layout.symbol = QRect(row.left(), middle - symbolFrame / 2, symbolFrame, symbolFrame);
    layout.button = buttonFor(state);
    const int textLeft = layout.symbol.right() + 1 + spacing;
    int textRight = row.right() + 1 - spacing - minimumGap;
    // A button takes the right 22 pixels, 328 to 349 in that example. The text then ends a
    // spacing, the minimum gap and another spacing before it: at 304, for a width of 264. Without
    // a button the text ends at 336, for a width of 296.
    if (layout.button != Button::none) {
        layout.buttonRect =
            QRect(row.right() + 1 - buttonSize, middle - buttonSize / 2, buttonSize, buttonSize);
        textRight = layout.buttonRect.left() - spacing - minimumGap - spacing;
    }
    const int width = std::max(0, textRight - textLeft);
    // The second line's height depends on the state, so it is worked out before the name is
    // placed.
    const int secondHeight = fillSecondLine(layout, state, index, option.font, width);

    // The name and the second line, centred together in the row.
    const QFontMetrics nameMetrics(nameFont(option.font));
    const int block = nameMetrics.height() + stackSpacing + secondHeight;
    // Centring the name and the second line as one block keeps both a one-line row and a two-line
    // failure balanced within the fixed row height.
    const int top = row.top() + (row.height() - block) / 2;
    layout.name = QRect(textLeft, top, width, nameMetrics.height());
    // Middle elision keeps both the start and the end of the name visible.
    layout.shownName = nameMetrics.elidedText(index.data(TransferListModel::NameRole).toString(),
                                              Qt::ElideMiddle, width);
    const int secondTop = layout.name.bottom() + 1 + stackSpacing;
    layout.secondLine = QRect(textLeft, secondTop, width, secondHeight);
    // Only active rows get a bar, at the top of the second line; drawProgress puts the byte counts
    // under it.
    if (state == Transfer::State::active)
        layout.bar = QRect(textLeft, secondTop, width, barHeight);
    return layout;
}

QSize TransferRowView::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    // The height never depends on the index, so every row has the same size whatever its state, as
    // the list's uniform item sizes expect. It is the tallest of the symbol frame, the button and
    // the text stack, plus the insets that layout() removes on both sides.
    const int text =
        QFontMetrics(nameFont(option.font)).height() + stackSpacing + secondLineHeight(option.font);
    const int content = std::max({symbolFrame, buttonSize, text});
    return QSize(240, content + 2 * (paddingY + rowInsetY));
}

void TransferRowView::paint(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const {
    const Layout layout = this->layout(option, index);
    const auto state = index.data(TransferListModel::StateRole).value<Transfer::State>();
    const auto direction =
        index.data(TransferListModel::DirectionRole).value<Transfer::Direction>();
    const QPalette& palette = option.palette;

    // The painter's font, pen and hints are restored afterwards so the settings made here don't
    // carry into the next row.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (direction == Transfer::Direction::download)
        drawSymbol(painter, layout.symbol, QStringLiteral("arrow.down.circle"), symbolSize,
                   blue(palette));
    else
        drawSymbol(painter, layout.symbol, QStringLiteral("arrow.up.circle"), symbolSize,
                   green(palette));

    painter->setFont(nameFont(option.font));
    painter->setPen(palette.color(QPalette::Text));
    painter->drawText(layout.name, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      layout.shownName);

    // Queued and cancelled rows show plain secondary text. Completed and failed rows show their
    // text after a green or red symbol.
    switch (state) {
    case Transfer::State::queued:
    case Transfer::State::cancelled:
        drawSecondLines(painter, layout, layout.name.left(), ColorRole::secondary(palette),
                        option.font);
        break;
    case Transfer::State::active:
        drawProgress(painter, layout, palette, option.font);
        break;
    case Transfer::State::completed:
        drawSecondLabel(painter, layout, QStringLiteral("checkmark.circle.fill"), green(palette),
                        option.font);
        break;
    case Transfer::State::failed:
        drawSecondLabel(painter, layout, QStringLiteral("exclamationmark.triangle.fill"),
                        red(palette), option.font);
        break;
    }
    // Drawn last so the button and the focus ring sit above everything else.
    drawButton(painter, layout, option);
    painter->restore();
}

bool TransferRowView::editorEvent(QEvent* event, QAbstractItemModel*,
                                  const QStyleOptionViewItem& option, const QModelIndex& index) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        // A double click is two presses, as on any button.
        auto* mouse = static_cast<QMouseEvent*>(event);
        const Layout layout = this->layout(option, index);
        const bool onButton = mouse->button() == Qt::LeftButton && layout.button != Button::none &&
                              layout.buttonRect.contains(mouse->pos());
        // A press counts only when the left button lands on the row's button. Returning true tells
        // the view the delegate took it. The index is persistent, so it still names the same
        // transfer if newer rows are inserted above it before the release.
        m_pressed = onButton ? QPersistentModelIndex(index) : QPersistentModelIndex();
        m_pressedButton = layout.button;
        return onButton;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton || !m_pressed.isValid())
            return false;
        const bool same = m_pressed == index;
        // Cleared before the checks, so one press fires its button at most once.
        m_pressed = QPersistentModelIndex();
        const Layout layout = this->layout(option, index);
        // The button must still be the one pressed: a transfer may have failed meanwhile.
        if (!same || layout.button != m_pressedButton || !layout.buttonRect.contains(mouse->pos()))
            return false;
        press(index, layout.button);
        return true;
    }
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        // Auto-repeat is ignored, so holding the key presses the button only once.
        if ((key->key() != Qt::Key_Space && key->key() != Qt::Key_Select) || key->isAutoRepeat())
            return false;
        // The keyboard path has no position to check, so the button comes straight from the row's
        // current state.
        const Button button =
            buttonFor(index.data(TransferListModel::StateRole).value<Transfer::State>());
        if (button == Button::none)
            return false;
        press(index, button);
        return true;
    }
    default:
        return false;
    }
}

void TransferRowView::press(const QModelIndex& index, Button button) {
    // The signals carry the Transfer itself, which the queue view hands to the manager.
    auto* transfer = index.data(TransferListModel::TransferRole).value<Transfer*>();
    if (!transfer)
        return;
    if (button == Button::cancel)
        emit cancelRequested(transfer);
    else if (button == Button::retry)
        emit retryRequested(transfer);
}
