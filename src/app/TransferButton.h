#pragma once

#include <QToolButton>

// The "Transfers" toolbar button, with a red count of queued and active transfers at its
// top-trailing corner while there are any.
class TransferButton : public QToolButton {
    Q_OBJECT

public:
    explicit TransferButton(QWidget* parent = nullptr);

    int count() const { return m_count; }
    void setCount(int count);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_count = 0;
};
