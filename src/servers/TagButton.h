#pragma once

#include "ServerTag.h"

#include <QAbstractButton>

// One tag of the form's tag row: a circle in the tag's colour, ringed when chosen.
class TagButton : public QAbstractButton {
    Q_OBJECT

public:
    explicit TagButton(ServerTag tag, QWidget* parent = nullptr);

    ServerTag tag() const { return m_tag; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ServerTag m_tag;
};
