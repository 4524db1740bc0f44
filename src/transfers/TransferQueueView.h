#pragma once

#include <QWidget>

class TransferManager;

// The transfers panel shown in the browser window's popover: the queue, newest on top, with
// progress, cancel and retry, and "Clear Finished". Follows the queue by itself.
class TransferQueueView : public QWidget {
    Q_OBJECT

public:
    explicit TransferQueueView(TransferManager& manager, QWidget* parent = nullptr);

    QSize sizeHint() const override { return QSize(360, 380); }

private:
    TransferManager& m_manager;
};
