#pragma once

#include <QPersistentModelIndex>
#include <QStringList>
#include <QStyledItemDelegate>

class Transfer;

// Draws one transfer of the panel's list: its direction symbol, its name cut in the middle, the
// second line by state (progress bar and byte counts while active, a two-line failure), and a
// trailing Cancel or Retry button, which a click or the space bar on the current row presses.
// Every row has the same height, so a change of state never lays out the whole list again.
class TransferRowView : public QStyledItemDelegate {
    Q_OBJECT

public:
    enum class Button { none, cancel, retry };

    // Where the parts of a row go, and what they show.
    struct Layout {
        QRect symbol;
        QRect name;
        QString shownName;
        // The box of everything below the name.
        QRect secondLine;
        // The second line's texts as drawn: "Queued", the progress text, "Completed",
        // "Cancelled", or the failure message's one or two lines.
        QStringList secondLines;
        // The progress bar of an active transfer, and how full it is (0 to 1).
        QRect bar;
        double barValue = 0;
        Button button = Button::none;
        QRect buttonRect;
    };

    explicit TransferRowView(QObject* parent = nullptr);

    // The bytes done in the decimal byte-count format, followed by " / " and the total once the
    // total is known.
    static QString progressText(qint64 bytesCompleted, qint64 bytesTotal);
    // "queued", "in progress {percent} percent", "completed", "cancelled" or "failed".
    static QString spokenState(const Transfer& transfer);
    // "{Download|Upload} {name}, {spoken state}": the row as one accessible element.
    static QString accessibleText(const Transfer& transfer);
    // The text wrapped to `width` in at most two lines, the second cut with an ellipsis when
    // text remains.
    static QStringList twoLines(const QString& text, const QFont& font, int width);

    Layout layout(const QStyleOptionViewItem& option, const QModelIndex& index) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

signals:
    void cancelRequested(Transfer* transfer);
    void retryRequested(Transfer* transfer);

private:
    void press(const QModelIndex& index, Button button);

    // The row whose button the mouse went down on, and which button it was, until it comes up.
    QPersistentModelIndex m_pressed;
    Button m_pressedButton = Button::none;
};
