/*
 * Builds the transfers panel: a header with a title and a Clear Finished button, above a stack
 * that shows either an empty-state view or the list. The list reads TransferListModel through
 * NewestFirst, a proxy that reverses the rows, and paints them with a TransferRowView delegate.
 * The delegate's cancel and retry signals go straight to the manager. Signals from the source
 * model keep two pieces of view state current: which page of the stack shows, and whether Clear
 * Finished is enabled. The proxy connects to the source before the panel does, so on an insert the
 * list already holds the new row when the stack switches to it.
 */
#include "TransferQueueView.h"

#include "Transfer.h"
#include "TransferListModel.h"
#include "TransferManager.h"
#include "widgets/ContentUnavailableView.h"
#include "widgets/TextStyle.h"

#include <QAbstractProxyModel>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// The rows of a flat list model in reverse order, each with its spoken text. The row numbers map
// by arithmetic, and a changed row stays one changed row. The source is a list that only
// inserts, removes and resets; it never moves rows.
class NewestFirst : public QAbstractProxyModel {
public:
    NewestFirst(QAbstractItemModel* source, QObject* parent)
        : QAbstractProxyModel(parent) {
        QAbstractProxyModel::setSourceModel(source);
        // Each source change is forwarded as the same kind of change on the mirrored rows. Changes
        // under a valid parent are ignored because the proxy is flat.
        connect(source, &QAbstractItemModel::rowsAboutToBeInserted, this,
                [this](const QModelIndex& parent, int first, int last) {
                    if (parent.isValid())
                        return;
                    const int count = sourceModel()->rowCount();
                    // This runs before the insert, so count is still the old size. The new source
                    // rows first..last land at proxy rows count - first through count - first +
                    // (last - first). Appending one row to three (first = last = 3) gives proxy
                    // row 0. Inserting two rows at the front of three (0..1) gives proxy rows
                    // 3..4.
                    beginInsertRows(QModelIndex(), count - first, count - first + last - first);
                });
        connect(source, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex& parent) {
            if (!parent.isValid())
                endInsertRows();
        });
        connect(source, &QAbstractItemModel::rowsAboutToBeRemoved, this,
                [this](const QModelIndex& parent, int first, int last) {
                    if (parent.isValid())
                        return;
                    const int count = sourceModel()->rowCount();
                    // The count is still unchanged here, so rows first..last mirror to count - 1 -
                    // last through count - 1 - first. Removing rows 1..2 of five gives proxy rows
                    // 2..3.
                    beginRemoveRows(QModelIndex(), count - 1 - last, count - 1 - first);
                });
        connect(source, &QAbstractItemModel::rowsRemoved, this, [this](const QModelIndex& parent) {
            if (!parent.isValid())
                endRemoveRows();
        });
        connect(source, &QAbstractItemModel::modelAboutToBeReset, this,
                [this] { beginResetModel(); });
        connect(source, &QAbstractItemModel::modelReset, this, [this] { endResetModel(); });
        connect(
            source, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& topLeft, const QModelIndex& bottomRight, QVector<int> roles) {
                if (topLeft.parent().isValid())
                    return;
                // Whatever changes a row changes what it says.
                if (!roles.isEmpty() && !roles.contains(Qt::AccessibleTextRole))
                    roles.append(Qt::AccessibleTextRole);
                // Reversing flips the range: the source's bottom row is the proxy's top row. So
                // the corners swap by row while each keeps the column of its own side, which gives
                // a proper top-left and bottom-right. An empty role list means every role and is
                // passed on unchanged.
                emit dataChanged(mapFromSource(bottomRight).siblingAtColumn(topLeft.column()),
                                 mapFromSource(topLeft).siblingAtColumn(bottomRight.column()),
                                 roles);
            });
    }

    // Indexes carry no internal pointer; row and column alone identify an item, and requests out
    // of range give an invalid index.
    QModelIndex index(int row, int column,
                      const QModelIndex& parent = QModelIndex()) const override {
        if (parent.isValid() || row < 0 || row >= rowCount() || column < 0 ||
            column >= columnCount())
            return QModelIndex();
        return createIndex(row, column);
    }
    QModelIndex parent(const QModelIndex&) const override { return QModelIndex(); }
    int rowCount(const QModelIndex& parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : sourceModel()->rowCount();
    }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : sourceModel()->columnCount();
    }
    // No mapping table is kept: proxy row r is source row count - 1 - r, using the source's count
    // at call time. With five rows, proxy row 1 maps to source row 3.
    QModelIndex mapToSource(const QModelIndex& proxy) const override {
        if (!proxy.isValid())
            return QModelIndex();
        return sourceModel()->index(sourceModel()->rowCount() - 1 - proxy.row(), proxy.column());
    }
    QModelIndex mapFromSource(const QModelIndex& source) const override {
        if (!source.isValid() || source.parent().isValid())
            return QModelIndex();
        return index(sourceModel()->rowCount() - 1 - source.row(), source.column());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        // Accessible text is built here from the row's Transfer rather than read from the source,
        // so it names direction, name and state. The base class maps the TransferRole lookup to
        // the source. A row without a transfer gets no accessible text.
        if (role == Qt::AccessibleTextRole) {
            const auto* transfer = QAbstractProxyModel::data(index, TransferListModel::TransferRole)
                                       .value<Transfer*>();
            return transfer ? TransferRowView::accessibleText(*transfer) : QVariant();
        }
        return QAbstractProxyModel::data(index, role);
    }
};

} // namespace

TransferQueueView::TransferQueueView(TransferManager& manager, QWidget* parent)
    : QWidget(parent)
    , m_manager(manager)
    , m_model(new TransferListModel(&manager, this))
    , m_rows(new NewestFirst(m_model, this))
    , m_clear(new QPushButton(QStringLiteral("Clear Finished"), this))
    , m_stack(new QStackedWidget(this))
    , m_empty(new ContentUnavailableView(m_stack))
    , m_list(new QListView(m_stack)) {
    m_rowView = new TransferRowView(m_list);
    // Fixed at the same size that sizeHint reports, so the panel keeps its size whatever it holds.
    setFixedSize(360, 380);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(buildHeader());
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    layout->addWidget(divider);
    setUpList();
    layout->addWidget(m_stack, 1);

    // Row buttons only raise signals; the manager acts on them.
    connect(m_rowView, &TransferRowView::cancelRequested, this,
            [this](Transfer* transfer) { m_manager.cancel(transfer); });
    connect(m_rowView, &TransferRowView::retryRequested, this,
            [this](Transfer* transfer) { m_manager.retry(transfer); });
    // New transfers come queued: they change what is shown, never what can be cleared.
    connect(m_model, &QAbstractItemModel::rowsInserted, this, &TransferQueueView::updateContent);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, [this] {
        updateContent();
        updateClearFinished();
    });
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        updateContent();
        updateClearFinished();
    });
    // A change of state can finish or unfinish a transfer, and that decides whether Clear Finished
    // is enabled.
    connect(m_model, &QAbstractItemModel::dataChanged, this, &TransferQueueView::statesChanged);
    // Runs once at the start, so a manager that already holds transfers shows them with the right
    // button state.
    updateContent();
    updateClearFinished();
    // Focus given to the panel goes to the list, whose current row takes the space bar.
    setFocusProxy(m_list);
}

// The title and "Clear Finished".
QLayout* TransferQueueView::buildHeader() {
    auto* header = new QHBoxLayout;
    header->setContentsMargins(14, 10, 14, 10);
    auto* title = new QLabel(QStringLiteral("Transfers"), this);
    title->setObjectName(QStringLiteral("title"));
    title->setFont(TextStyle::font(TextStyle::body, QFont::Bold));
    m_clear->setObjectName(QStringLiteral("clearFinished"));
    m_clear->setFlat(true);
    m_clear->setAutoDefault(false);
    m_clear->setFont(TextStyle::font(TextStyle::callout));
    connect(m_clear, &QPushButton::clicked, this, [this] { m_manager.clearFinished(); });
    header->addWidget(title);
    header->addStretch(1);
    header->addWidget(m_clear);
    return header;
}

// The list of transfers, or the empty state in its place while there are none.
void TransferQueueView::setUpList() {
    m_empty->setObjectName(QStringLiteral("noTransfers"));
    m_empty->setContent(QStringLiteral("arrow.up.arrow.down"), QStringLiteral("No Transfers"),
                        QStringLiteral("Download a file, or drag files here to upload."));
    m_list->setObjectName(QStringLiteral("transfers"));
    m_list->setAccessibleName(QStringLiteral("Transfers"));
    // The list shows the reversed proxy, so the newest transfer is row 0 and the delegate receives
    // proxy indexes.
    m_list->setModel(m_rows);
    m_list->setItemDelegate(m_rowView);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Rows share one height, so a change of state repaints its row and lays out nothing.
    m_list->setUniformItemSizes(true);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_stack->addWidget(m_empty);
    m_stack->addWidget(m_list);
}

TransferRowView::Layout TransferQueueView::rowLayout(int row) const {
    // Builds the option the way the list does for painting: from the viewport, the list's font and
    // the row's current rectangle. This way the returned geometry matches what is drawn. A row out
    // of range gives an empty Layout.
    const QModelIndex index = m_rows->index(row, 0);
    if (!index.isValid())
        return {};
    QStyleOptionViewItem option;
    option.initFrom(m_list->viewport());
    option.font = m_list->font();
    option.rect = m_list->visualRect(index);
    return m_rowView->layout(option, index);
}

void TransferQueueView::updateContent() {
    m_stack->setCurrentWidget(m_model->rowCount() == 0 ? static_cast<QWidget*>(m_empty) : m_list);
}

void TransferQueueView::statesChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                      const QVector<int>& roles) {
    // An empty role list means any role may have changed, so the state is checked then too.
    if (!roles.isEmpty() && !roles.contains(TransferListModel::StateRole))
        return;
    // These are source rows, because this slot listens to the source model. One finished row in
    // the range is enough to enable the button without scanning the rest.
    for (int row = topLeft.row(); row <= bottomRight.row(); ++row) {
        const auto* transfer =
            m_model->index(row).data(TransferListModel::TransferRole).value<Transfer*>();
        if (transfer && transfer->isFinished()) {
            m_clear->setEnabled(true);
            return;
        }
    }
    // A retried transfer may have been the last finished one.
    if (m_clear->isEnabled())
        updateClearFinished();
}

void TransferQueueView::updateClearFinished() {
    // From the rows shown: after the manager is gone its list is too.
    bool anyFinished = false;
    // Stops at the first finished row.
    for (int row = 0; row < m_model->rowCount() && !anyFinished; ++row) {
        const auto* transfer =
            m_model->index(row).data(TransferListModel::TransferRole).value<Transfer*>();
        anyFinished = transfer && transfer->isFinished();
    }
    m_clear->setEnabled(anyFinished);
}
